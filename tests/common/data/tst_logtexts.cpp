// The failure lines that the data access, the student record, the score
// request and the optional-question image write, read back from the log
// files: "[Class::method]:" and then the text exactly.
#include "DataFixture.h"
#include "DbVocabulary.h"
#include "ExamServiceStandIn.h"
#include "RWChooseTopicRet.h"
#include "RWDataManager.h"
#include "RWScoreUtil.h"

#include <QRegularExpression>

#include <functional>
#include <memory>

using namespace DataFixture;
using Action = std::function<void()>;
// Registers the std::function type so it can be a column of the data table and be read back with
// QFETCH in failureLines().
Q_DECLARE_METATYPE(Action)

namespace {

// The student system id of the seeded page row and exception row, and the id passed to each
// RWDataManager call below.
const QString kStudent = QStringLiteral("1001");
// The error text SQLite gives for a statement refused by a trigger.
const QString kRefused = QStringLiteral("refused by test.*");

// A literal line start followed by `tail`, a pattern.
QString line(const QString &text, const QString &tail = QString())
{
    // Only the fixed text is escaped, so its brackets, dots and arrows match literally; tail is
    // appended unescaped and may hold patterns. Example: line("[A]:x", "\\d+") gives
    // "\\[A\\]:x\\d+", which matches "[A]:x42".
    return QRegularExpression::escape(text) + tail;
}

// The text after the tab of every line of the logger's files, by file.
QMap<QString, QStringList> logFiles(const QString &logger)
{
    // Keyed by file path, so the number of lines each file had before an action can be compared
    // with the same file afterwards.
    QMap<QString, QStringList> files;
    // Any file in the log folder or below whose name contains the logger name, such as
    // "Dovavodar_", belongs to that logger.
    QDirIterator it(QStringLiteral("log"), {QStringLiteral("*") + logger + QStringLiteral("*")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // section from field 1 onward drops everything before the first tab; a line with no tab
        // gives an empty text.
        for (const QString &l : TestFiles::readLines(file))
            files[file] << l.section(QLatin1Char('\t'), 1);
    }
    return files;
}

} // namespace

class TestLogTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void failureLines_data();
    void failureLines();

private:
    // The current directory for the whole run, so the relative "log" folder and every log file
    // live inside it.
    QTemporaryDir m_workDir;
    // A new database folder per row, made in init() and deleted in cleanup(), so a trigger or row
    // written by one row does not reach the next.
    std::unique_ptr<QTemporaryDir> m_dbDir;
    // A local HTTP service that the score requests reach; reset() in init() clears the delays and
    // statuses that a row sets.
    ExamServiceStandIn m_service;
};

void TestLogTexts::initTestCase()
{
    QVERIFY(m_workDir.isValid());
    // Log files are found relative to the current directory, so it has to change before any logger
    // writes a file.
    QVERIFY(QDir::setCurrent(m_workDir.path()));
    QVERIFY(QDir().mkpath(QStringLiteral("log")));
    QVERIFY(m_service.start());
    // Score requests go to the local service instead of a real server.
    GlobalData::setBaseUrl(m_service.baseUrl());
}

void TestLogTexts::init()
{
    // A fresh folder each row; the page row and exception row seeded here are the rows the
    // RWDataManager calls below change.
    m_dbDir.reset(new QTemporaryDir);
    QVERIFY(open(*m_dbDir));
    QVERIFY(installCard());
    QVERIFY(addPage({kStudent, 0}));
    QVERIFY(addErrorRow({kStudent, 9}));
    QVERIFY(m_service.reset());
}

void TestLogTexts::cleanup()
{
    // The connection is closed before the folder is deleted, so the database files are no longer
    // open when they are removed.
    LocalDatabase::close();
    m_dbDir.reset();
}

