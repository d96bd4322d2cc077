/*
 * Fills the scan-records tab: a filter combo, a table of the chosen records and a button per row
 * that opens the scanned pages. `initRecordTable` builds the filter items and columns, adding a
 * paper column in sheet mode. `OnExportSearch` queries by keyword, filters by the combo text into
 * `m_ShowRecordList`, then has `InitRecordPages` size the table and work out the paging.
 * `RefreshRecordPage` fills only the current page's rows. Each button's object name carries its
 * row, which `OnShowSrcPage` reads back to find the record in `m_ShowRecordList`.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "JVShowDetailImage.h"
#include "MainWindowStyles.h"
#include "RecordPaging.h"
#include "ScanRecordQuery.h"
#include "ui_MainWindows.h"

#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>

// The scan-records tab.

namespace {

// The viewer opens 80 px right of and 45 px below the main window's corner, at a fixed 850 by 680.
constexpr int kViewerOffsetX = 80;
constexpr int kViewerOffsetY = 45;
constexpr int kViewerWidth = 850;
constexpr int kViewerHeight = 680;
// A button is named this prefix plus its row index. With only one '_' in the prefix,
// "BtnShowSrcPage_12" splits so that section 1 is "12".
const QString kSourceButtonPrefix = QStringLiteral("BtnShowSrcPage_");

// A border rule keeps Qt from drawing the platform's frame, which shows
// black on the translucent window.
QString sourceButtonStyle(bool scanned)
{
    // Only the colours differ: grey for a record not yet scanned, blue for one that can be opened.
    if (!scanned)
        return QStringLiteral("QPushButton{font-family:'Microsoft YaHei';font-size:14px;font-weight:400;"
                              "color:rgba(51,51,51,1);background:transparent;border:none;}"
                              "QPushButton:hover{color:rgb(96,96,96);text-decoration:underline;}"
                              "QPushButton:pressed{color:rgb(96,96,96);text-decoration:underline;}");
    return QStringLiteral("QPushButton{font-family:'Microsoft YaHei';font-size:14px;font-weight:400;"
                          "color:rgba(26, 158, 255, 1);background:transparent;border:none;}"
                          "QPushButton:hover{color:rgb(59, 174, 218);text-decoration:underline;}"
                          "QPushButton:pressed{color:red;text-decoration:underline;}");
}

// A centred text cell; an empty text leaves the cell without item.
void setCell(QTableWidget *table, int row, int column, const QString &text)
{
    // A refreshed row may hold an earlier record's text, so an empty value removes the old item
    // rather than leaving it in place.
    if (text.isEmpty()) {
        delete table->takeItem(row, column);
        return;
    }
    // The table takes ownership of the item.
    auto *item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    table->setItem(row, column, item);
}

} // namespace

void JVMainWindows::initRecordTable()
{
    const bool sheet = DeskGlobalData::sheetMode();
    ui->ComBox_PageState->clear();
    // The filter items depend on sheet mode and hand marking. Index 0 is selected so that the next
    // search starts from the first filter.
    ui->ComBox_PageState->addItems(ScanRecordQuery::filterItems(sheet, DeskGlobalData::handMarking()));
    ui->ComBox_PageState->setCurrentIndex(0);
    ui->ComBox_PageState->setStyleSheet(MainWindowStyles::comboBox());

    QTableWidget *table = ui->tableScanInfo;
    // `clear()` also drops the header labels, which are set again below.
    table->clear();
    QStringList headers = recordHeaders();
    // The width loop sets only as many columns as this list holds. Sheet mode inserts the paper
    // header at 5 and uses nine widths.
    QList<int> widths{65, 120, 160, 100, 100, 120, 100, 100};
    if (sheet) {
        headers.insert(5, QStringLiteral("纸张"));
        widths = {65, 110, 160, 95, 80, 60, 115, 90, 90};
    }
    table->setColumnCount(headers.size());
    table->setRowCount(0);
    table->setHorizontalHeaderLabels(headers);
    for (int column = 0; column < widths.size(); ++column)
        table->setColumnWidth(column, widths.at(column));
    // The last column, holding the buttons, takes whatever width is left.
    table->horizontalHeader()->setStretchLastSection(true);
}

void JVMainWindows::OnExportSearch()
{
    const QString filter = ui->ComBox_PageState->currentText();
    const bool sheet = DeskGlobalData::sheetMode();
    // `m_ScanRecordList` keeps the full query result. Rows and button indexes refer to the
    // filtered `m_ShowRecordList`.
    m_ScanRecordList = ScanRecordQuery::query(sheet, ui->lineEditKeyWord->text());
    m_ShowRecordList = ScanRecordQuery::filtered(m_ScanRecordList, filter, sheet);
    // With nothing to show, the two empty-result labels appear and the table is emptied, but the
    // paging state is not reset.
    if (!m_ShowRecordList.isEmpty()) {
        ui->label_3->hide();
        ui->label_8->hide();
        InitRecordPages();
        RefreshRecordPage();
    } else {
        ui->label_3->show();
        ui->label_8->show();
        ui->tableScanInfo->setRowCount(0);
    }
}

void JVMainWindows::InitRecordPages()
{
    QTableWidget *table = ui->tableScanInfo;
    // A new search always starts on the first page.
    m_nCurRecordPage = 0;
    table->clearContents();
    // Buttons of earlier rows go with their rows.
    table->setRowCount(0);
    // There is one row per shown record, although only the current page's rows get texts and
    // buttons.
    table->setRowCount(m_ShowRecordList.size());
    table->verticalScrollBar()->setSliderPosition(0);
    // The page size comes from the table's height and the height of row 0, which exists because
    // the list is not empty when `OnExportSearch` calls this.
    m_nRecordPageRows = RecordPaging::rowsPerPage(table->height(), table->rowHeight(0));
    m_nRecordPageCount = RecordPaging::pageCount(m_ShowRecordList.size(), m_nRecordPageRows);
}

void JVMainWindows::RefreshRecordPage()
{
    // A page size below one row fills nothing, which avoids an empty or negative window.
    if (m_nRecordPageRows < 1)
        return;
    QTableWidget *table = ui->tableScanInfo;
    const bool sheet = DeskGlobalData::sheetMode();
    // In sheet mode column 5 is the paper, so the status columns move one to the right. The status
    // is in 6 and 7, the upload text in 8 and the button in 9; otherwise they are 5, 6, 7 and 8.
    const int statusColumn = sheet ? 6 : 5;
    const int uploadColumn = sheet ? 8 : 7;
    // The window is bounded by both the list and the table, so `row` is a valid index into each.
    const RecordPaging::Window rows =
        RecordPaging::window(m_nCurRecordPage, m_nRecordPageRows, qMin(m_ShowRecordList.size(), table->rowCount()));
    for (int row = rows.first; row < rows.end; ++row) {
        const ScanRecordInfo &record = m_ShowRecordList.at(row);
        // The first column numbers rows from one: row 0 shows "1".
        setCell(table, row, 0, QString::number(row + 1));
        setCell(table, row, 1, record.stuSysId);
        setCell(table, row, 2, record.stuSchoolName);
        setCell(table, row, 3, record.stuName);
        setCell(table, row, 4, record.className);
        const ScanRecordQuery::StatusTexts texts = ScanRecordQuery::tableTexts(record, sheet);
        if (sheet)
            setCell(table, row, 5, texts.sheet);
        setCell(table, row, statusColumn, texts.errorType);
        setCell(table, row, statusColumn + 1, texts.cardState);
        setCell(table, row, uploadColumn, ScanRecordQuery::uploadText(record));

        // Each refresh makes a new button, and `setCellWidget` deletes the widget it replaces in
        // that cell.
        auto *button = new QPushButton(QStringLiteral("查看原卷"));
        button->setObjectName(kSourceButtonPrefix + QString::number(row));
        // A focused cell widget is scrolled into view: the last column's
        // button, focused by the click, would shift the columns sideways.
        button->setFocusPolicy(Qt::NoFocus);
        // A record whose state is -1 gets a disabled, grey button.
        const bool scanned = record.state != -1;
        button->setEnabled(scanned);
        button->setStyleSheet(sourceButtonStyle(scanned));
        // Every button shares this slot, which tells them apart by `sender()` and its object name.
        connect(button, &QPushButton::clicked, this, &JVMainWindows::OnShowSrcPage);
        table->setCellWidget(row, uploadColumn + 1, button);
    }
}

void JVMainWindows::RefreshScanRecord()
{
    // A refresh reruns the query with the current keyword and filter, which also returns to the
    // first page.
    OnExportSearch();
}

void JVMainWindows::OnShowSrcPage()
{
    // A direct call has no sender, and then nothing opens.
    const QObject *button = sender();
    if (!button)
        return;
    bool ok = false;
    const int index = button->objectName().section(QLatin1Char('_'), 1, 1).toInt(&ok);
    // `value()` gives a default record for an index outside the list, so a failed parse or a stale
    // name ends at the empty-path check below.
    const ScanRecordInfo record = ok ? m_ShowRecordList.value(index) : ScanRecordInfo();
    if (record.ocrImagePaths.isEmpty())
        return;
    m_pShowDetailImage->ShowStuImage(record);
    // The viewer is placed relative to the main window each time it opens, so it follows the
    // window.
    m_pShowDetailImage->setGeometry(x() + kViewerOffsetX, y() + kViewerOffsetY, kViewerWidth, kViewerHeight);
    m_pShowDetailImage->show();
}
