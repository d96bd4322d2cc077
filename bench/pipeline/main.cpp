// The scan server's pipeline on chosen cores: renders a class of answer
// sheets into the folder feeder, runs Sheetserver pinned to those cores with
// the stand-ins on the others, scans the class (as fast as the server takes
// the pages, or at a scanner's rate) and reports pages per minute, the lags
// to a page's stored row and to State 3, the lag from a sheet's last page to
// its stored row, the time of each stage, and the load the run put on the
// outside services.
//
// The feeder runs on the server's GUI thread, so a busy server takes its
// pages late. At a rate, the lags are counted from the moment a scanner
// feeding at that rate would have handed each page over (the source's
// enabling plus the page's place times the interval, the feeder's own pace):
// a backlog shows as lag, from the first page on.
//
//   pipeline_bench [--sheets N] [--dpi 150|300] [--rate P] [--clean] [--cores 0,1]
#include "ScanSite.h"
#include "ServerTimeline.h"
#include "TestProcesses.h"
#include "TransferWatch.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <thread>

namespace {

const int kScanMs = 30 * 60 * 1000;
const int kUploadMs = 10 * 60 * 1000;

// "0,1" -> {0, 1}; empty when a core is not a number of this machine.
QVector<int> parseCores(const QString &text)
{
    QVector<int> cores;
    const int count = int(std::thread::hardware_concurrency());
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int core = part.trimmed().toInt(&ok);
        if (!ok || core < 0 || core >= count)
            return {};
        if (!cores.contains(core))
            cores << core;
    }
    return cores;
}

// This process and what it starts run on the cores the server does not get.
void keepOffServerCores(const QVector<int> &serverCores)
{
    const int cores = int(std::thread::hardware_concurrency());
    cpu_set_t set;
    CPU_ZERO(&set);
    int others = 0;
    for (int core = 0; core < cores; ++core) {
        if (!serverCores.contains(core)) {
            CPU_SET(core, &set);
            ++others;
        }
    }
    if (others > 0)
        sched_setaffinity(0, sizeof set, &set);
}

// Every thread the server has so far; the ones it starts later inherit it.
bool pinToServerCores(qint64 pid, const QVector<int> &serverCores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int core : serverCores)
        CPU_SET(core, &set);
    const QStringList threads
        = QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    bool pinned = !threads.isEmpty();
    for (const QString &thread : threads)
        pinned = sched_setaffinity(pid_t(thread.toInt()), sizeof set, &set) == 0 && pinned;
    return pinned;
}

QString load()
{
    double average[3] = {0, 0, 0};
    if (getloadavg(average, 3) != 3)
        return QStringLiteral("unknown");
    return QStringLiteral("%1 %2 %3 on %4 cores")
        .arg(average[0], 0, 'f', 2)
        .arg(average[1], 0, 'f', 2)
        .arg(average[2], 0, 'f', 2)
        .arg(std::thread::hardware_concurrency());
}

qint64 percentile(QVector<qint64> values, int percent)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    const int index = std::min(int(values.size()) - 1, int(values.size()) * percent / 100);
    return values.at(index);
}

double perSecond(qint64 count, qint64 ms)
{
    return ms > 0 ? count * 1000.0 / ms : 0;
}

// The rendered pages become BMP files: the feeder reads its page on the
// server's GUI thread, which a real scanner does not need. Unless `--clean`,
// a scanner's noise is added first: the grey of each pixel moved by up to 6
// either way (a rendered page is cleaner than any scan, and its PNG far
// cheaper to write).
bool prepareTray(const QString &tray, bool noisy)
{
    QRandomGenerator noise(46);
    const QDir dir(tray);
    for (const QString &name : dir.entryList({QStringLiteral("*.png")}, QDir::Files)) {
        QImage page = QImage(dir.filePath(name)).convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; noisy && y < page.height(); ++y) {
            uchar *line = page.scanLine(y);
            for (int x = 0; x < page.width(); ++x)
                line[x] = uchar(qBound(0, line[x] + int(noise.bounded(13)) - 6, 255));
        }
        const QString bmp = dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral(".bmp"));
        if (page.isNull() || !page.save(bmp, "BMP") || !QFile::remove(dir.filePath(name)))
            return false;
    }
    return true;
}

