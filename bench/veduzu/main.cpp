// Renders N answer sheets and times the engine on them: the median per
// two-page sheet of decoding the page images and of the recognition proper.

#include "RwOmr.h"
#include "SheetRenderer.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <random>

namespace {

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
    const QCommandLineOption format("format", "png or bmp.", "format", "png");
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
    const int n = std::max(1, parser.value(count).toInt());
    std::mt19937 random(7);
    QVector<QStringList> sheets;
    for (int i = 0; i < n; ++i) {
        SheetSpec spec;
        spec.dpi = parser.value(dpi).toInt();
        spec.grey = parser.isSet(grey);
        spec.admissionNumber = QString::number(20260000 + i);
        spec.skewDegrees = std::uniform_real_distribution<double>(-3, 3)(random);
        spec.noise = 8;
        spec.seed = unsigned(i);
        for (int ix = 1; ix <= 10; ++ix)
            spec.mark(ix, int(random() % (ix > 8 ? 2 : 4)));
        sheets.append(SheetRenderer::save(renderer.render(spec), dir.path(), QString("s%1").arg(i),
                                          parser.value(format)));
    }

    QVector<double> decode, recognise, total;
    for (const QStringList &pages : sheets) {
        QElapsedTimer timer;
        timer.start();
        for (const QString &page : pages)
            QImageReader(page).read();
        const double d = timer.nsecsElapsed() / 1e6;

        auto result = std::make_unique<RwOmrResult>();
        RwOmrInit(0, 0, nullptr);
        const QByteArray paths = (pages.join(",") + ",").toLocal8Bit();
        timer.restart();
        const int code = RwOmrDo(paths.constData(), cardText.constData(), result.get());
        const double t = timer.nsecsElapsed() / 1e6;
        if (code != RwOmrOk)
            QTextStream(stderr) << "sheet " << pages.value(0) << " gave code " << code << "\n";
        decode.append(d);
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
