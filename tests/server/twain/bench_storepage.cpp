// Times the storing of one scanned page: the scan job runs in-process on the
// folder feeder, from the start of the job to the page file in the
// recognition queue. Run by hand: bench_storepage [-n N]
#include "ScanJobReset.h"
#include "TwainFixture.h"
#include "WindowMessage.h"
#include "WindowReceiver.h"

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
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    if (!a4Page().save(folder.pagePath("a4.png"))) {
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
        // Puts the page back into the feeder's tray.
        QFile::remove(folder.path(QStringLiteral("twain_sources.state")));
        resetScanJob(images.path());

        // The lone page ends the job; start to stored file is the source's
        // part plus ours (conversion and PNG encoding).
        QElapsedTimer timer;
        timer.start();
        if (!JVScan::Instance()->Start(QStringLiteral("Feeder"))
            || !waitFor([] { return GlobalData::g_iScanPageCount.load() == 1 || GlobalData::g_iScanState.load() == 2; },
                        20000)) {
            std::fprintf(stderr, "the scan job did not store the page\n");
            return 1;
        }
        total << timer.elapsed();
        waitFor([] { return GlobalData::g_iScanState.load() == 2; }, 10000);

        // The feeder's own part: reading the page file, as a scanner would scan it.
        timer.restart();
        if (QImage(folder.pagePath("a4.png")).isNull()) {
            std::fprintf(stderr, "cannot read the page file\n");
            return 1;
        }
        source << timer.elapsed();
    }
    CTwainHelper::Release();

    std::printf("one 300-dpi grey A4 page, median of %d: %lld ms from start to stored PNG, of which about %lld ms "
                "the feeder reading its page file\n",
                runs, median(total), median(source));
    return 0;
}
