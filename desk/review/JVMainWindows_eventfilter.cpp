/*
 * Lets the review window intercept events for the records table's scroll bar, four line edits and
 * the exception rows. Only wheel events on the records scroll bar are consumed; every other event
 * is passed on after its side effect. The wheel turns whole record pages through
 * RefreshRecordPage, and hover repaints exception row backgrounds in the review groups.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "ExceptionItemName.h"
#include "TNToolBoxItem.h"
#include "ui_MainWindows.h"

#include <QDebug>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>

// The review window's event filter: wheel paging of the records, the
// correction panels' search fields and hover on the exception rows.

bool JVMainWindows::eventFilter(QObject *watched, QEvent *event)
{
    // For the scroll bar, only wheel events are handled, and they are swallowed only when
    // pageRecordsByWheel succeeds. Every other event on the bar goes on as usual.
    if (watched == ui->tableScanInfo->verticalScrollBar())
        return event->type() == QEvent::Wheel && pageRecordsByWheel(event);
    const bool focusIn = event->type() == QEvent::FocusIn;
    // Focusing either search field of a correction panel clears its partner: lineEdit_3 clears
    // lineEdit_2, and lineEdit_8 clears lineEdit_9.
    if (watched == ui->lineEdit_3) {
        if (focusIn)
            ui->lineEdit_2->clear();
        return false;
    }
    if (watched == ui->editStuName) {
        if (focusIn) {
            // The blocker stops editStuNo from emitting signals while it is cleared.
            const QSignalBlocker blocker(ui->editStuNo);
            ui->editStuNo->clear();
            hideAllScoreBoxEdit();
        }
        return false;
    }
    if (watched == ui->editStuNo) {
        if (focusIn)
            hideAllScoreBoxEdit();
        return false;
    }
    if (watched == ui->lineEdit_8) {
        if (focusIn)
            ui->lineEdit_9->clear();
        return false;
    }
    // Enter and Leave events reach here only from objects not handled above, such as the exception
    // rows.
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave)
        hoverExceptionRow(watched, event);
    return false;
}

// Returns false without paging when the page size is under 1, which also avoids dividing by zero.
// Otherwise it returns true, so the wheel never scrolls the bar by itself.
bool JVMainWindows::pageRecordsByWheel(QEvent *event)
{
    const int rows = m_nRecordPageRows;
    if (rows < 1)
        return false;
    QScrollBar *bar = ui->tableScanInfo->verticalScrollBar();
    const int value = bar->value();
    // Rounds up: with 10 rows per page, a value of 20 gives page 2 and a value of 25 gives page 3.
    m_nCurRecordPage = value / rows + (value % rows ? 1 : 0);
    if (static_cast<QWheelEvent *>(event)->angleDelta().y() < 0) {
        if (m_nCurRecordPage < m_nRecordPageCount - 1) {
            ++m_nCurRecordPage;
            RefreshRecordPage();
        }
        // The slider moves one page of rows up or down even when the page is already at its first
        // or last and is not refreshed.
        bar->setSliderPosition(value + rows);
    } else {
        if (m_nCurRecordPage > 0) {
            --m_nCurRecordPage;
            RefreshRecordPage();
        }
        bar->setSliderPosition(value - rows);
    }
    return true;
}

void JVMainWindows::hoverExceptionRow(QObject *watched, QEvent *event)
{
    const ReviewLoader::Mode mode = DeskGlobalData::reviewMode();
    const QList<TNToolBoxItem *> &groups = reviewGroups(mode);
    const int objective = mode == ReviewLoader::Mode::Sheet ? 6 : 4;
    // In the objective category (6 in sheet mode, 4 otherwise), the row that counts as selected
    // sits one below m_iCurItemIndex.
    const int selectedRow = m_iCurToolIndex == objective ? m_iCurItemIndex + 1 : m_iCurItemIndex;
    for (int k = 0; k < groups.size(); ++k) {
        const int l = groups.at(k)->SubItemIndex(watched);
        // Skips groups that do not own the watched row (SubItemIndex below 0) and also the
        // selected row, so the selection keeps its own background.
        if (l < 0 || (k == m_iCurToolIndex && l == selectedRow))
            continue;
        if (event->type() == QEvent::Enter) {
            // Hovering any row outside the handled category sets m_bToolBoxSubItemSelect.
            if (m_iCurToolIndex != ExceptionItemName::handledCategory(mode))
                m_bToolBoxSubItemSelect = true;
            qDebug() << "mouse Enter";
            groups.at(k)->SetSubItemBackground(l, QColor(255, 255, 255));
        } else {
            groups.at(k)->SetSubItemBackground(l, QColor(248, 248, 248));
            qDebug() << "m_bToolBoxSubItemSelect 2";
        }
    }
}
