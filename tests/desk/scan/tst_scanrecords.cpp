// The scan-records tab: the record query with filter and search, the status
// texts of the three modes, the page window and the "查看原卷" button.
#include "ButtonLook.h"
#include "CardFixture.h"
#include "DeskDb.h"
#include "DeskTest.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "JVShowDetailImage.h"
#include "TestFiles.h"
#include "ui_MainWindows.h"

#include <QApplication>

#include <QHeaderView>
#include <QLabel>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QPushButton>
#include <QTableWidget>

namespace {

// The defaults (page 0, state 3, no error, not absent, no exception rows, recognised) describe one
// plain scanned page; initialiser lists in the fill helpers set the fields in this order: page,
// state, errorCode, isAbsent, errors.
struct Sheet
{
    // The sheet's index: 0 in the one-sheet data, 1 and 2 in the two-sheet data of fillSheets.
    int page = 0;
    int state = 3;
    int errorCode = 0;
    // Passed into the ScanInfo row as it stands; the absent students in the data set it to 1.
    int isAbsent = 0;
    // Exception rows of this page: {errorCode, State}.
    QList<QPair<int, int>> errors;
    // False gives the ScanInfo row an empty ocrImagepath and its exception rows a null one, which
    // is what makes sourcePageButtons' third row open no viewer.
    bool recognised = true;
};

// A student of the current school with his ScanInfo rows and their
// exception rows; exception rows carry page images of their own.
bool addStudent(DeskDb &db, const QString &sysid, const QList<Sheet> &sheets, const QString &name = QString())
{
    // Only stuId and stuName are set, so the school, class and other fields keep DeskDb::Student's
    // defaults, which filtersAndTexts expects to read as "第一中学" and "一班".
    DeskDb::Student student;
    student.stuId = QStringLiteral("stu-") + sysid;
    // A null name gives "学生" plus the last three characters of the number, e.g. "20260005" →
    // "学生005"; an explicitly given name, even an empty one, is kept.
    student.stuName = name.isNull() ? QStringLiteral("学生") + sysid.right(3) : name;
    bool ok = db.addStudent(student);
    for (const Sheet &sheet : sheets) {
        DataFixture::Page page;
        page.stusysid = sysid;
        page.page = sheet.page;
        page.state = sheet.state;
        page.errorCode = sheet.errorCode;
        page.isAbsent = sheet.isAbsent;
        if (!sheet.recognised)
            page.ocrImagepath = QStringLiteral("");
        // The && short-circuits, so after the first failed insert no further rows are written and
        // the function returns false.
        ok = ok && db.addScanInfo(page);
        for (const QPair<int, int> &error : sheet.errors) {
            DataFixture::ErrorRow row;
            row.stusysid = sysid;
            row.page = sheet.page;
            row.errorCode = error.first;
            row.state = error.second;
            // Gives each exception row a distinct guid per student, page and code, e.g.
            // "20260009-0-6" and "20260009-0-9" for the student with two exception rows on one
            // page.
            row.guid = QStringLiteral("%1-%2-%3").arg(sysid).arg(sheet.page).arg(error.first);
            // Two image paths per exception row; the viewer counts these, giving "第1页/共2页" in
            // sourcePageButtons.
            row.imagepath = QStringLiteral("e%1a.png,e%1b.png").arg(sheet.page);
            row.ocrImagepath = sheet.recognised ? QStringLiteral("o%1.png").arg(sheet.page) : QString();
            ok = ok && db.addScanInfoError(row);
        }
    }
    return ok;
}

// One student per status of a one-sheet card, and one of another school.
bool fillNormal(DeskDb &db)
{
    // Thirteen students of the current school; with 20260009's two exception rows they give the
    // fourteen rows expected for "全部", and the total of fourteen pages in shortTableStillPages.
    const QList<QPair<QString, Sheet>> rows = {
        {"20260001", {0, -1, -1, 0, {}}},
        {"20260002", {0, 3, 0, 0, {}}},
        {"20260003", {0, 4, 0, 0, {}}},
        {"20260004", {0, 5, 0, 0, {}}},
        {"20260005", {0, 2, 1, 0, {{1, 1}}}},
        {"20260006", {0, 3, 3, 0, {{3, 2}}}},
        {"20260007", {0, 2, 4, 1, {{4, 1}}}},
        {"20260008", {0, 2, 5, 0, {{5, 1}}}},
        {"20260009", {0, 2, 6, 0, {{6, 1}, {9, 2}}}},
        {"20260010", {0, 3, 7, 0, {{7, 2}}}},
        {"20260011", {0, 2, 8, 0, {{8, 1}}}},
        {"20260012", {0, 2, 10, 0, {{10, 1}}}},
        // Confirmed absent: the exception row is gone, the code stays.
        {"20260013", {0, 3, 4, 1, {}}},
    };
    // The exam row must exist before the students' rows; a default Exam is used throughout.
    bool ok = db.addExam(DeskDb::Exam());
    for (const auto &row : rows)
        ok = ok && addStudent(db, row.first, {row.second});
    DeskDb::Student other;
    other.stuId = QStringLiteral("stu-20260099");
    other.schoolId = QStringLiteral("SC2");
    // The other-school student is inserted by raw SQL with Schoolid 'SC2', so every expected list
    // must leave 20260099 out; it checks that the query filters by school.
    ok = ok && db.addStudent(other)
         && DataFixture::run(QStringLiteral("insert into ScanInfo (Stuid, Stusysid, Examid, SubJectid, Schoolid, State, "
                                            "errorCode, Page) values ('stu-20260099', '20260099', 'E1', 'S1', 'SC2', 3, "
                                            "0, 0)"));
    return ok;
}

// Two-sheet students: whole-student exceptions on the first sheet, a
// second sheet with its own exception row, unscanned, missing and absent
// sheets.
bool fillSheets(DeskDb &db)
{
    // Nine students at two sheets each give 18 ScanInfo rows; the "全部" list expects 16, since
    // 20260102 and 20260109 show one "全部" row instead of two sheet rows.
    const QList<QPair<QString, QList<Sheet>>> students = {
        {"20260101", {{1, 3, 0, 0, {}}, {2, 3, 0, 0, {}}}},
        {"20260102", {{1, 2, 6, 0, {{6, 1}}}, {2, 3, 0, 0, {}}}},
        {"20260103", {{1, 3, 0, 0, {}}, {2, 2, 3, 0, {{3, 1}}}}},
        {"20260104", {{1, 2, 7, 0, {{7, 1}}}, {2, 3, 0, 0, {}}}},
        {"20260105", {{1, -1, -1, 0, {}}, {2, -1, -1, 0, {}}}},
        {"20260106", {{1, 3, 8, 0, {}}, {2, -1, -1, 0, {}}}},
        {"20260107", {{1, 3, 0, 1, {}}, {2, 3, 0, 1, {}}}},
        {"20260108", {{1, 5, 0, 0, {}}, {2, 5, 0, 0, {}}}},
        {"20260109", {{1, 2, 4, 1, {{4, 2}}}, {2, 3, 0, 0, {}}}},
    };
    bool ok = db.addExam(DeskDb::Exam());
    for (const auto &student : students)
        ok = ok && addStudent(db, student.first, student.second);
    return ok;
}

// Sets the two globals the record table reads: "sheet" → 2 sheets and type 1, "hand" → 1 sheet and
// type 4, anything else ("normal") → 1 and 1.
void setMode(const QString &mode)
{
    GlobalData::g_iSheetCount = mode == QLatin1String("sheet") ? 2 : 1;
    GlobalData::g_iAnswerSheetType = mode == QLatin1String("hand") ? 4 : 1;
}

// Inclusive on both ends, e.g. range(0, 19) holds 20 rows; a first greater than last gives an
// empty list.
QList<int> range(int first, int last)
{
    QList<int> rows;
    for (int row = first; row <= last; ++row)
        rows << row;
    return rows;
}

// The first position and size a widget is given.
class FirstGeometry : public QObject
{
public:
    // Keeps the first non-null position and size; a move to the origin leaves the top-left null,
    // so a later move would still be recorded.
    QRect rect;
    // Returning false lets every event through, so the watched widget lays itself out as usual
    // while being observed.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Move && rect.topLeft().isNull())
            rect.moveTopLeft(static_cast<QMoveEvent *>(event)->pos());
        if (event->type() == QEvent::Resize && rect.size().isNull())
            rect.setSize(static_cast<QResizeEvent *>(event)->size());
        return false;
    }
};

