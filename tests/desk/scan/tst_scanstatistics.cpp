// The live scan statistics of the main window: the batch counts, the
// category counts of each review mode, the records-tab counters and the
// switch between the start panel and the statistics panels.
#include "DeskDb.h"
#include "DeskGlobalData.h"
#include "DeskTest.h"
#include "DiskSpace.h"
#include "FileLogger.h"
#include "FormWidgets.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "MainWindowProbe.h"
#include "ui_MainWindows.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

namespace {

// The single-sheet panel's labels. Their order matches the first ten texts of panelOff.
const char *const kSingleSheetLabels[] = {"label_BathScan",     "label_totalscanNum",      "label_alreadScanNum",
                                          "label_SID_ERRORNum", "label_SID_REPETITIONNum", "label_AS_POSITIONNum",
                                          "label_SID_LACKNum",  "label_TipsNum",           "labelChooseExceptionNum",
                                          "label_subjectNum"};
// The sheet panel's labels. Their order matches the last twelve texts of panelOff.
const char *const kSheetLabels[] = {"label_BathScan_2",       "label_totalscanNum_2",      "label_alreadScanNum_2",
                                    "label_SID_ERRORNum_2",   "label_SID_REPETITIONNum_2", "label_AS_POSITIONNum_2",
                                    "label_AS_POSITIONNum_4", "label_SID_LACKNum_2",       "label_TipsNum_2",
                                    "label_AS_POSITIONNum_3", "label_AS_POSITIONNum_5",    "labelSubjecNumMulti"};

using Texts = QMap<QString, QString>;

// Both panels' labels, the single-sheet panel's first.
QStringList allLabels()
{
    // panelOff compares by position, so the order here must stay as it is.
    QStringList all;
    for (const char *name : kSingleSheetLabels)
        all << QLatin1String(name);
    for (const char *name : kSheetLabels)
        all << QLatin1String(name);
    return all;
}

// Open exception rows: errorCode -> how many (each of its own student).
const QList<QPair<int, int>> kOpenRows = {{3, 1}, {5, 2}, {4, 3}, {1, 4}, {6, 5}, {9, 6}, {10, 7}, {7, 8}};

// Each error code gets as many rows as its count, with ids of the form "e<code>-<i>". For example,
// code 7 with count 8 yields e7-0 to e7-7, which the sheet panel shows as eight pages. The
// function returns false at the first failed insert.
bool addRows()
{
    for (const auto &row : kOpenRows) {
        for (int i = 0; i < row.second; ++i) {
            DataFixture::ErrorRow error;
            error.stusysid = QStringLiteral("e%1-%2").arg(row.first).arg(i);
            error.errorCode = row.first;
            if (!DataFixture::addErrorRow(error))
                return false;
        }
    }
    // Sheet mode: two missing pages and one absent student; scanned and
    // unscanned students for the counters.
    DataFixture::Page page;
    // All of these pages share page 1. Fields not set again carry over from the row before, so a1
    // and the n rows keep errorCode 0.
    page.stusysid = QStringLiteral("m1");
    page.page = 1;
    page.errorCode = 8;
    bool added = DataFixture::addPage(page);
    page.stusysid = QStringLiteral("m2");
    // Chained with &&, so once an insert fails the later inserts are skipped and false is
    // returned.
    added = added && DataFixture::addPage(page);
    page.stusysid = QStringLiteral("a1");
    page.errorCode = 0;
    page.isAbsent = 1;
    added = added && DataFixture::addPage(page);
    page.isAbsent = 0;
    page.state = 3;
    for (const char *student : {"n1", "n2", "n3"}) {
        page.stusysid = QLatin1String(student);
        added = added && DataFixture::addPage(page);
    }
    // One unscanned student, marked by state -1 and errorCode -1.
    page.stusysid = QStringLiteral("u1");
    page.state = -1;
    page.errorCode = -1;
    return added && DataFixture::addPage(page);
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scanCountCarriesTheCheckedSheets();
    void scanInfoPerMode_data();
    void scanInfoPerMode();
    void recordsTabCounters();
    void panelOff_data();
    void panelOff();
    void panelOn_data();
    void panelOn();
    void screenshots_data();
    void screenshots();

private:
    QLabel *label(const QString &name) const { return FormWidgets::child<QLabel>(m_window.get(), name); }
    void fill(const QStringList &names, const QString &text) const;
    void load(int sheets, int answerSheetType);

    std::unique_ptr<DeskDb> m_db;
    std::unique_ptr<JVMainWindows> m_window;
};

void MainWindowTest::initTestCase()
{
    FileLogger::createLogFolder();
    // Fixed for the whole run, so the capacity label reads 48000 M.
    DiskSpace::setProvider([](const QString &) { return qint64(48000); });
}

void MainWindowTest::init()
{
    // The card and the rows are in place before the window is built.
    m_db = std::make_unique<DeskDb>();
    QVERIFY(m_db->isOpen());
    QVERIFY(DataFixture::installCard());
    QVERIFY(addRows());
    DeskGlobalData::g_iFirstCheckSheets = 0;
    // The number type decides the wording of one sheet-panel label, as panelOff shows.
    GlobalData::g_strNumberType = QStringLiteral("1");
    m_window = std::make_unique<JVMainWindows>();
}

void MainWindowTest::cleanup()
{
    m_window.reset();
    m_db.reset();
    // Restores the sheet globals that load() and the tests change.
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 1;
}

void MainWindowTest::fill(const QStringList &names, const QString &text) const
{
    for (const QString &name : names)
        label(name)->setText(text);
}

// More than one sheet selects the sheet figures whatever the type. Otherwise type 4 selects the
// hand figures, and anything else the normal ones.
void MainWindowTest::load(int sheets, int answerSheetType)
{
    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iAnswerSheetType = answerSheetType;
    if (sheets > 1)
        m_window->GetSheetErrorInfo();
    else if (answerSheetType == 4)
        m_window->GetHandErrorInfo();
    else
        m_window->GetErrorInfo();
}

void MainWindowTest::scanCountCarriesTheCheckedSheets()
{
    MainWindowProbe probe(*m_window);
    // One carried sheet plus five scanned gives a batch count of 6.
    DeskGlobalData::g_iFirstCheckSheets = 1;
    m_window->SetScanNum(5);
    QCOMPARE(probe.batch().first(), 6);

    // Resets the throughput, so pages counts only the two handled sheets below.
    GlobalData::g_scanThroughput = GlobalData::ScanThroughput();
    m_window->AddDealNum();
    m_window->AddDealNum();
    QCOMPARE(probe.batch(), (QList<int>{6, 2}));
    QCOMPARE(GlobalData::g_scanThroughput.pages, 2);

    m_window->ShowThisBatchNum();
    QCOMPARE(label("label_BathScan")->text(), QStringLiteral("本批次：已扫描6份，已处理2份"));
    QCOMPARE(label("label_BathScan_2")->text(), QStringLiteral("本批次：已扫描6份，已处理2份"));
    QCOMPARE(label("label_ScanSpace")->text(), QStringLiteral("当前磁盘容量：48000 M"));
}

void MainWindowTest::scanInfoPerMode_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<Texts>("texts");

