// Times what the console does in review on a full subject, the window shown
// and its events processed after each step, as the running console's event
// loop does:
//   - the first reload of each mode: the lists, the counters, the tool-box
//     rows of every category and the scan statistics;
//   - the reload after each stored sheet (message 12): one student's sheet
//     arrives in the database, then the console's handler of the message runs.
// It prints the resident memory after the first reload and after the last,
// and the peak.
//
//   review_bench [--students N] [--reloads N] [--modes normal,hand,sheet]
//   (defaults 10000, 50, all three; run under "taskset -c 0" for one core)

#include "DataFixture.h"
#include "DeskDb.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "ReviewLoader.h"
#include "TestFiles.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kPagesPerStudent = 2;
// One student in twenty has open exception rows; one arriving sheet in ten.
constexpr int kExceptionEvery = 20;
constexpr int kArrivingExceptionEvery = 10;
constexpr int kCodes[] = {1, 3, 4, 5, 6, 7, 9, 10};

struct Mode
{
    const char *name;
    ReviewLoader::Mode mode;
    int sheetCount;
    int sheetType;
};

const Mode kModes[] = {{"normal", ReviewLoader::Mode::Normal, 1, 1},
                       {"hand", ReviewLoader::Mode::Hand, 1, 4},
                       {"sheet", ReviewLoader::Mode::Sheet, 2, 4}};

QString sysidOf(int s)
{
    return QStringLiteral("2026%1").arg(s, 5, 10, QLatin1Char('0'));
}

QByteArray answers()
{
    return DataFixture::answerInfo(1, {{13, 6}, {14, 8}, {17, 12, 1}});
}

QString paths(const char *kind, const QString &sysid, int page)
{
    return QStringLiteral("%1/%2_%3a.jpg,%1/%2_%3b.jpg,").arg(QLatin1String(kind), sysid).arg(page);
}

// `students` students with two page rows each; the last `arriving` are not
// scanned yet, and their sheets arrive one by one.
bool fill(int students, int arriving)
{
    if (!DataFixture::run(QStringLiteral("begin")))
        return false;
    for (int s = 0; s < students; ++s) {
        const QString sysid = sysidOf(s);
        const bool waiting = s >= students - arriving;
        const bool exception = !waiting && s % kExceptionEvery == 0;
        const int code = kCodes[(s / kExceptionEvery) % int(std::size(kCodes))];
        if (!DataFixture::run(QStringLiteral("insert into StuInfo (StuId, StuName, ClassName, SchoolId) values (?,?,?,?)"),
                              {QStringLiteral("stu-") + sysid, QStringLiteral("学生%1").arg(s), QStringLiteral("一班"),
                               DataFixture::kSchool}))
            return false;
        for (int p = 0; p < kPagesPerStudent; ++p) {
            DataFixture::Page page;
            page.stusysid = sysid;
            page.page = p;
            page.state = waiting ? -1 : exception ? 2 : 3;
            page.errorCode = waiting ? -1 : exception && p == 0 ? code : 0;
            page.answerInfo = waiting ? QByteArray() : answers();
            page.ocrImagepath = waiting ? QString() : paths("ocr", sysid, p);
            page.imagepath = waiting ? QString() : paths("img", sysid, p);
            if (!DataFixture::addPage(page))
                return false;
        }
        if (exception) {
            DataFixture::ErrorRow row;
            row.stusysid = sysid;
            row.errorCode = code;
            row.answerInfo = answers();
            row.ocrImagepath = paths("ocr", sysid, 0);
            row.imagepath = paths("img", sysid, 0);
            if (!DataFixture::addErrorRow(row))
                return false;
        }
    }
    return DataFixture::run(QStringLiteral("commit"));
}

// The arriving students back to not scanned, before the next mode.
bool resetArrivals(int students, int arriving)
{
    const QString first = sysidOf(students - arriving);
    return DataFixture::run(QStringLiteral("update ScanInfo set State = -1, errorCode = -1, AnswerInfo = null, "
                                           "Imagepath = '', OcrImagepath = '' where Stusysid >= ?"),
                            {first})
        && DataFixture::run(QStringLiteral("delete from ScanInfoError where Stusysid >= ?"), {first});
}

