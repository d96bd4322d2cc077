// Times the storing of scanned pages: the scan job runs in-process on the
// folder feeder, from the start of the job to a sheet's two page files in
// the recognition queue; then the writing of a page file alone, from the
// source's DIB to the PNG page file (and, for comparison, the DIB decoded to
// an image and saved at Qt's default zlib level). Run by hand:
// bench_storepage [-n N]
#include "PackedDib.h"
#include "PageFile.h"
#include "ScanJobReset.h"
#include "TwainFixture.h"
#include "WindowMessage.h"
#include "WindowReceiver.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

bool waitFor(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// An A4 page at 300 dpi, grey, with a scanner's noise and some dark marks.
QImage a4Page()
{
    QImage page(2480, 3508, QImage::Format_Grayscale8);
    QRandomGenerator noise(11);
    for (int y = 0; y < page.height(); ++y) {
        uchar *line = page.scanLine(y);
        for (int x = 0; x < page.width(); ++x)
            line[x] = uchar((x / 40 + y / 60) % 9 == 0 ? 40 + noise.bounded(20) : 230 + noise.bounded(12));
    }
    return page;
}

qint64 median(QVector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The page as the feeder hands it over: a packed DIB (a BMP file without
// its 14-byte file header).
QByteArray packedDib(const QImage &page)
{
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "BMP");
    return bmp.mid(14);
}

// Median times of writing the page file: the DIB to the PNG page file, and for
// comparison the DIB decoded to an image and saved at Qt's default zlib level.
struct Split
{
    qint64 pageFile = 0;
    qint64 defaultLevel = 0;
};

// False when a page file cannot be written.
bool timePageFile(const QImage &page, const QString &folder, int runs, Split &split)
{
    const QByteArray dib = packedDib(page);
    const PackedDib packed(dib.constData(), size_t(dib.size()));
    const QString path = folder + QStringLiteral("/split.png");
    QVector<qint64> pageFile, defaultLevel;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        if (!PageFile::writeDib(packed, path))
            return false;
        pageFile << timer.restart();
        QImage::fromData(packed.bmpFile(), "BMP").save(path, "PNG");
        defaultLevel << timer.elapsed();
    }
    split = {median(pageFile), median(defaultLevel)};
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({{"n", "runs"}, "Number of runs (default 5).", "N", "5"});
    parser.process(app);
    const int runs = std::max(1, parser.value("n").toInt());

    QTemporaryDir images;
    // No SANE discovery: probing the machine for scanners is not storing.
    TwainProgramFolder folder("SaneDiscovery=false\n[Feeder]\nFolder=pages\n");
    // A sheet: a lone page would end the job unpaired and leave the queue.
    const QImage page = a4Page();
    if (!page.save(folder.pagePath("a4-1.png")) || !page.save(folder.pagePath("a4-2.png"))) {
        std::fprintf(stderr, "cannot write the page file\n");
        return 1;
    }

    WindowReceiver window;
    window.setDispatch([](const QByteArray &type, void *message, long *) {
        if (WindowMessage *ours = WindowMessage::from(type, message))
            CTwainHelper::ProcessMessage(ours);
        return true;
    });
    JVScan::CreateInstance(&window);

    QVector<qint64> total;
    QVector<qint64> source;
    for (int run = 0; run < runs; ++run) {
        // Puts the pages back into the feeder's tray.
        QFile::remove(folder.path(QStringLiteral("twain_sources.state")));
        resetScanJob(images.path());

        // The sheet ends the job; start to stored files is the source's
        // part plus ours (conversion and PNG encoding), twice.
        QElapsedTimer timer;
        timer.start();
        // A job that ends without the page failed: its time is no store time.
        if (!JVScan::Instance()->Start(QStringLiteral("Feeder"))
            || !waitFor([] { return GlobalData::g_iScanPageCount.load() == 2 || GlobalData::g_iScanState.load() == 2; },
                        20000)
            || GlobalData::g_iScanPageCount.load() != 2) {
            std::fprintf(stderr, "the scan job did not store the sheet\n");
            return 1;
        }
        total << timer.elapsed();
        waitFor([] { return GlobalData::g_iScanState.load() == 2; }, 10000);

        // The feeder's own part: reading the page file, as a scanner would scan it.
        timer.restart();
        if (QImage(folder.pagePath("a4-1.png")).isNull()) {
            std::fprintf(stderr, "cannot read the page file\n");
            return 1;
        }
        source << timer.elapsed();
    }
    CTwainHelper::Release();
    Split split;
    if (!timePageFile(page, images.path(), runs, split)) {
        std::fprintf(stderr, "the PNG page file was not written\n");
        return 1;
    }

    std::printf("a sheet of two 300-dpi grey A4 pages, median of %d: %lld ms from start to both stored PNGs, of "
                "which about %lld ms the feeder reading one page file\n",
                runs, median(total), median(source));
    std::printf("writing the page file alone: %lld ms from the DIB to the PNG page file (%lld ms through an image at "
                "Qt's default zlib level)\n",
                split.pageFile, split.defaultLevel);
    return 0;
}