    const Texts single = {{"label_SID_ERRORNum", "准考证号无法识别：1份"}, {"label_SID_REPETITIONNum", "准考证号重复：2份"},
                          {"label_AS_POSITIONNum", "扫描图像不合格：4份"},  {"label_SID_LACKNum", "缺考：3份"},
                          {"label_TipsNum", "客观题填涂异常：5份"},       {"labelChooseExceptionNum", "选做题异常：6份"}};
    Texts normal = single;
    normal.insert("label_BathScan", "本批次：已扫描4份，已处理3份");
    Texts hand = normal;
    hand.insert("label_subjectNum", "主观题异常：7份");
    Texts sheet = {{"label_BathScan_2", "本批次：已扫描4份，已处理3份"},
                   {"label_SID_ERRORNum_2", "扫描图像不合格：4份"},
                   {"label_SID_REPETITIONNum_2", "页码无法识别：8份"},
                   {"label_AS_POSITIONNum_2", "准考证号无法识别：1份"},
                   {"label_AS_POSITIONNum_4", "重复异常：2份"},
                   {"label_SID_LACKNum_2", "缺页：2份"},
                   {"label_TipsNum_2", "缺考：1份"},
                   {"label_AS_POSITIONNum_3", "客观题异常：5份"},
                   {"label_AS_POSITIONNum_5", "选做题异常：6份"}};
    Texts sheetType4 = sheet;
    sheetType4.insert("labelSubjecNumMulti", "主观题异常：7份");