struct Arrival
{
    QString sysid;
    QString guid;
    int rowType = 0;
};

// What the server writes when it stores sheet `n` of the arriving students:
// with one sheet per student a student's pages at once, in sheet mode one
// page per sheet, the first waiting for its partner (errorCode 8). Every
// tenth student's sheet brings an open objective exception.
bool storeSheet(const Mode &mode, int students, int arriving, int n, Arrival &arrival)
{
    const bool sheets = mode.sheetCount > 1;
    const int student = students - arriving + (sheets ? n / 2 : n);
    const int page = sheets ? n % 2 : -1;
    arrival.sysid = sysidOf(student);
    const bool exception = student % kArrivingExceptionEvery == 0;
    const bool partnerMissing = sheets && page == 0;
    bool ok = DataFixture::run(QStringLiteral("begin"));
    for (int p = 0; p < kPagesPerStudent && ok; ++p) {
        if (page >= 0 && p != page && !(page == 1 && p == 0))
            continue;
        const int state = exception || partnerMissing ? 2 : 3;
        const int code = partnerMissing ? 8 : 0;
        ok = DataFixture::run(QStringLiteral("update ScanInfo set State = ?, errorCode = ?, AnswerInfo = ?, Imagepath = ?, "
                                             "OcrImagepath = ? where Stusysid = ? and Page = ?"),
                              {state, code, answers(), paths("img", arrival.sysid, p), paths("ocr", arrival.sysid, p),
                               arrival.sysid, p});
    }
    arrival.rowType = 0;
    arrival.guid.clear();
    if (ok && exception && !partnerMissing) {
        DataFixture::ErrorRow row;
        row.stusysid = arrival.sysid;
        row.errorCode = 6;
        row.answerInfo = answers();
        row.guid = QStringLiteral("arrival-%1").arg(n);
        row.ocrImagepath = paths("ocr", arrival.sysid, 0);
        row.imagepath = paths("img", arrival.sysid, 0);
        ok = DataFixture::addErrorRow(row);
        arrival.rowType = 1;
        arrival.guid = row.guid;
    }
    return ok && DataFixture::run(QStringLiteral("commit"));
}

void processEvents()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

double peakResidentMB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

double percentile(std::vector<double> times, double share)
{
    if (times.empty())
        return 0;
    std::sort(times.begin(), times.end());
    return times.at(std::min(times.size() - 1, size_t(double(times.size()) * share)));
}

} // namespace

// A friend of the window, as the window's tests are.
class MainWindowTest
{
public:
    // What the console does when the operator opens a mode's review, step
    // by step: the lists and counters, the tool-box rows, the student list,
    // the scan statistics and records, the events.
    static std::vector<double> firstReloadMs(JVMainWindows &w, ReviewLoader::Mode mode)
    {
        std::vector<double> steps;
        QElapsedTimer timer;
        timer.start();
        const auto step = [&] { steps.push_back(double(timer.nsecsElapsed()) / 1e6); timer.restart(); };
        switch (mode) {
        case ReviewLoader::Mode::Normal: w.GetErrorInfo(); break;
        case ReviewLoader::Mode::Hand: w.GetHandErrorInfo(); break;
        case ReviewLoader::Mode::Sheet: w.GetSheetErrorInfo(); break;
        }
        step();
        w.ShowErrorList();
        step();
        w.updateTabCounts();
        step();
        w.ShowSCanInfo();
        step();
        processEvents();
        step();
        return steps;
    }

    // What the console does on message 12 of a normal scan.
    static double storedSheetMs(JVMainWindows &w, const Arrival &arrival)
    {
        QElapsedTimer timer;
        timer.start();
        w.onSheetStored(arrival.sysid, arrival.guid, arrival.rowType);
        processEvents();
        return double(timer.nsecsElapsed()) / 1e6;
    }