QString cellText(QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    // Rows the page window has not filled have no item; "-" marks them in the joined row strings.
    return item ? item->text() : QStringLiteral("-");
}

} // namespace

// Each slot builds its own DeskDb and window, so tests share only the globals that init resets.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void columnsAndFilterItems_data();
    void columnsAndFilterItems();
    void filtersAndTexts_data();
    void filtersAndTexts();
    void search_data();
    void search();
    void pageWindow();
    void shortTableStillPages();
    void nothingMatches();
    void sourcePageButtons();
    void columnsStayAfterTheViewer();
    void viewerStateIsTheRowsState_data();
    void viewerStateIsTheRowsState();
    void sheetCardLaysTheTableOut();
    void screenshots_data();
    void screenshots();

private:
    // Sets the mode's table up and queries with a filter item and keyword.
    static void query(JVMainWindows &w, const QString &filter, const QString &keyword = QString());
    // "admission number|status columns…|upload" of every row shown.
    static QStringList shown(JVMainWindows &w);
    // The rows that have items.
    static QList<int> filledRows(JVMainWindows &w);
};

// Installed once for the whole run, before any window is created.
void MainWindowTest::initTestCase()
{
    // As the console's application object sets it up.
    ButtonLook::install();
}

// Resets the globals before every test function, since several tests switch to "hand" or "sheet"
// and the next would inherit it.
void MainWindowTest::init()
{
    setMode(QStringLiteral("normal"));
}

