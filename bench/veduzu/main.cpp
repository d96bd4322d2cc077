// Renders N answer sheets and times the engine on them: the median per
// two-page sheet of decoding the page images (one after the other, with the
// engine's own decoder) and of the recognition proper.

#include "PageDecoder.h"
#include "RwOmr.h"
#include "SheetRenderer.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <ctime>
#include <memory>
#include <random>

namespace {

// Processor time of the whole process (every thread) in milliseconds: on a
// shared machine wall time measures the neighbours too. Run the bench on one
// core (taskset -c N) to time it as on one core.
double cpuMs()
{
    // CLOCK_PROCESS_CPUTIME_ID adds up the CPU time of all threads. For example, tv_sec 2 and
    // tv_nsec 250000000 give 2000 + 250 = 2250 ms.
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Takes the vector by value, so sorting leaves the caller's list untouched. An empty list gives 0.
// An even count averages the two middle values: {4,1,3,2} sorts to {1,2,3,4} and gives (2+3)/2 =
// 2.5.
double median(QVector<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption card("card", "Answer-card template.", "file",
                                  QString(SHEET_SOURCE_DIR) + "/tests/fixtures/answercard.json");
    const QCommandLineOption count("n", "Number of sheets.", "n", "50");
    const QCommandLineOption dpi("dpi", "Resolution of the pages.", "dpi", "200");
    const QCommandLineOption format("format", "png, jpg or bmp.", "format", "png");
    const QCommandLineOption grey("grey", "8-bit grey pages.");
    parser.addOptions({card, count, dpi, format, grey});
    parser.process(app);

    QFile file(parser.value(card));
    if (!file.open(QIODevice::ReadOnly)) {
        QTextStream(stderr) << "cannot read " << parser.value(card) << "\n";
        return 2;
    }
    const QByteArray cardText = file.readAll();
    const SheetRenderer renderer(cardText);
    QTemporaryDir dir;
    // At least one sheet is rendered: a zero, negative or non-numeric -n turns into 0 or less
    // through toInt, and then into 1.
    const int n = std::max(1, parser.value(count).toInt());
    // The fixed seed 7 makes every run render the same skews and marks, so timings from different
    // runs compare the same sheets.
    std::mt19937 random(7);
    QVector<QStringList> sheets;
    for (int i = 0; i < n; ++i) {
        SheetSpec spec;
        spec.dpi = parser.value(dpi).toInt();
        spec.grey = parser.isSet(grey);
        spec.admissionNumber = QString::number(20260000 + i);
        // Each sheet gets a skew drawn evenly from -3 to 3 degrees.
        spec.skewDegrees = std::uniform_real_distribution<double>(-3, 3)(random);
        spec.noise = 8;
        spec.seed = unsigned(i);
        // Items 9 and 10 get one of two values (0 or 1). Items 1 to 8 get one of four (0 to 3).
        for (int ix = 1; ix <= 10; ++ix)
            spec.mark(ix, int(random() % (ix > 8 ? 2 : 4)));
        // The page files go into the temporary folder, which QTemporaryDir deletes when main
        // returns. Each sheet keeps the list of its page paths.
        sheets.append(SheetRenderer::save(renderer.render(spec), dir.path(), QString("s%1").arg(i),
                                          parser.value(format)));
    }

    QVector<double> decode, recognise, total;
    for (const QStringList &pages : sheets) {
        double start = cpuMs();
        // Every page is decoded on its own and the result is thrown away. Only the CPU time spent
        // decoding is kept.
        for (const QString &page : pages) {
            veduzu::PageDecoder::Page decoded;
            veduzu::PageDecoder::decode(page, false, 120000000, decoded);
        }
        const double d = cpuMs() - start;

        auto result = std::make_unique<RwOmrResult>();
        RwOmrInit(0, 0, nullptr);
        // RwOmrDo takes the paths as one comma-separated string ending in a comma, e.g.
        // "a.png,b.png,".
        const QByteArray paths = (pages.join(",") + ",").toLocal8Bit();
        start = cpuMs();
        const int code = RwOmrDo(paths.constData(), cardText.constData(), result.get());
        // t covers the whole RwOmrDo call, which decodes the pages again itself.
        const double t = cpuMs() - start;
        // A failing sheet is reported on stderr, but its times still count towards the medians.
        if (code != RwOmrOk)
            QTextStream(stderr) << "sheet " << pages.value(0) << " gave code " << code << "\n";
        decode.append(d);
        // Recognition time is estimated as the whole call minus the separate decoding run. It is
        // clamped at 0 because the two measurements are taken apart and d can come out larger than
        // t.
        recognise.append(std::max(0.0, t - d));
        total.append(t);
    }
    QTextStream(stdout) << "sheets: " << n << " at " << parser.value(dpi) << " dpi, "
                        << parser.value(format) << (parser.isSet(grey) ? " grey" : " colour") << "\n"
                        << "median per two-page sheet: decoding " << QString::number(median(decode), 'f', 1)
                        << " ms, recognition " << QString::number(median(recognise), 'f', 1)
                        << " ms, whole RwOmrDo " << QString::number(median(total), 'f', 1) << " ms\n";
    return 0;
}