    static void showReviewTab(JVMainWindows &w)
    {
        auto *tabs = w.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        const QSignalBlocker blocker(tabs);
        tabs->setCurrentIndex(1);
    }
};

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption studentsOption(QStringLiteral("students"), QStringLiteral("Students (two pages each)."),
                                            QStringLiteral("n"), QStringLiteral("10000"));
    const QCommandLineOption reloadsOption(QStringLiteral("reloads"), QStringLiteral("Stored sheets per mode."),
                                           QStringLiteral("n"), QStringLiteral("50"));
    const QCommandLineOption modesOption(QStringLiteral("modes"), QStringLiteral("Modes, comma-separated."),
                                         QStringLiteral("list"), QStringLiteral("normal,hand,sheet"));
    parser.addOptions({studentsOption, reloadsOption, modesOption});
    parser.process(app);
    const int students = std::max(100, parser.value(studentsOption).toInt());
    const int reloads = std::max(1, parser.value(reloadsOption).toInt());
    const QStringList modeNames = parser.value(modesOption).split(QLatin1Char(','), Qt::SkipEmptyParts);
    // Sheet mode needs two sheets per arriving student.
    const int arriving = std::min(students / 2, reloads);

    QTemporaryDir work;
    QDir::setCurrent(work.path());
    DeskDb db;
    if (!db.isOpen() || !db.addExam(DeskDb::Exam()) || !DataFixture::installCard()
        || !subjectInfo().scoreUtil.setRightAnswer(
            TestFiles::read(QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/data/getSheetScore.json")))) {
        std::fprintf(stderr, "no database or subject\n");
        return 1;
    }
    QElapsedTimer filling;
    filling.start();
    if (!fill(students, arriving)) {
        std::fprintf(stderr, "rows refused\n");
        return 1;
    }
    std::printf("%d students, %d ScanInfo rows, %d open exception rows, %d arriving, filled in %lld ms\n", students,
                students * kPagesPerStudent, (students - arriving + kExceptionEvery - 1) / kExceptionEvery, arriving,
                filling.elapsed());
    std::fflush(stdout);

    for (const Mode &m : kModes) {
        if (!modeNames.contains(QLatin1String(m.name)))
            continue;
        GlobalData::g_iSheetCount = m.sheetCount;
        GlobalData::g_iAnswerSheetType = m.sheetType;
        if (!resetArrivals(students, arriving)) {
            std::fprintf(stderr, "arrivals not reset\n");
            return 1;
        }
        auto window = std::make_unique<JVMainWindows>();
        MainWindowTest::showReviewTab(*window);
        window->show();
        processEvents();

        const std::vector<double> steps = MainWindowTest::firstReloadMs(*window, m.mode);
        double first = 0;
        for (double t : steps)
            first += t;
        const double afterFirst = residentMB();
        std::vector<double> times;
        const int sheets = m.sheetCount > 1 ? std::min(reloads, arriving * 2) : std::min(reloads, arriving);
        for (int n = 0; n < sheets; ++n) {
            Arrival arrival;
            if (!storeSheet(m, students, arriving, n, arrival)) {
                std::fprintf(stderr, "sheet not stored\n");
                return 1;
            }
            times.push_back(MainWindowTest::storedSheetMs(*window, arrival));
        }
        std::printf("%-6s first reload %.1f ms (lists and counters %.1f, tool-box rows %.1f, student list %.1f, "
                    "statistics and records %.1f, events %.1f)\n",
                    m.name, first, steps.at(0), steps.at(1), steps.at(2), steps.at(3), steps.at(4));
        std::printf("%-6s after a stored sheet: median %.1f ms, 95th percentile %.1f ms, "
                    "max %.1f ms over %d; resident %.0f MB after the first, %.0f MB after the last, peak %.0f MB\n",
                    m.name, percentile(times, 0.5), percentile(times, 0.95), percentile(times, 1.0),
                    int(times.size()), afterFirst, residentMB(), peakResidentMB());
        std::fflush(stdout);
        window.reset();
        processEvents();
    }
    return 0;
}