void MainWindowTest::query(JVMainWindows &w, const QString &filter, const QString &keyword)
{
    // Must run before the filter lookup: it rebuilds the combo box items, so an index found
    // earlier could point at a stale item.
    w.initRecordTable();
    const int index = w.ui->ComBox_PageState->findText(filter);
    // A QVERIFY2 failure returns from this helper only; the caller keeps running after the failure
    // is recorded.
    QVERIFY2(index >= 0, qPrintable(filter));
    w.ui->ComBox_PageState->setCurrentIndex(index);
    w.ui->lineEditKeyWord->setText(keyword);
    // The search call that reads the filter and keyword set just above and fills the table and
    // m_ShowRecordList.
    w.OnExportSearch();
}

QStringList MainWindowTest::shown(JVMainWindows &w)
{
    QTableWidget *table = w.ui->tableScanInfo;
    QStringList rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        QStringList cells;
        // Skips column 0 (row number), columns 2–4 (school, name, class) and the last (button);
        // with nine columns this keeps 1, 5, 6, 7, with ten columns 1, 5, 6, 7, 8.
        for (int column = 1; column < table->columnCount() - 1; ++column) {
            if (column < 2 || column > 4)
                cells << cellText(table, row, column);
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

QList<int> MainWindowTest::filledRows(JVMainWindows &w)
{
    QTableWidget *table = w.ui->tableScanInfo;
    QList<int> filled;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Column 1 is only given an item when the page window fills the row, so this tells filled
        // rows from empty ones.
        if (table->item(row, 1))
            filled << row;
    }
    return filled;
}

void MainWindowTest::columnsAndFilterItems_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<QList<int>>("widths");
    const QStringList normalItems{"全部", "正常", "缺考", "未扫", "准考证异常", "客观题填涂异常", "选做题异常"};
    const QStringList normalHeaders{"序号", "准考证号", "学校名称", "姓名", "班级", "错误类型", "答题卡状态", "上传状态", "操作"};
    // Widths stop one short of the header count because the last column stretches and its width
    // depends on the table.
    const QList<int> normalWidths{65, 120, 160, 100, 100, 120, 100, 100};
    QTest::newRow("normal") << "normal" << normalItems << normalHeaders << normalWidths;
    // Hand mode is normal mode plus one filter item, with the same columns.
    QTest::newRow("hand") << "hand" << (normalItems + QStringList{"主观题异常"}) << normalHeaders << normalWidths;
    QTest::newRow("sheet") << "sheet"
                           << QStringList{"全部", "正常", "未扫", "缺页", "缺考", "准考证异常", "客观题填涂异常", "选做题异常"}
                           << QStringList{"序号", "准考证号", "学校名称", "姓名", "班级", "纸张", "错误类型", "答题卡状态", "上传状态", "操作"}
                           << QList<int>{65, 110, 160, 95, 80, 60, 115, 90, 90};
}