    QTest::newRow("normal") << 1 << 1 << normal;
    QTest::newRow("hand") << 1 << 4 << hand;
    QTest::newRow("sheet, type 1") << 2 << 1 << sheet;
    QTest::newRow("sheet, type 4") << 2 << 4 << sheetType4;
}

void MainWindowTest::scanInfoPerMode()
{
    QFETCH(int, sheets);
    QFETCH(int, answerSheetType);
    QFETCH(Texts, texts);

    const QStringList all = allLabels();
    // Every label starts at "-". Labels the mode must not write keep it, and any stray write would
    // differ from the "-" default of texts.value().
    fill(all, QStringLiteral("-"));
    load(sheets, answerSheetType);
    // A 4/3 batch, shown as "已扫描4份，已处理3份".
    MainWindowProbe(*m_window).setBatch(4, 3);
    m_window->ShowSCanInfo();

    // The student labels of the mode's panel: planned and scanned students.
    const QList<int> counters = MainWindowProbe(*m_window).counters();
    QVERIFY(counters[4] > 0);
    QVERIFY(counters[0] != counters[4]);
    const QString suffix = sheets > 1 ? QStringLiteral("_2") : QString();
    texts.insert(QStringLiteral("label_totalscanNum") + suffix, QString::number(counters[4]) + QStringLiteral("人"));
    texts.insert(QStringLiteral("label_alreadScanNum") + suffix, QString::number(counters[0]) + QStringLiteral("人"));
    for (const QString &name : all)
        QCOMPARE(qPrintable(name + "=" + label(name)->text()), qPrintable(name + "=" + texts.value(name, "-")));
}

void MainWindowTest::recordsTabCounters()
{
    // Points at the window's own counters. Each gets 10 + i, so a label showing another counter's
    // value would not match.
    const QList<QPair<const char *, int *>> counters = {
        {"label_ScanStuNum", &m_window->m_iSuccessStuNum},        {"label_ScanTotalNum", &m_window->m_iPlanStuNum},
        {"label_ScanUpdateNum", &m_window->m_iUploadedStuNum},    {"label_ScanUnUpdateNum", &m_window->m_iUnUploadStuNum},
        {"label_ScanSuccessNum", &m_window->m_iNormalStuNum},     {"label_ScanFailNum", &m_window->m_iHandledErrorStuNum},
        {"label_ScanFailUnNum", &m_window->m_iUnhandledErrorStuNum}, {"label_ScanMissNum", &m_window->m_iUnscannedStuNum}};
    for (int i = 0; i < counters.size(); ++i)
        *counters[i].second = 10 + i;
    // The plan label counts g_examStuList, which is cleared again afterwards for the other tests.
    GlobalData::g_examStuList.resize(4);
    m_window->ShowScanStuNum();
    for (int i = 0; i < counters.size(); ++i)
        QCOMPARE(label(QLatin1String(counters[i].first))->text(), QStringLiteral("%1人").arg(10 + i));
    QCOMPARE(label("label_PlanScanNum")->text(), QStringLiteral("当前计划扫描人数：4人"));
    GlobalData::g_examStuList.clear();
}

void MainWindowTest::panelOff_data()
{
    QTest::addColumn<QString>("numberType");
    QTest::addColumn<QString>("admission");
    QTest::newRow("exam number") << "1" << "考号无法识别：0份";
    QTest::newRow("student number") << "2" << "学号无法识别：0份";
}

void MainWindowTest::panelOff()
{
    QFETCH(QString, numberType);
    QFETCH(QString, admission);
    GlobalData::g_strNumberType = numberType;
    // Switches on, writes "x" everywhere, then switches off. Each label must then show its zero
    // text, proving the switch rewrote every label.
    m_window->SwitchScanInfoPanel(true);
    const QStringList all = allLabels();
    fill(all, QStringLiteral("x"));
    m_window->SwitchScanInfoPanel(false);

    // The two batch lines here use an ASCII colon, unlike the ones written by ShowThisBatchNum.
    const QStringList texts = {"本批次:已扫描0份，已处理0份", "0人", "0人", "准考证号无法识别：0份", "准考证号重复：0份",
                               "扫描图像不合格：0份", "缺考：0份", "客观题填涂异常：0份", "选做题异常：0份", "主观题异常：0份",
                               "本批次:已扫描0份，已处理0份", "0人", "0人", "扫描图像不合格：0份", "页码无法识别：0份",
                               admission, "重复异常：0份", "缺页：0份", "缺考：0份", "客观题异常：0份", "选做题异常：0份",
                               "主观题异常：0份"};
    QCOMPARE(all.size(), texts.size());
    for (int i = 0; i < all.size(); ++i)
        QCOMPARE(label(all[i])->text(), texts[i]);

    // Switched off, the start panel shows while both statistics panels and the two scan buttons
    // hide.
    QVERIFY(!m_window->ui->widget_2->isHidden());
    for (QWidget *hidden : {static_cast<QWidget *>(m_window->ui->widget), static_cast<QWidget *>(m_window->ui->widget_10),
                            static_cast<QWidget *>(m_window->ui->Btn_ContinueScan),
                            static_cast<QWidget *>(m_window->ui->Btn_HandError)})
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
}

