/*
 * Turns the server's log text into a write time for each page and a set of stage times for each
 * sheet. The constructor keeps only the lines that match the timestamp, thread and level pattern,
 * and sorts them by time. It then feeds them one by one to take, which works as a state machine
 * keyed by thread. An "imgPath" line opens a sheet on its thread, and that thread's later lines
 * fill in the sheet's recognition and storing times. The sheet's output image paths let the upload
 * thread's lines find the sheet again, so those paths must come before the upload line that names
 * them.
 */
#include "ServerTimeline.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace {

struct Line
{
    qint64 time;
    qint64 thread;
    QString text;
};

QStringList paths(const QString &list)
{
    return list.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// Looks for the marker anywhere in the text, not only at its start. On a hit it puts the trimmed
// rest of the line into `rest`; on a miss it leaves `rest` as it was.
bool after(const QString &text, const QString &marker, QString *rest)
{
    const int at = text.indexOf(marker);
    if (at < 0)
        return false;
    *rest = text.mid(at + marker.size()).trimmed();
    return true;
}

} // namespace

ServerTimeline::ServerTimeline(const QString &logText)
{
    // "[yyyy-MM-dd hh:mm:ss.zzz][thread][level]<TAB>text"
    static const QRegularExpression pattern(
        QStringLiteral("^\\[(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3})\\]\\[(\\d+)\\]\\[[^\\]]*\\]\\t(.*)$"));
    QVector<Line> lines;
    for (const QString &raw : logText.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = pattern.match(raw);
        if (!match.hasMatch())
            continue;
        const QDateTime time = QDateTime::fromString(match.captured(1), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        lines.append({time.toMSecsSinceEpoch(), match.captured(2).toLongLong(), match.captured(3)});
    }
    // The log moves to the exam's file once the exam is known: one timeline.
    std::stable_sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.time < b.time; });
    for (const Line &line : qAsConst(lines))
        take(line.time, line.thread, line.text);
}

void ServerTimeline::take(qint64 time, qint64 thread, const QString &text)
{
    QString rest;
    // Only the first "StartScan OK" counts, because `m_enabled` is no longer 0 after it.
    if (m_enabled == 0 && text.startsWith(QLatin1String("[JVScan::Start]:"))
        && text.contains(QLatin1String("StartScan OK:"))) {
        m_enabled = time;
    } else if (after(text, QStringLiteral("[g_Proc_OnMsgProc]:Store ScanImage:"), &rest)) {
        m_pages.append({rest, time});
    } else if (text.startsWith(QLatin1String("imgPath "))) {
        Sheet sheet;
        // The 8 characters skipped are "imgPath ". For example, "imgPath a.bmp,b.bmp," gives
        // {a.bmp, b.bmp}, with the empty part dropped.
        sheet.pages = paths(text.mid(8));
        sheet.recognitionStart = time;
        // The new sheet's index is the vector's size before the append. Any sheet this thread had
        // open before gets no more lines.
        m_recognising.insert(thread, m_sheets.size());
        for (const QString &page : qAsConst(sheet.pages))
            m_sheetOfPage.insert(page, m_sheets.size());
        m_sheets.append(sheet);
    } else if (m_recognising.contains(thread)) {
        Sheet &sheet = m_sheets[m_recognising.value(thread)];
        if (after(text, QStringLiteral("OCRProcess studentId "), &rest)) {
            sheet.recognitionEnd = time;
            sheet.sysId = rest;
        } else if (after(text, QStringLiteral("[JVDealScanResult::OCRProcess]:OCR Image"), &rest)) {
            for (const QString &output : paths(rest))
                m_sheetOfOutput.insert(output, m_recognising.value(thread));
        } else if (text.contains(QLatin1String("OCRProcess DataBaseDealStart"))) {
            sheet.storeStart = time;
        } else if (text.contains(QLatin1String("OCRProcess DataBaseDealEnd"))) {
            sheet.storeEnd = time;
        }
    }
    // This is a separate `if`, so upload lines are read on every thread. Only the first upload
    // line of a sheet starts its upload. An output path no sheet produced returns -1 and is
    // ignored.
    if (after(text, QStringLiteral("[JVUploadImageFile::ThreadProc]:zsOCRResult.zsimgPath:"), &rest)) {
        const int sheet = m_sheetOfOutput.value(rest, -1);
        if (sheet >= 0 && m_sheets[sheet].uploadStart == 0) {
            m_sheets[sheet].uploadStart = time;
            m_uploading.insert(thread, sheet);
        }
    } else if (text.contains(QLatin1String("[JVUploadImageFile::ThreadProc]:change databse OK."))) {
        // `take` removes the thread's entry, so a second "OK" on the same thread changes nothing.
        if (m_uploading.contains(thread))
            m_sheets[m_uploading.take(thread)].uploadEnd = time;
    }
}