void MainWindowTest::columnsAndFilterItems()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, items);
    QFETCH(QStringList, headers);
    QFETCH(QList<int>, widths);
    DeskDb db;
    setMode(mode);
    JVMainWindows w;
    // A stale combo item and three rows are put in first, so the test proves initRecordTable
    // clears both rather than appending.
    w.ui->ComBox_PageState->addItem(QStringLiteral("旧项"));
    w.ui->tableScanInfo->setRowCount(3);
    w.initRecordTable();

    QStringList shownItems;
    for (int i = 0; i < w.ui->ComBox_PageState->count(); ++i)
        shownItems << w.ui->ComBox_PageState->itemText(i);
    QCOMPARE(shownItems, items);
    QCOMPARE(w.ui->ComBox_PageState->currentText(), QStringLiteral("全部"));
    QVERIFY(w.ui->ComBox_PageState->styleSheet().contains(QStringLiteral(":/Sheetdesk/Resources/img/3.png")));
    QTableWidget *table = w.ui->tableScanInfo;
    QCOMPARE(table->rowCount(), 0);
    QStringList shownHeaders;
    QList<int> shownWidths;
    for (int column = 0; column < table->columnCount(); ++column) {
        shownHeaders << table->horizontalHeaderItem(column)->text();
        if (column < table->columnCount() - 1)
            shownWidths << table->columnWidth(column);
    }
    QCOMPARE(shownHeaders, headers);
    QCOMPARE(shownWidths, widths);
    QVERIFY(table->horizontalHeader()->stretchLastSection());
}

void MainWindowTest::filtersAndTexts_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("rows");

    // Ordered as the query returns rows; 20260009 appears twice, once per exception row, and
    // 20260099 of the other school is absent.
    const QStringList all{
        "20260001|未扫|未处理|未上传",
        "20260005|准考证异常|未处理|未上传",
        "20260007|缺考|未处理|未上传",
        "20260008|准考证异常|未处理|未上传",
        "20260009|客观题填涂异常|未处理|未上传",
        "20260009|选做题异常|已处理|未上传",
        "20260011|缺页|未处理|未上传",
        "20260012|主观题异常|未处理|未上传",
        "20260002|正常|不需要处理|未上传",
        "20260006|准考证异常|已处理|未上传",
        "20260010|页码无法识别|已处理|未上传",
        "20260013|缺考|未处理|未上传",
        "20260003|正常|不需要处理|未上传",
        "20260004|正常|不需要处理|已上传",
    };
    QTest::newRow("normal 全部") << "normal" << "全部" << all;
    // Indices 8, 12 and 13 are the three "正常" rows of the list above.
    QTest::newRow("normal 正常") << "normal" << "正常"
                               << QStringList{all.at(8), all.at(12), all.at(13)};
    QTest::newRow("normal 缺考") << "normal" << "缺考" << QStringList{all.at(2), all.at(11)};
    QTest::newRow("normal 未扫") << "normal" << "未扫" << QStringList{all.at(0)};
    QTest::newRow("normal 准考证异常") << "normal" << "准考证异常"
                                  << QStringList{all.at(1), all.at(3), all.at(9)};
    QTest::newRow("normal 客观题填涂异常") << "normal" << "客观题填涂异常" << QStringList{all.at(4)};
    QTest::newRow("normal 选做题异常") << "normal" << "选做题异常" << QStringList{all.at(5)};
    QTest::newRow("hand 全部") << "hand" << "全部" << all;
    QTest::newRow("hand 主观题异常") << "hand" << "主观题异常" << QStringList{all.at(7)};

    const QStringList sheets{
        "20260105|第一张|未扫|未处理|未上传",
        "20260105|第二张|未扫|未处理|未上传",
        "20260106|第二张|未扫|未处理|未上传",
        "20260102|全部|客观题填涂异常|未处理|未上传",
        "20260103|第二张|准考证异常|未处理|未上传",
        "20260104|第一张|页码无法识别|未处理|未上传",
        "20260109|全部|缺考|已处理|未上传",
        "20260101|第一张|正常|不需要处理|未上传",
        "20260101|第二张|正常|不需要处理|未上传",
        "20260103|第一张|正常|不需要处理|未上传",
        "20260104|第二张|正常|不需要处理|未上传",
        "20260106|第一张|缺页|未处理|未上传",
        "20260107|第一张|缺考|未处理|未上传",
        "20260107|第二张|缺考|未处理|未上传",
        "20260108|第一张|正常|不需要处理|已上传",
        "20260108|第二张|正常|不需要处理|已上传",
    };
    QTest::newRow("sheet 全部") << "sheet" << "全部" << sheets;
    // The first three rows: both unscanned sheets of 20260105 and the unscanned second sheet of
    // 20260106.
    QTest::newRow("sheet 未扫") << "sheet" << "未扫" << QStringList(sheets.mid(0, 3));
    QTest::newRow("sheet 缺页") << "sheet" << "缺页" << QStringList{sheets.at(11)};
    QTest::newRow("sheet 缺考") << "sheet" << "缺考" << QStringList{sheets.at(6)};
    QTest::newRow("sheet 准考证异常") << "sheet" << "准考证异常" << QStringList{sheets.at(4)};
    QTest::newRow("sheet 客观题填涂异常") << "sheet" << "客观题填涂异常" << QStringList{sheets.at(3)};
}