void MainWindowTest::panelOn_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("category"); // a category label of the panel
    QTest::addColumn<QString>("figure");
    QTest::newRow("normal") << 1 << 1 << "widget" << "widget_10" << "label_SID_REPETITIONNum" << "准考证号重复：2份";
    QTest::newRow("hand") << 1 << 4 << "widget" << "widget_10" << "label_subjectNum" << "主观题异常：7份";
    QTest::newRow("sheet") << 2 << 1 << "widget_10" << "widget" << "label_SID_LACKNum_2" << "缺页：2份";
}

void MainWindowTest::panelOn()
{
    QFETCH(int, sheets);
    QFETCH(int, answerSheetType);
    QFETCH(QString, panel);
    QFETCH(QString, other);
    QFETCH(QString, category);
    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iAnswerSheetType = answerSheetType;
    // The batch line written while the panel is off must survive switching the panel on.
    m_window->SwitchScanInfoPanel(false);
    label("label_BathScan")->setText(QStringLiteral("kept"));
    m_window->SwitchScanInfoPanel(true);

    QVERIFY(m_window->ui->widget_2->isHidden());
    // Maps a panel name to its widget. Any name other than "widget" is taken as widget_10.
    const auto widget = [this](const QString &name) {
        return name == QLatin1String("widget") ? m_window->ui->widget : m_window->ui->widget_10;
    };
    QVERIFY(!widget(panel)->isHidden());
    QVERIFY(widget(other)->isHidden());
    QVERIFY(!m_window->ui->Btn_ContinueScan->isHidden());
    QVERIFY(!m_window->ui->Btn_HandError->isHidden());
    QCOMPARE(label("label_BathScan")->text(), QStringLiteral("kept"));
    // The batch opens on the subject's figures, not on the start panel's
    // zeros, before the server reports anything.
    QTEST(label(category)->text(), "figure");
    const int planned = MainWindowProbe(*m_window).counters()[4];
    QVERIFY(planned > 0);
    QCOMPARE(label(sheets > 1 ? "label_totalscanNum_2" : "label_totalscanNum")->text(), QStringLiteral("%1人").arg(planned));
    // As the start writes it, for the picture.
    fill({"label_BathScan", "label_BathScan_2"}, QStringLiteral("本批次：已扫描0份，已处理0份"));
    m_window->show();
    QVERIFY(DeskTest::screenshot(m_window.get(), QStringLiteral("scan"),
                                 QStringLiteral("panel_at_start_%1.png").arg(QTest::currentDataTag())));
    m_window->hide();
}

void MainWindowTest::screenshots_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<QString>("file");
    QTest::newRow("normal") << 1 << 1 << "statistics-normal.png";
    QTest::newRow("hand") << 1 << 4 << "statistics-hand.png";
    QTest::newRow("sheet") << 2 << 4 << "statistics-sheet.png";
}

void MainWindowTest::screenshots()
{
    QFETCH(int, sheets);
    QFETCH(int, answerSheetType);
    QFETCH(QString, file);
    load(sheets, answerSheetType);
    m_window->SwitchScanInfoPanel(true);
    // A 126/120 batch with seven planned students. The list is cleared at once so later tests see
    // none.
    MainWindowProbe(*m_window).setBatch(126, 120);
    m_window->ShowSCanInfo();
    GlobalData::g_examStuList.resize(7);
    m_window->UpdateDiskSpace();
    GlobalData::g_examStuList.clear();
    m_window->show();
    QVERIFY(DeskTest::screenshot(m_window.get(), QStringLiteral("scan"), file));
    m_window->hide();
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_scanstatistics.moc"
