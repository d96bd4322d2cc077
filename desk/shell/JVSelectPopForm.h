#pragma once

#include "StuScanInfo.h"

#include <QDialog>
#include <QList>
#include <QPoint>

namespace Ui {
class SelectPopForm;
}

// Picks one of the students a name search found: a five-column table shown
// without modality; OK reports the chosen row through sing_OK and
// m_iSelectRow, an index into the list handed to ShowStuList.
class JVSelectPopForm : public QDialog
{
    Q_OBJECT
public:
    // The parent is not used: the picker stands alone on top.
    explicit JVSelectPopForm(QWidget *parent = nullptr);
    ~JVSelectPopForm() override;

    void ShowStuList(QList<StuScanInfo> stuList);

    // Row of the last pick; -1 before the first.
    int m_iSelectRow = -1;

signals:
    void sing_OK();

private slots:
    void OnClose();
    void OnOk();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void initTable();

    Ui::SelectPopForm *ui;
    bool m_bDragging = false;
    QPoint m_ptPress;
};