// The second sheet of a student with a whole-student exception has no row
// of its own; a page with two exception rows is listed twice. A sheet
// without exception row reads "未扫" only when it was not scanned, and a
// page-number exception is named as such in every mode.
void MainWindowTest::filtersAndTexts()
{
    QFETCH(QString, mode);
    QFETCH(QString, filter);
    QFETCH(QStringList, rows);
    DeskDb db;
    setMode(mode);
    // The two-sheet data only fits sheet mode; hand and normal share the one-sheet data.
    QVERIFY(mode == QLatin1String("sheet") ? fillSheets(db) : fillNormal(db));
    JVMainWindows w;
    query(w, filter);
    QCOMPARE(shown(w), rows);
    // The kept record list must match the table row for row, including the duplicated 20260009.
    QCOMPARE(w.m_ShowRecordList.size(), rows.size());
    // Both "no data" labels stay hidden whenever rows are found; nothingMatches checks the
    // opposite case.
    QVERIFY(w.ui->label_3->isHidden());
    QVERIFY(w.ui->label_8->isHidden());
    QTableWidget *table = w.ui->tableScanInfo;
    for (int row = 0; row < table->rowCount(); ++row) {
        QCOMPARE(table->item(row, 0)->text(), QString::number(row + 1));
        // Ties the name column to addStudent's default name, e.g. number "20260012" → "学生012".
        QCOMPARE(table->item(row, 3)->text(), QStringLiteral("学生") + table->item(row, 1)->text().right(3));
        QCOMPARE(table->item(row, 2)->text(), QStringLiteral("第一中学"));
        QCOMPARE(table->item(row, 4)->text(), QStringLiteral("一班"));
        QCOMPARE(table->item(row, 1)->textAlignment(), int(Qt::AlignCenter));
    }
}

void MainWindowTest::search_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("numbers");
    // With no keyword the order follows the states 1, 3, 3, 5 given in search(), and the two
    // state-3 students are ordered by number.
    QTest::newRow("none: by state, then number") << "" << QStringList{"99012399", "01230000", "12300000", "20260001"};
    QTest::newRow("digits anywhere in the number") << "0123" << QStringList{"01230000", "99012399"};
    QTest::newRow("a Chinese character searches names") << "张" << QStringList{"12300000", "99012399"};
    // A blank is not a digit, so it searches names and only "王 五" contains one.
    QTest::newRow("a blank searches names") << " " << QStringList{"20260001"};
    // One letter among the digits switches to name search, so "0123a" finds "张0123a" and not the
    // numbers containing "0123".
    QTest::newRow("digits with a letter search names") << "0123a" << QStringList{"12300000"};
}

void MainWindowTest::search()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, numbers);
    DeskDb db;
    QVERIFY(db.addExam(DeskDb::Exam()));
    QVERIFY(addStudent(db, "99012399", {{0, 1, 0, 0, {}}}, QStringLiteral("张三")));
    QVERIFY(addStudent(db, "01230000", {{0, 3, 0, 0, {}}}, QStringLiteral("李四")));
    QVERIFY(addStudent(db, "12300000", {{0, 3, 0, 0, {}}}, QStringLiteral("张0123a")));
    QVERIFY(addStudent(db, "20260001", {{0, 5, 0, 0, {}}}, QStringLiteral("王 五")));
    JVMainWindows w;
    query(w, QStringLiteral("全部"), keyword);
    QStringList found;
    for (const QString &row : shown(w))
        found << row.section(QLatin1Char('|'), 0, 0);
    QCOMPARE(found, numbers);
}