void TestLogTexts::failureLines_data()
{
    // An empty refuse means no trigger is installed and the failure comes from the action itself.
    QTest::addColumn<QString>("refuse"); // the change a trigger refuses, if any
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("logger");
    QTest::addColumn<QStringList>("expected");

    const QString dovavodar = QStringLiteral("Dovavodar_");
    const QString zaror = QStringLiteral("Zaror_");
    const QString none;
    // Static, so the capture-less lambdas below can reach it, and one object serves every row.
    static RWDataManager data(RWDataManager::Program::Console);

    // Columns per row: the change the trigger refuses, the action, the part of the log file name,
    // and the patterns expected in order.
    QTest::newRow("deleteException") << QStringLiteral("delete on ScanInfoError")
                                     << Action([] { data.deleteException(kStudent); }) << dovavodar
                                     << QStringList{line("[RWDataManager::deleteException]:删除异常信息失败 -- >", kRefused)};
    QTest::newRow("updateExceptionState")
        << QStringLiteral("update on ScanInfoError") << Action([] { data.updateExceptionState(kStudent, 9, 2); })
        << dovavodar << QStringList{line("[RWDataManager::updateExceptionState]:更新状态至异常表失败 -- >", kRefused)};
    QTest::newRow("updateExceptionAnswer")
        << QStringLiteral("update on ScanInfoError") << Action([] { data.updateExceptionAnswer(kStudent, "new"); })
        << dovavodar
        << QStringList{line("[RWDataManager::updateExceptionAnswer]:更新选做题异常信息至异常表失败 -- >", kRefused)};
    QTest::newRow("saveAnswerInfo") << QStringLiteral("update on ScanInfo")
                                    << Action([] { data.saveAnswerInfo(kStudent, "new", 0); }) << dovavodar
                                    << QStringList{line("[RWDataManager::saveAnswerInfo]:保存失败 -- >", kRefused)};
    // The same call logs a different line depending on which table refuses: ScanInfoError here,
    // ScanInfo in the next row.
    QTest::newRow("saveExceptionAnswer, exception rows")
        << QStringLiteral("update on ScanInfoError")
        << Action([] { data.saveExceptionAnswer(kStudent, 9, 2, "new", 0); }) << dovavodar
        << QStringList{line("[RWDataManager::saveExceptionAnswer]:更新选做答案至异常表失败 -- >", kRefused)};
    QTest::newRow("saveExceptionAnswer, page row")
        << QStringLiteral("update on ScanInfo") << Action([] { data.saveExceptionAnswer(kStudent, 9, 2, "new", 0); })
        << dovavodar
        << QStringList{line("[RWDataManager::saveExceptionAnswer]:更新异常信息至正常表失败 -- >", kRefused)};

    // Hand mode, one sheet, both questions of the optional group chosen: both
    // exception rows are attempted.
    QTest::newRow("dealException") << QStringLiteral("insert on ScanInfoError") << Action([] {
        GlobalData::g_iAnswerSheetType = 4;
        QVERIFY(run(QStringLiteral("delete from ScanInfoError")));
        QVERIFY(run(QStringLiteral("update ScanInfo set AnswerInfo = ?"), {answerInfo(3)}));
        ScanErrorInfo record;
        record.Stusysid = kStudent;
        record.ErrorData = R"([{"blockIndex":0,"ix":13,"num":13,"score":12}])";
        // With every insert into ScanInfoError refused, both the object and the subject exception
        // line are written, each ending in a number matched by "\\d+".
        data.dealException(record);
    }) << zaror
       << QStringList{line("[RWDataManager::dealException]:DataBaseError for object exception,line num:", "\\d+"),
                      line("[RWDataManager::dealException]:DataBaseError for subject exception,line num:", "\\d+")};

    QTest::newRow("updateChooseTopicVal") << none << Action([] {
        RWStudentInfo &student = *currentStudentInfo();
        // After reset() no group 7 exists, so the update returns false and logs the group number.
        student.reset();
        QVERIFY(!student.updateChooseTopicVal(7, 1));
    }) << dovavodar << QStringList{line("[RWStudentInfo::updateChooseTopicVal]:更新选做题信息的时候 --> 没有找到该组 7")};

    QTest::newRow("genImage") << none << Action([] {
        RWChooseTopicRet group;
        group.chooseTopicGroup = 1;
        // The region names page index 2 while two paths are given, so paths.size() - 1 is 1, not
        // above 2, and both lines are logged with 2 and 2.
        group.regions = {PageRoi{2, QRectF(0, 0, 10, 10)}};
        group.genImage(QStringLiteral("a.png,b.png"), 1.0);
    }) << dovavodar
       << QStringList{line("[RWChooseTopicRet::genImage]:RWChooseTopicRet::genImage(QString urls)--> paths.size() - 1 > roi.pageIndex"),
                      line("[RWChooseTopicRet::genImage]:paths size :2roi.pageindex2")};

    // Captures this to reach m_service; the row runs in the same test object.
    QTest::newRow("score request times out") << none << Action([this] {
        // A 5000 ms reply delay against the 200 ms timeout set below makes the request time out
        // long before any reply.
        QVERIFY(m_service.setDelay(QStringLiteral("getSheetScore"), 5000));
        RWScoreUtil util;
        util.setRequestTimeout(200);
        util.getStandardAnswer();
    }) << zaror << QStringList{line("[Sheetserver::QHttpPost]: upload timeout")};
    QTest::newRow("score request fails") << none << Action([this] {
        // The error code and text that follow the status vary with the network layer, so the
        // expected line ends in patterns.
        QVERIFY(m_service.setStatus(QStringLiteral("getSheetScore"), 500));
        RWScoreUtil util;
        util.getStandardAnswer();
    }) << zaror
       << QStringList{line("[RWScoreUtil::QHttpPost]:getStandardAnswer error, status code is 500,error code is ",
                           "\\d+,error string is .+")};
}

void TestLogTexts::failureLines()
{
    QFETCH(QString, refuse);
    QFETCH(Action, action);
    QFETCH(QString, logger);
    QFETCH(QStringList, expected);

    // The trigger makes the named change fail with text matching kRefused, which the expected
    // lines end with.
    if (!refuse.isEmpty())
        QVERIFY(DataFixture::refuse(QStringLiteral("refusal"), refuse));
    // The snapshot before the action lets only the lines the action writes count.
    const QMap<QString, QStringList> before = logFiles(logger);
    action();
    // One logger writes one file at a time.
    QStringList written;
    const QMap<QString, QStringList> after = logFiles(logger);
    // Skips as many lines as the file had before; a file created by the action has no entry in
    // before, so all its lines count.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        written << it.value().mid(before.value(it.key()).size());

    // The expected lines in order; the code may write others around them.
    int next = 0;
    // Matches the expected patterns as an ordered subsequence, each against a whole line. Example:
    // expected [A, B] and written [x, A, y, B] move next 0, 1, 1, 2.
    for (const QString &text : written) {
        if (next < expected.size()
            && QRegularExpression(QRegularExpression::anchoredPattern(expected.at(next))).match(text).hasMatch())
            ++next;
    }
    // On failure the message names the first unmatched pattern and lists every written line.
    QVERIFY2(next == expected.size(), qPrintable(QStringLiteral("missing \"%1\" in:\n%2")
                                                     .arg(expected.value(next), written.join(QLatin1Char('\n')))));
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestLogTexts)
#include "tst_logtexts.moc"
