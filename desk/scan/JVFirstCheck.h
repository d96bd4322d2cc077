#pragma once

#include "ScanItemInfo.h"

#include <QDialog>
#include <QList>
#include <QString>

// The first-sheet check: the operator looks at the first scanned sheet of
// a batch before the scan goes on.
class JVFirstCheck : public QDialog
{
    Q_OBJECT
public:
    explicit JVFirstCheck(QWidget *parent = nullptr);

    void ReadTemplate(QString path);
    void setScanItem(ScanItemInfo item);
    void setScanItemList(QList<ScanItemInfo> items);
    void ShowImage();

signals:
    void StartScan(bool IsFirstCheck);
    void ShowMsg(const QString &zsMsg);
    void ChangeTitleInfo(const QString &zsPath);
};