// 300 records at ten rows a page: the rows around the current page are
// filled, from one page before it to the end of the page after it.
void MainWindowTest::pageWindow()
{
    DeskDb db;
    QVERIFY(db.addExam(DeskDb::Exam()));
    // One transaction around the 300 inserts; both statements must succeed.
    QVERIFY(DataFixture::run(QStringLiteral("begin")));
    for (int i = 0; i < 300; ++i)
        QVERIFY(addStudent(db, QStringLiteral("2026%1").arg(i, 4, 10, QLatin1Char('0')), {{0, 3, 0, 0, {}}}));
    QVERIFY(DataFixture::run(QStringLiteral("commit")));
    JVMainWindows w;
    QTableWidget *table = w.ui->tableScanInfo;
    // A section height of a eleventh of the table's height makes the window compute ten rows per
    // page, so 300 records give 30 pages.
    table->verticalHeader()->setDefaultSectionSize(table->height() / 11);
    query(w, QStringLiteral("全部"));
    QCOMPARE(w.m_nRecordPageRows, 10);
    QCOMPARE(w.m_nRecordPageCount, 30);
    QCOMPARE(w.m_nCurRecordPage, 0);
    // Every record gets a row, but only the window around the current page is filled.
    QCOMPARE(table->rowCount(), 300);
    QCOMPARE(filledRows(w), range(0, 19));
    // The button is only put on filled rows: row 19 has one, row 20 does not.
    QVERIFY(table->cellWidget(19, 8));
    QVERIFY(!table->cellWidget(20, 8));

    // Current page → expected filled rows: page 1 → 10..29, page 2 → 10..39, last page 29 →
    // 280..299.
    const QList<QPair<int, QPair<int, int>>> pages = {{1, {10, 29}}, {2, {10, 39}}, {29, {280, 299}}};
    for (const auto &page : pages) {
        // Clears all items before each refresh, so only rows filled by this refresh count.
        table->clearContents();
        w.m_nCurRecordPage = page.first;
        w.RefreshRecordPage();
        QCOMPARE(filledRows(w), range(page.second.first, page.second.second));
        QCOMPARE(table->item(page.second.first, 0)->text(), QString::number(page.second.first + 1));
    }
}

// A table too short for two rows still pages, one row at a time.
void MainWindowTest::shortTableStillPages()
{
    DeskDb db;
    QVERIFY(fillNormal(db));
    JVMainWindows w;
    QTableWidget *table = w.ui->tableScanInfo;
    // Exactly one row high, so the computed rows per page is 1 and the fourteen records give
    // fourteen pages.
    table->setFixedHeight(table->verticalHeader()->defaultSectionSize());
    query(w, QStringLiteral("全部"));
    QCOMPARE(w.m_nRecordPageRows, 1);
    QCOMPARE(w.m_nRecordPageCount, 14);
    QCOMPARE(filledRows(w), range(0, 1));
    w.m_nCurRecordPage = 5;
    w.RefreshRecordPage();
    // No clearContents here, so rows 0 and 1 from the first query remain and page 5 adds rows
    // 4..6.
    QCOMPARE(filledRows(w), range(0, 1) + range(4, 6));
}

void MainWindowTest::nothingMatches()
{
    DeskDb db;
    QVERIFY(fillNormal(db));
    JVMainWindows w;
    query(w, QStringLiteral("全部"));
    QVERIFY(w.ui->tableScanInfo->rowCount() > 0);
    // Runs on the same window after a full result, so it proves a search with no match empties the
    // table left by the previous one.
    query(w, QStringLiteral("正常"), QStringLiteral("无此人"));
    QCOMPARE(w.ui->tableScanInfo->rowCount(), 0);
    QVERIFY(w.m_ShowRecordList.isEmpty());
    QVERIFY(!w.ui->label_3->isHidden());
    QVERIFY(!w.ui->label_8->isHidden());
    QCOMPARE(w.ui->label_8->text(), QStringLiteral("未查询到符合的数据，请确认后在查询"));
    QVERIFY(w.ui->label_3->styleSheet().contains(QStringLiteral("NoData.png")));
}

