/*
 * Exports the shown scan records to an .xlsx file. OnExport asks for a path and copies the table's
 * headings and one row per shown record into m_exportSheet. It then starts the single, reused
 * ExportThread with that path and disables the export button until the thread finishes. exportData
 * sends progress through showWaitForm, writes m_exportSheet to the path, and reports success or
 * failure in a pop-up.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "DeskModal.h"
#include "ExportThread.h"
#include "Loggers.h"
#include "ScanRecordQuery.h"
#include "ui_MainWindows.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTableWidget>

// Export of the shown scan records to a spreadsheet. The thread writes a
// copy taken on the GUI thread, so a record query during the export (the
// server's upload end runs one) cannot change what is written.

namespace {

// The first 3 characters of each caption label are dropped when the default file name is built.
constexpr int kCaptionPrefixChars = 3;
// Sent as the progress value once writing ends; it lies past the loop's values, which stay below
// 1000.
constexpr int kWaitClosed = 1001;

} // namespace

void JVMainWindows::OnExport()
{
    // One export at a time: the running one still writes its file.
    if (m_pExportThread && m_pExportThread->isRunning())
        return;
    const QString defaultName = ui->label_ExamName_2->text().mid(kCaptionPrefixChars)
                                + ui->label_SubjectName_2->text().mid(kCaptionPrefixChars)
                                + QStringLiteral("扫描异常明细表");
    const QString path = DeskModal::chooseSaveFile(this, QStringLiteral("保存"), defaultName,
                                                   QStringLiteral("Excel 文件(*.xlsx)"));
    if (path.isEmpty())
        return;
    emit showWaitForm(QStringLiteral("正在导出数据..."), true, 50);
    qDebug() << "main thread: " << QThread::currentThread();

    const bool sheet = DeskGlobalData::reviewMode() == DeskGlobalData::ReviewMode::Sheet;
    const QTableWidget *table = ui->tableScanInfo;
    QStringList headings;
    // The table's last column gets no heading in the export.
    for (int column = 0; column < table->columnCount() - 1; ++column) {
        const QTableWidgetItem *header = table->horizontalHeaderItem(column);
        headings << (header ? header->text() : QString());
    }
    QList<QStringList> rows;
    // Each record's position in m_ShowRecordList is passed along with it.
    for (int i = 0; i < m_ShowRecordList.size(); ++i)
        rows << ScanRecordQuery::exportRow(m_ShowRecordList.at(i), i, sheet);
    m_exportSheet = SheetExportWriter(headings, rows, sheet);

    // The thread is created and connected only once and then reused, so later exports add no
    // further connections.
    if (!m_pExportThread) {
        m_pExportThread = new ExportThread(this);
        connect(m_pExportThread, &ExportThread::showWaitForm, this, &JVMainWindows::showWaitForm);
        connect(m_pExportThread, &QThread::finished, this, [this] { ui->Btn_export->setEnabled(true); });
    }
    m_pExportThread->setFilePath(path);
    ui->Btn_export->setEnabled(false);
    m_pExportThread->start();
}

void JVMainWindows::exportData(QString path)
{
    qDebug() << "export thread: " << QThread::currentThread();
    QElapsedTimer clock;
    clock.start();
    // An empty path skips everything except the closing log line.
    if (!path.isEmpty()) {
        g_dovavodarLogger(1) << "[JVMainWindows::exportData]:OnExport begin.";
        const QString waitText = QStringLiteral("正在导出数据... ");
        emit showWaitForm(waitText, true, 100);
        emit showWaitForm(waitText, true, 200);
        const int records = m_exportSheet.rowCount();
        // Progress is given in thousandths: 4 records give 0, 250, 500 and 750. With no records
        // the loop does not run, so there is no division by zero.
        for (int i = 0; i < records; ++i)
            emit showWaitForm(waitText, true, int(i * 1000.0 / records));
        qDebug() << "共导出：" << records << "导出数据耗时：" << clock.elapsed() / 1000 << " s";
        if (m_exportSheet.write(path)) {
            emit showWaitForm(waitText, true, kWaitClosed);
            emit sing_ShowPopWindows(5, QStringLiteral("导出成功!"));
        } else {
            emit showWaitForm(QStringLiteral("导出失败..."), true, kWaitClosed);
            emit sing_ShowPopWindows(5, QStringLiteral("导出失败，") + m_exportSheet.errorString());
        }
    }
    g_dovavodarLogger(1) << "[JVMainWindows::exportData]:OnExport end";
}
