/*
 * Holds the review window's own event handlers and the scan tab's tips. The window is dragged by
 * mouse press, move and release, sharing m_bMoving and m_dragPos. The background is painted from
 * the generated Main1 picture. Close and reject are split: a close only resets the window, while
 * reject runs the exit procedure. Two handlers keep labelScanTips showing the red pen tip or the
 * two-sheet tip, at fixed positions, for the current mode and check boxes.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "RecordPaging.h"
#include "ui_MainWindows.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

// The window's own event handlers and the scan tab's tips.

namespace {

// The two tips sit at slightly different x positions, 10 and 5, on the same line y 35.
const QPoint kRedPenTipPos(10, 35);
const QPoint kTwoSheetTipPos(5, 35);

QString redPenTip()
{
    return QStringLiteral("温馨提示：勾选后将只支持红笔打分，不支持其他颜色笔打分!");
}

QString twoSheetTip()
{
    return QStringLiteral("温馨提示：请按照顺序放入同一考生的两张答题卡进行首张校验");
}

} // namespace

void JVMainWindows::onMyScrollMoved(int)
{
    // Does nothing when pageForScroll returns no page for the bar's value and page size.
    const std::optional<int> page =
        RecordPaging::pageForScroll(ui->tableScanInfo->verticalScrollBar()->value(), m_nRecordPageRows);
    if (!page)
        return;
    m_nCurRecordPage = *page;
    RefreshRecordPage();
}

void JVMainWindows::onFirstCheckChanged()
{
    // Works only in sheet mode; the label is left untouched in other modes.
    if (DeskGlobalData::reviewMode() != DeskGlobalData::ReviewMode::Sheet)
        return;
    // Shows the two-sheet tip while first-sheet checking is off. Hand reading then overrides this,
    // showing the red pen tip even when the box is checked.
    ui->labelScanTips->setVisible(!ui->checkBox_FirstCheck->isChecked());
    if (ui->cBtn_HandReading->isChecked()) {
        ui->labelScanTips->show();
        ui->labelScanTips->move(kRedPenTipPos);
        ui->labelScanTips->setText(redPenTip());
    } else {
        ui->labelScanTips->move(kTwoSheetTipPos);
        ui->labelScanTips->setText(twoSheetTip());
    }
    ui->labelScanTips->adjustSize();
}

void JVMainWindows::onRecRedMarkChanged(bool checked)
{
    const bool sheetMode = DeskGlobalData::sheetMode();
    // With hand marking, the red pen tip wins. Failing that, the two-sheet tip shows in sheet mode
    // while first checking is off, and otherwise the label is hidden. Without hand marking, the
    // label's visibility is left as it is.
    if (DeskGlobalData::handMarking()) {
        if (checked) {
            ui->labelScanTips->show();
            ui->labelScanTips->move(kRedPenTipPos);
            ui->labelScanTips->setText(redPenTip());
        } else if (sheetMode && !ui->checkBox_FirstCheck->isChecked()) {
            ui->labelScanTips->show();
            ui->labelScanTips->move(kTwoSheetTipPos);
            ui->labelScanTips->setText(twoSheetTip());
        } else {
            ui->labelScanTips->hide();
        }
    } else if (sheetMode) {
        ui->labelScanTips->move(kTwoSheetTipPos);
        ui->labelScanTips->setText(twoSheetTip());
    } else {
        // Outside both hand marking and sheet mode, the text is cleared rather than the label
        // hidden.
        ui->labelScanTips->clear();
    }
    ui->labelScanTips->adjustSize();
}

void JVMainWindows::mousePressEvent(QMouseEvent *event)
{
    // Any press on the window first closes open score box editors, then starts a drag.
    hideAllScoreBoxEdit();
    m_bMoving = true;
    // Records the press point in window coordinates. mouseMoveEvent subtracts it from the global
    // cursor position, so the grabbed point stays under the cursor.
    m_dragPos = event->pos();
    QDialog::mousePressEvent(event);
}

void JVMainWindows::mouseReleaseEvent(QMouseEvent *event)
{
    m_bMoving = false;
    QDialog::mouseReleaseEvent(event);
}

// Left empty, so double-clicks on the window have no effect.
void JVMainWindows::mouseDoubleClickEvent(QMouseEvent *)
{
}

void JVMainWindows::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bMoving)
        move(event->globalPos() - m_dragPos);
}

void JVMainWindows::keyPressEvent(QKeyEvent *event)
{
    // The scan's and the upload's waits end with the server's messages.
    if (event->key() == Qt::Key_Escape && !m_bScanRunning && !m_bUploadRunning)
        emit sing_CloseWaitForm();
}

// Reloads the picture from the resource on every paint and stretches it to the window, ignoring
// the aspect ratio.
void JVMainWindows::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPixmap background(QStringLiteral(":/Sheetdesk/Resources/img/Main1.png"));
    painter.drawPixmap(rect(), background.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// Resets the window and accepts the close, so the window closes without the exit procedure.
void JVMainWindows::closeEvent(QCloseEvent *event)
{
    ResetWindow();
    // QDialog's own handler would reject, which asks the console to exit.
    event->accept();
}

// Replaces QDialog's reject with the exit procedure. Escape does not reach this, because
// keyPressEvent never passes keys on to QDialog.
void JVMainWindows::reject()
{
    OnExitProc();
}