void MainWindowTest::sourcePageButtons()
{
    DeskDb db;
    QVERIFY(db.addExam(DeskDb::Exam()));
    // In the query order: the unscanned student comes first, the one with an exception row second,
    // the unrecognised one last.
    QVERIFY(addStudent(db, "20260001", {{0, -1, -1, 0, {}}}));
    QVERIFY(addStudent(db, "20260002", {{0, 2, 6, 0, {{6, 1}}}}));
    Sheet unrecognised{0, 3, 0, 0, {}};
    unrecognised.recognised = false;
    QVERIFY(addStudent(db, "20260003", {unrecognised}));
    JVMainWindows w;
    w.move(40, 30);
    w.show();
    query(w, QStringLiteral("全部"));
    QTableWidget *table = w.ui->tableScanInfo;
    QCOMPARE(table->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        auto *button = qobject_cast<QPushButton *>(table->cellWidget(row, 8));
        QVERIFY(button);
        QCOMPARE(button->objectName(), QStringLiteral("BtnShowSrcPage_%1").arg(row));
        QCOMPARE(button->text(), QStringLiteral("查看原卷"));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        // Only the unscanned row's button is disabled, and its style uses the grey colour instead
        // of the blue one.
        QCOMPARE(button->isEnabled(), row != 0);
        QVERIFY(button->styleSheet().contains(row == 0 ? QStringLiteral("rgba(51,51,51,1)")
                                                       : QStringLiteral("rgba(26, 158, 255, 1)")));
    }

    JVShowDetailImage *viewer = w.m_pShowDetailImage;
    FirstGeometry given;
    // Installed before any click so the viewer's first move and resize are captured.
    viewer->installEventFilter(&given);
    qobject_cast<QPushButton *>(table->cellWidget(2, 8))->click();
    // The unrecognised row's button is enabled but opens no viewer.
    QVERIFY(!viewer->isVisible());
    qobject_cast<QPushButton *>(table->cellWidget(1, 8))->click();
    QVERIFY(viewer->isVisible());
    // Its own resize handler then spreads it over the screen.
    QCOMPARE(given.rect, QRect(w.x() + 80, w.y() + 45, 850, 680));
    QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("label_SysNum"))->text(), QStringLiteral("20260002"));
    // The exception row's two pages, not the ScanInfo row's one.
    QCOMPARE(viewer->findChild<QLabel *>(QStringLiteral("pageLabel"))->text(), QStringLiteral("第1页/共2页"));
    viewer->hide();
}

// The viewer opened from a row and closed again: the table's columns stand
// where they stood.
void MainWindowTest::columnsStayAfterTheViewer()
{
    DeskDb db;
    QVERIFY(fillNormal(db));
    JVMainWindows w;
    // Follows the steps the application takes to show an exam and its records tab; after them the
    // table holds more than three rows without a query call.
    w.OnShowExamInfo(QStringLiteral("期中考试"), QStringLiteral("数学"));
    w.layoutForAnswerCard();
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_3);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTableWidget *table = w.ui->tableScanInfo;
    QVERIFY(table->rowCount() > 3);
    // Measures each column's position in the viewport, so any horizontal scroll or width change
    // after the viewer shows up.
    const auto columns = [table] {
        QList<int> at;
        for (int column = 0; column < table->columnCount(); ++column)
            at << table->horizontalHeader()->sectionViewportPosition(column);
        return at;
    };
    const QList<int> before = columns();
    auto *button = qobject_cast<QPushButton *>(table->cellWidget(2, table->columnCount() - 1));
    QVERIFY(button && button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(w.m_pShowDetailImage->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(w.m_pShowDetailImage));
    w.m_pShowDetailImage->findChild<QPushButton *>(QStringLiteral("Btn_close"))->click();
    // Gives focus back and handles pending events so any layout changes from closing the viewer
    // have happened before the compare.
    w.activateWindow();
    QCoreApplication::processEvents();
    QCOMPARE(columns(), before);
    QVERIFY(DeskTest::screenshot(&w, QStringLiteral("scan"), QStringLiteral("records_after_viewer.png")));
}

void MainWindowTest::viewerStateIsTheRowsState_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("normal") << "normal";
    QTest::newRow("sheet") << "sheet";
}