int fail(const QString &why)
{
    std::fprintf(stderr, "pipeline_bench: %s\n", qPrintable(why));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The scan server's pipeline on chosen cores."));
    parser.addHelpOption();
    parser.addOptions({{"sheets", "Sheets to scan, two pages each (default 150).", "N", "150"},
                       {"dpi", "Resolution of the pages: 150 or 300 (default 150).", "dpi", "150"},
                       {"rate", "The scanner's pages per minute; 0 as fast as the server takes them.", "P", "0"},
                       {"clean", "Rendered pages without a scanner's noise."},
                       {"cores", "The server's cores (default 0,1).", "list", "0,1"}});
    parser.process(app);
    const int sheets = std::max(1, parser.value("sheets").toInt());
    const int dpi = parser.value("dpi").toInt();
    const int rate = std::max(0, parser.value("rate").toInt());
    const bool noisy = !parser.isSet("clean");
    const QVector<int> serverCores = parseCores(parser.value("cores"));
    if (dpi != 150 && dpi != 300)
        return fail(QStringLiteral("--dpi takes 150 or 300"));
    if (serverCores.isEmpty())
        return fail(QStringLiteral("--cores takes core numbers of this machine, comma-separated"));
    keepOffServerCores(serverCores);
    TestProcesses::useOwnIpcNamespace();

    std::printf("sheets %d, dpi %d%s, feeder %s, server on cores %s\nload at start: %s\n", sheets, dpi,
                noisy ? ", noisy pages" : ", clean pages",
                rate > 0 ? qPrintable(QStringLiteral("at %1 pages/min").arg(rate)) : "as fast as asked",
                qPrintable(parser.value("cores")), qPrintable(load()));
    std::fflush(stdout);

    ScanSite site(QStringLiteral("answercard.json"), 1, dpi, rate);
    QList<ScanSite::Student> students;
    for (int i = 1; i <= sheets; ++i)
        students << ScanSite::student(i);
    const QString started = site.start(students);
    if (!started.isEmpty())
        return fail(started);
    if (!pinToServerCores(site.serverPid(), serverCores))
        return fail(QStringLiteral("the server could not be pinned to its cores"));

    // Marks repeat after 47 students (the admission numbers do not): a
    // sheet with more distinct marks is not harder to read.
    for (int i = 1; i <= sheets; ++i)
        if (!site.render(ScanSite::normalSheet(students.at(i - 1), (i - 1) % 47 + 1),
                         QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'))))
            return fail(QStringLiteral("sheet %1 could not be rendered").arg(i));
    if (!prepareTray(site.path(QStringLiteral("pages")), noisy))
        return fail(QStringLiteral("the pages could not be put into the tray"));

    TransferWatch feeder(site.path(QString()));
    if (!feeder.isWatching())
        return fail(QStringLiteral("no inotify watch on the program folder"));
    const ConsolePlay scan = site.playScan(kScanMs);
    if (!scan.ok)
        return fail(QStringLiteral("the scan did not end: ") + scan.describe());
    QStringList ids;
    for (const ScanSite::Student &s : students)
        ids << s.sysId;
    const QString below = site.waitForStored(ids, kUploadMs);
    if (!below.isEmpty())
        return fail(below);
    const QString loadAfterScan = load();

    QElapsedTimer posting;
    posting.start();
    const ConsolePlay upload = site.playUpload(false, kUploadMs);
    const qint64 postingMs = posting.elapsed();
    if (!upload.ok)
        return fail(QStringLiteral("the answer upload did not end: ") + upload.describe());

    const ServerTimeline timeline(site.serverLog());
    const QVector<qint64> transfers = feeder.transfers();
    const QVector<ServerTimeline::Page> &pages = timeline.pages();
    if (transfers.size() != pages.size() || pages.size() != 2 * sheets)
        return fail(QStringLiteral("%1 transfers, %2 pages written, %3 expected")
                        .arg(transfers.size())
                        .arg(pages.size())
                        .arg(2 * sheets));

    // When each page arrives: at a rate, when a scanner at that rate hands
    // it over, page n at n intervals after the enabling; as fast as asked,
    // when the feeder handed it over.
    QVector<qint64> arrival = transfers;
    if (rate > 0) {
        if (timeline.enabled() == 0)
            return fail(QStringLiteral("no scan start in the server's log"));
        for (int i = 0; i < arrival.size(); ++i)
            arrival[i] = timeline.enabled() + qint64(i + 1) * 60000 / rate;
    }

    QVector<qint64> written, toStored, toUploaded, lastPageToStored, recognition, storing, upload_, recognitionWait,
        uploadWait;
    qint64 lastStored = 0;
    qint64 lastUploaded = 0;
    for (int i = 0; i < pages.size(); ++i) {
        const int index = timeline.sheetOf(pages.at(i).path);
        if (index < 0)
            return fail(QStringLiteral("page %1 was not recognised").arg(pages.at(i).path));
        const ServerTimeline::Sheet &sheet = timeline.sheets().at(index);
        if (sheet.storeEnd == 0 || sheet.uploadEnd == 0)
            return fail(QStringLiteral("sheet of %1 without its stored row or State 3 in the log").arg(sheet.sysId));
        written << pages.at(i).written - transfers.at(i);
        toStored << sheet.storeEnd - arrival.at(i);
        toUploaded << sheet.uploadEnd - arrival.at(i);
        // A sheet's pages come front first: its second page is its last.
        if (i % 2 == 1)
            lastPageToStored << sheet.storeEnd - arrival.at(i);
        lastStored = std::max(lastStored, sheet.storeEnd);
        lastUploaded = std::max(lastUploaded, sheet.uploadEnd);
    }
    for (const ServerTimeline::Sheet &sheet : timeline.sheets()) {
        recognition << sheet.recognitionEnd - sheet.recognitionStart;
        storing << sheet.storeEnd - sheet.storeStart;
        upload_ << sheet.uploadEnd - sheet.uploadStart;
        uploadWait << sheet.uploadStart - sheet.storeEnd;
    }
    for (int i = 1; i < pages.size(); i += 2) {
        const ServerTimeline::Sheet &sheet = timeline.sheets().at(timeline.sheetOf(pages.at(i).path));
        recognitionWait << sheet.recognitionStart - pages.at(i).written;
    }

    const qint64 runMs = lastStored - transfers.first();
    std::printf("pages_per_minute %d %.1f\n", dpi, runMs > 0 ? pages.size() * 60000.0 / runMs : 0.0);
    std::printf("feeder: %d pages in %.1f s (%.1f pages/min)\n", int(transfers.size()),
                (transfers.last() - transfers.first()) / 1000.0,
                transfers.size() > 1 ? (transfers.size() - 1) * 60000.0 / (transfers.last() - transfers.first()) : 0.0);
    std::printf("lag from each page's %s, ms: to stored row median %lld p95 %lld; to State 3 median %lld p95 %lld\n",
                rate > 0 ? "scheduled arrival" : "transfer", percentile(toStored, 50), percentile(toStored, 95),
                percentile(toUploaded, 50), percentile(toUploaded, 95));
    std::printf("sheet's last page to its stored row, ms: median %lld p95 %lld max %lld\n",
                percentile(lastPageToStored, 50), percentile(lastPageToStored, 95), percentile(lastPageToStored, 100));
    if (rate > 0)
        std::printf("the feeder's last transfer came %.1f s after its scheduled arrival\n",
                    (transfers.last() - arrival.last()) / 1000.0);
    std::printf("stage medians, ms: page written on the GUI thread %lld, recognition %lld, storing %lld, image "
                "upload %lld\n",
                percentile(written, 50), percentile(recognition, 50), percentile(storing, 50),
                percentile(upload_, 50));
    std::printf("queue waits, median ms: for recognition %lld, for upload %lld\n", percentile(recognitionWait, 50),
                percentile(uploadWait, 50));

    // What the outside services received.
    const qint64 scanMs = lastUploaded - transfers.first();
    // Pages alike (the marks repeat) are one object, PUT once per page.
    qint64 putBytes = 0;
    QHash<QString, qint64> objectSize;
    const QJsonArray puts = site.objectStore().requests();
    for (const QJsonValue &put : puts) {
        const QString key = put.toObject().value(QLatin1String("key")).toString();
        if (!objectSize.contains(key))
            objectSize.insert(key, site.objectStore().object(key).size());
        putBytes += objectSize.value(key);
    }
    int posts = 0;
    int postedStudents = 0;
    for (const QString &method : {QStringLiteral("uploadStudentAnswer"), QStringLiteral("uploadStudentAnswerAndScore")})
        for (const QJsonValue &request : site.examService().requestsFor(method)) {
            ++posts;
            postedStudents += QJsonDocument::fromJson(request.toObject().value(QLatin1String("body")).toString().toUtf8())
                                  .object()
                                  .value(QLatin1String("AnswerList"))
                                  .toArray()
                                  .size();
        }
    const int records = site.assistantRecords().size();
    std::printf("object store: %d PUTs of %.1f MB, over %.1f s from the first transfer to the last State 3: "
                "%.2f PUTs/s, %.2f MB/s\n",
                int(puts.size()), putBytes / 1e6, scanMs / 1000.0, perSecond(puts.size(), scanMs),
                perSecond(putBytes, scanMs) / 1e6);
    std::printf("assistant: %d records, %.2f records/s over the same time\n", records, perSecond(records, scanMs));
    std::printf("exam service: %d answer posts, %.1f students each, in %.1f s after message 1: %.2f posts/s\n", posts,
                posts > 0 ? double(postedStudents) / posts : 0.0, postingMs / 1000.0, perSecond(posts, postingMs));
    std::printf("load after the scan: %s; at the end: %s\n", qPrintable(loadAfterScan), qPrintable(load()));
    return 0;
}
