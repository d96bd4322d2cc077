// Times what the console does after each scanned sheet in review: reload the
// lists and counters of the current mode and rebuild the tool-box rows.
//
//   review_bench [reloads]     (default 50; run under "taskset -c 0" for one core)

#include "DataFixture.h"
#include "DeskDb.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "ReviewLoader.h"
#include "TestFiles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kStudents = 10000;
constexpr int kPagesPerStudent = 2;
// One student in twenty has open exception rows.
constexpr int kExceptionEvery = 20;
constexpr int kCodes[] = {1, 3, 4, 5, 6, 7, 9, 10};

bool fill()
{
    const QByteArray answers = DataFixture::answerInfo(1, {{13, 6}, {14, 8}, {17, 12, 1}});
    if (!DataFixture::run(QStringLiteral("begin")))
        return false;
    for (int s = 0; s < kStudents; ++s) {
        const QString sysid = QStringLiteral("2026%1").arg(s, 5, 10, QLatin1Char('0'));
        const bool exception = s % kExceptionEvery == 0;
        const int code = kCodes[(s / kExceptionEvery) % int(std::size(kCodes))];
        for (int p = 0; p < kPagesPerStudent; ++p) {
            DataFixture::Page page;
            page.stusysid = sysid;
            page.page = p;
            page.state = exception ? 2 : 3;
            page.errorCode = exception && p == 0 ? code : 0;
            page.answerInfo = answers;
            page.ocrImagepath = QStringLiteral("ocr/%1_%2a.jpg,ocr/%1_%2b.jpg,").arg(sysid).arg(p);
            page.imagepath = QStringLiteral("img/%1_%2a.jpg,img/%1_%2b.jpg,").arg(sysid).arg(p);
            if (!DataFixture::addPage(page))
                return false;
        }
        if (exception) {
            DataFixture::ErrorRow row;
            row.stusysid = sysid;
            row.errorCode = code;
            row.answerInfo = answers;
            row.ocrImagepath = QStringLiteral("ocr/%1_0a.jpg,ocr/%1_0b.jpg,").arg(sysid);
            row.imagepath = QStringLiteral("img/%1_0a.jpg,img/%1_0b.jpg,").arg(sysid);
            if (!DataFixture::addErrorRow(row))
                return false;
        }
    }
    return DataFixture::run(QStringLiteral("commit"));
}

} // namespace

// A friend of the window, as the window's tests are.
class MainWindowTest
{
public:
    static double reloadMs(JVMainWindows &w, ReviewLoader::Mode mode)
    {
        QElapsedTimer timer;
        timer.start();
        switch (mode) {
        case ReviewLoader::Mode::Normal: w.GetErrorInfo(); break;
        case ReviewLoader::Mode::Hand: w.GetHandErrorInfo(); break;
        case ReviewLoader::Mode::Sheet: w.GetSheetErrorInfo(); break;
        }
        for (int c = 0; c < ReviewLoader::categoryCount(mode); ++c) {
            switch (mode) {
            case ReviewLoader::Mode::Normal: w.ToolBoxSetErrorItems(c); break;
            case ReviewLoader::Mode::Hand: w.ToolBoxSetHandErrorItems(c); break;
            case ReviewLoader::Mode::Sheet: w.ToolBoxSetSheetErrorItems(c); break;
            }
        }
        return double(timer.nsecsElapsed()) / 1e6;
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int reloads = argc > 1 ? std::max(1, atoi(argv[1])) : 50;
    QTemporaryDir work;
    QDir::setCurrent(work.path());

    DeskDb db;
    if (!db.isOpen() || !DataFixture::installCard()
        || !subjectInfo().scoreUtil.setRightAnswer(
            TestFiles::read(QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/data/getSheetScore.json")))) {
        std::fprintf(stderr, "no database or subject\n");
        return 1;
    }
    QElapsedTimer filling;
    filling.start();
    if (!fill()) {
        std::fprintf(stderr, "rows refused\n");
        return 1;
    }
    std::printf("%d students, %d ScanInfo rows, %d open exception rows, filled in %lld ms\n", kStudents,
                kStudents * kPagesPerStudent, kStudents / kExceptionEvery, filling.elapsed());

    JVMainWindows window;
    const struct
    {
        const char *name;
        ReviewLoader::Mode mode;
        int sheetCount;
        int sheetType;
    } modes[] = {{"normal", ReviewLoader::Mode::Normal, 1, 1},
                 {"hand", ReviewLoader::Mode::Hand, 1, 4},
                 {"sheet", ReviewLoader::Mode::Sheet, 2, 4}};
    for (const auto &m : modes) {
        GlobalData::g_iSheetCount = m.sheetCount;
        GlobalData::g_iAnswerSheetType = m.sheetType;
        std::vector<double> times;
        for (int i = 0; i < reloads; ++i)
            times.push_back(MainWindowTest::reloadMs(window, m.mode));
        std::sort(times.begin(), times.end());
        const double median = times.at(times.size() / 2);
        const double p95 = times.at(std::min(times.size() - 1, size_t(double(times.size()) * 0.95)));
        std::printf("%-6s reload: median %.1f ms, 95th percentile %.1f ms over %d reloads\n", m.name, median, p95,
                    reloads);
    }
    return 0;
}