// "答题卡状态" reads the same in the viewer as in the row it was opened
// from, whatever the row's exception and state.
void MainWindowTest::viewerStateIsTheRowsState()
{
    QFETCH(QString, mode);
    DeskDb db;
    setMode(mode);
    QVERIFY(mode == QLatin1String("sheet") ? fillSheets(db) : fillNormal(db));
    JVMainWindows w;
    query(w, QStringLiteral("全部"));
    QTableWidget *table = w.ui->tableScanInfo;
    // The state column is third from the end: column 6 of 9 in normal mode, 7 of 10 in sheet mode.
    const int stateColumn = table->columnCount() - 3;
    QCOMPARE(table->horizontalHeaderItem(stateColumn)->text(), QStringLiteral("答题卡状态"));
    QLabel *state = w.m_pShowDetailImage->findChild<QLabel *>(QStringLiteral("label_PageState"));
    int opened = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        auto *button = qobject_cast<QPushButton *>(table->cellWidget(row, table->columnCount() - 1));
        if (!button || !button->isEnabled())
            continue;
        // Resets the label before each click, so a text left by the previous row cannot make the
        // compare pass.
        state->setText(QStringLiteral("x"));
        button->click();
        if (!w.m_pShowDetailImage->isVisible())
            continue;
        ++opened;
        const QTableWidgetItem *cell = table->item(row, stateColumn);
        // A row without a state item must leave the viewer's label empty.
        QCOMPARE(state->text(), cell ? cell->text() : QString());
        w.m_pShowDetailImage->hide();
    }
    // At least eight rows must have opened the viewer, so skipped rows cannot hollow out the test.
    QVERIFY(opened >= 8);
    QCOMPARE(w.m_pShowDetailImage->findChild<QLabel *>(QStringLiteral("label"))->text(), QStringLiteral("准考证号："));
}

// A two-sheet card gives the table its sheet-mode columns at once: the
// refreshes of the server's messages before the records tab is opened put
// each row's button into its cell, none into a window of its own.
void MainWindowTest::sheetCardLaysTheTableOut()
{
    DeskDb db;
    QVERIFY(fillSheets(db));
    QVERIFY(TestFiles::write(QStringLiteral("twosheets.json"), CardFixture::twoSheetCard()));
    // Starts from one sheet so the card file read by GetTitleInfo has to switch the global to two
    // and the table to ten columns.
    setMode(QStringLiteral("normal"));
    JVMainWindows w;
    w.GetTitleInfo(QStringLiteral("twosheets.json"));
    QCOMPARE(GlobalData::g_iSheetCount, 2);
    QTableWidget *table = w.ui->tableScanInfo;
    QCOMPARE(table->columnCount(), 10);

    // Refreshed twice in a row, as before the records tab is opened; a button left as a parentless
    // widget would show up as a top-level widget below.
    w.RefreshScanRecord();
    w.RefreshScanRecord();
    QVERIFY(table->rowCount() > 0);
    int stray = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        stray += widget->objectName().startsWith(QLatin1String("BtnShowSrcPage_"));
    QCOMPARE(stray, 0);
    // Column 9 is the last of the ten sheet-mode columns.
    QVERIFY(qobject_cast<QPushButton *>(table->cellWidget(0, 9)));
}

void MainWindowTest::screenshots_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("records_normal") << "normal";
    QTest::newRow("records_sheet") << "sheet";
}

void MainWindowTest::screenshots()
{
    QFETCH(QString, mode);
    DeskDb db;
    setMode(mode);
    QVERIFY(mode == QLatin1String("sheet") ? fillSheets(db) : fillNormal(db));
    JVMainWindows w;
    w.OnShowExamInfo(QStringLiteral("期中考试"), QStringLiteral("数学"));
    w.layoutForAnswerCard();
    w.ui->tabWidget->setCurrentWidget(w.ui->tab_3);
    // The records tab is at index 2 of the tab widget.
    QCOMPARE(w.ui->tabWidget->currentIndex(), 2);
    QVERIFY(w.ui->tableScanInfo->rowCount() > 0);
    // A selected row shows the "查看原卷" link on the selection colour.
    w.ui->tableScanInfo->selectRow(1);
    // The file name is the data tag plus ".png", e.g. "records_normal.png".
    QVERIFY(DeskTest::screenshot(&w, QStringLiteral("scan"), QString::fromLatin1(QTest::currentDataTag()) + ".png"));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_scanrecords.moc"
