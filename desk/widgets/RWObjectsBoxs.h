#pragma once

#include "ObjectInfo.h"

#include <QFrame>
#include <QString>
#include <QVector>

class QAbstractButton;
class QGridLayout;
class QVBoxLayout;
class RWLabel;

// One objective question on the exception panel: its number and kind, and a
// check box per option pre-checked with the recognised answer. Read back as
// the record with its answer mask taken from the checks.
class RWObjectsBoxs : public QFrame
{
    Q_OBJECT
public:
    explicit RWObjectsBoxs(const ObjectInfo &info, QWidget *parent = nullptr);
    ~RWObjectsBoxs() override;

    // The record as given, with `val` set from the checked boxes.
    ObjectInfo getObjectInfo();
    // Schedules the option boxes and the box itself for deletion.
    void release();

    // Option i's text: "T", "F" for a true/false question, letters from "A"
    // otherwise; past the letters the option's number.
    static QString optionText(const QString &type, int option);

private:
    void initUi();
    void initOptions();
    static QString getTypeName(const QString &type);
    void setTitle(int num, const QString &typeName);
    void setAnswer(const QString &answer);

    RWLabel *m_labelTitle = nullptr;
    QVector<QAbstractButton *> m_options;
    ObjectInfo m_info;
    QGridLayout *m_optionLayout = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QFrame *m_optionFrame = nullptr;
    int m_iColumns = 4;
};
