#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// What the server's log says about each page and each sheet, in
// milliseconds since the epoch: when the GUI thread had written a page,
// and when the recognition thread recognised and stored a sheet and the
// image-upload thread uploaded its images (State 3). 0: not in the log.
class ServerTimeline
{
public:
    struct Page
    {
        QString path;
        qint64 written = 0;
    };
    struct Sheet
    {
        QStringList pages; // the scanned pages, front first
        QString sysId;
        qint64 recognitionStart = 0;
        qint64 recognitionEnd = 0;
        qint64 storeStart = 0;
        qint64 storeEnd = 0;
        qint64 uploadStart = 0;
        qint64 uploadEnd = 0;
    };

    // Reads every line of `logText` (the log files one after another).
    explicit ServerTimeline(const QString &logText);

    // When the scan job had its source enabled: a scanner's pace starts there.
    qint64 enabled() const { return m_enabled; }
    const QVector<Page> &pages() const { return m_pages; }
    const QVector<Sheet> &sheets() const { return m_sheets; }
    // The sheet a scanned page belongs to; -1 when it was not recognised.
    int sheetOf(const QString &page) const { return m_sheetOfPage.value(page, -1); }

private:
    void take(qint64 time, qint64 thread, const QString &text);

    qint64 m_enabled = 0;
    QVector<Page> m_pages;
    QVector<Sheet> m_sheets;
    QHash<QString, int> m_sheetOfPage;
    QHash<QString, int> m_sheetOfOutput; // the engine's output images
    QHash<qint64, int> m_recognising;    // thread -> its current sheet
    QHash<qint64, int> m_uploading;
};
