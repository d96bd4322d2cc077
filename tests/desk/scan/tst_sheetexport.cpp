// The spreadsheet export of the scan records: the workbook read back from
// the file (QuaZip), the progress the window sees, the default name and the save
// dialog, failures, and one export at a time on a copy of the records.
#include "DeskDb.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "ExportThread.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "JVWait.h"
#include "SheetExportWriter.h"
#include "ui_MainWindows.h"

#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QXmlStreamReader>

#include <unistd.h>

namespace {

// An entry of a zip file, read with QuaZip in a process of its own.
QByteArray zipEntry(const QString &path, const QString &entry)
{
    // Runs the zipentry helper from the test binary's own folder. It returns an empty array if the
    // helper does not finish within 30 s, crashes or exits non-zero. A missing entry therefore
    // looks the same as a failed read, and an empty array gives a reader with no elements.
    QProcess reader;
    reader.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zipentry"), {path, entry});
    if (!reader.waitForFinished(30000) || reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0)
        return QByteArray();
    return reader.readAllStandardOutput();
}

// What the tests read of a workbook's first sheet.
struct Workbook
{
    // The format of one cell, after resolving its cellXfs entry into the font and border lists.
    // Cells whose style index has no entry get the default-constructed values.
    struct Style
    {
        double fontSize = 0;
        bool wrap = false;
        QString horizontal;
        QString vertical;
        bool thinBlackBox = false; // every side thin and black
    };
    QMap<QString, QString> text; // cell → its string
    QMap<QString, QString> type; // cell → its "t" attribute
    QMap<QString, Style> style;  // cell → its format
    QMap<int, double> heights;   // row → height
    // The ref attribute of each mergeCell element, in document order, such as "A1:H1".
    QStringList merges;
    // The r attribute of each row element in document order; the tests read last() as the final
    // written row.
    QList<int> rows;

    // Reads in three passes: the shared strings, then styles.xml resolved into one Style per
    // cellXfs index, then sheet1.xml. Each pass reads from its own helper process, so an entry
    // that cannot be read simply leaves its maps empty.
    static Workbook read(const QString &path)
    {
        Workbook book;
        QStringList strings;
        // Index n of strings is the text of the n-th <t> element, and sheet values of type "s"
        // look up that index.
        QXmlStreamReader shared(zipEntry(path, QStringLiteral("xl/sharedStrings.xml")));
        while (!shared.atEnd()) {
            if (shared.readNextStartElement() && shared.name() == QLatin1String("t"))
                strings << shared.readElementText();
        }

        // One cellXfs entry: its fontId and borderId indices plus the alignment read from its
        // child element.
        struct Xf
        {
            int font = 0;
            int border = 0;
            QString horizontal;
            QString vertical;
            bool wrap = false;
        };
        QList<double> fontSizes;
        QList<bool> boxes;
        QList<Xf> xfs;
        QXmlStreamReader styles(zipEntry(path, QStringLiteral("xl/styles.xml")));
        // The top-level list being read ("fonts", "borders" or "cellXfs"), or empty outside them.
        // Because of this, sz or xf elements elsewhere, such as under cellStyleXfs, are not
        // collected.
        QString section;
        // Counts the sides of the current border that are both thin and coloured FF000000. It is
        // reset at each border start and tested for 4 at that border's end.
        int sides = 0;
        // Style of the latest left/right/top/bottom element; the color element that follows counts
        // toward sides only when this is true.
        bool thinSide = false;
        while (!styles.atEnd()) {
            styles.readNext();
            const QString name = styles.name().toString();
            const QXmlStreamAttributes a = styles.attributes();
            // End elements are handled before start elements. Pushing at each border's end keeps
            // the index into boxes equal to a borderId.
            if (styles.isEndElement()) {
                if (section == QLatin1String("borders") && name == QLatin1String("border"))
                    boxes << (sides == 4);
                // Leaving fonts, borders or cellXfs returns to no section, so later sz or xf
                // elements are ignored.
                if (name == section)
                    section.clear();
                continue;
            }
            if (!styles.isStartElement())
                continue;
            // Each font is taken to carry one sz, so index n of fontSizes matches fontId n.
            if (name == QLatin1String("fonts") || name == QLatin1String("borders") || name == QLatin1String("cellXfs"))
                section = name;
            else if (section == QLatin1String("fonts") && name == QLatin1String("sz"))
                fontSizes << a.value(QLatin1String("val")).toDouble();
            else if (section == QLatin1String("borders") && name == QLatin1String("border"))
                sides = 0;
            else if (section == QLatin1String("borders")
                     && QStringList{"left", "right", "top", "bottom"}.contains(name))
                thinSide = a.value(QLatin1String("style")) == QLatin1String("thin");
            else if (section == QLatin1String("borders") && name == QLatin1String("color") && thinSide
                     && a.value(QLatin1String("rgb")) == QLatin1String("FF000000"))
                ++sides;
            else if (section == QLatin1String("cellXfs") && name == QLatin1String("xf"))
                xfs << Xf{a.value(QLatin1String("fontId")).toInt(), a.value(QLatin1String("borderId")).toInt(),
                          QString(), QString(), false};
            else if (section == QLatin1String("cellXfs") && name == QLatin1String("alignment")) {
                // An alignment element is a child of the xf just appended, so last() is the entry
                // it belongs to.
                xfs.last().horizontal = a.value(QLatin1String("horizontal")).toString();
                xfs.last().vertical = a.value(QLatin1String("vertical")).toString();
                xfs.last().wrap = a.value(QLatin1String("wrapText")) == QLatin1String("1");
            }
        }
        // formats[i] is the Style for s="i". value() turns an out-of-range font or border id into
        // 0 or false instead of failing.
        QList<Style> formats;
        for (const Xf &xf : xfs)
            formats << Style{fontSizes.value(xf.font), xf.wrap, xf.horizontal, xf.vertical, boxes.value(xf.border)};

        QXmlStreamReader sheet(zipEntry(path, QStringLiteral("xl/worksheets/sheet1.xml")));
        // Reference of the latest <c>, which the <v> that follows it fills in.
        QString cell;
        while (!sheet.atEnd()) {
            if (!sheet.readNextStartElement())
                continue;
            const QXmlStreamAttributes a = sheet.attributes();
            if (sheet.name() == QLatin1String("row")) {
                // The ht attribute is optional, so a row without it has no heights entry and
                // heights.value() gives 0.
                const int row = a.value(QLatin1String("r")).toInt();
                book.rows << row;
                if (a.hasAttribute(QLatin1String("ht")))
                    book.heights[row] = a.value(QLatin1String("ht")).toDouble();
            } else if (sheet.name() == QLatin1String("c")) {
                // A cell without an s attribute converts to 0 and so gets formats[0]. Its text
                // starts empty, so cells with no <v> still count as present.
                cell = a.value(QLatin1String("r")).toString();
                book.type[cell] = a.value(QLatin1String("t")).toString();
                book.style[cell] = formats.value(a.value(QLatin1String("s")).toInt());
                book.text[cell] = QString();
            } else if (sheet.name() == QLatin1String("v")) {
                const QString value = sheet.readElementText();
                // Type "s" means the value is a shared-string index. Any other value is kept as
                // its raw text.
                book.text[cell] = book.type.value(cell) == QLatin1String("s") ? strings.value(value.toInt()) : value;
            } else if (sheet.name() == QLatin1String("mergeCell")) {
                book.merges << a.value(QLatin1String("ref")).toString();
            }
        }
        return book;
    }
};

// Sheet mode sets the sheet count to 2, otherwise to 1; the answer sheet type is always 1. The
// workbook test expects a ninth, "纸张", column in sheet mode.
void setSheetMode(bool sheet)
{
    GlobalData::g_iSheetCount = sheet ? 2 : 1;
    GlobalData::g_iAnswerSheetType = 1;
}

// One student, his one ScanInfo row and the exception row of `code`
// (0: none); exception rows carry their own image.
bool addRecord(DeskDb &db, const QString &sysid, int page, int state, int errorCode, int code = 0, int codeState = 1)
{
    // The id is built from sysid and page, and the name from the last two characters of sysid. For
    // example, "0123" on page 0 gives "stu-0123-0" and "学生23", which the workbook test reads back
    // in D3.
    DeskDb::Student student;
    student.stuId = QStringLiteral("stu-%1-%2").arg(sysid).arg(page);
    student.stuName = QStringLiteral("学生") + sysid.right(2);
    DataFixture::Page row;
    row.stusysid = sysid;
    row.stuId = student.stuId;
    row.page = page;
    row.state = state;
    row.errorCode = errorCode;
    // The result is true only if every insert succeeds. Because && short-circuits, a failed
    // earlier insert skips addScanInfoError.
    bool ok = db.addStudent(student) && db.addScanInfo(row);
    if (code != 0) {
        DataFixture::ErrorRow error;
        error.stusysid = sysid;
        error.page = page;
        error.errorCode = code;
        error.state = codeState;
        error.imagepath = QStringLiteral("e.png");
        ok = ok && db.addScanInfoError(error);
    }
    return ok;
}

// A single letter, so it is valid only for c from 0 to 25; column(7) is "H" and column(8) is "I".
QString column(int c)
{
    return QString(QChar('A' + c));
}

} // namespace

// init() runs before each test function and each data row, and cleanup() after each.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void workbook_data();
    void workbook();
    void progress_data();
    void progress();
    void defaultName_data();
    void defaultName();
    void cancelLeavesEverything();
    void suffix_data();
    void suffix();
    void failedWrite_data();
    void failedWrite();
    void oneExportAtATimeOnACopy();

private:
    // Queries the records of the mode and exports them to `answer`; waits
    // for the end when `wait`.
    void exportTo(JVMainWindows &w, const QString &answer, bool wait = true);
    static void query(JVMainWindows &w);

    // One temporary folder for the object's whole life, shared by every test that writes into it.
    QTemporaryDir m_dir;
    // Each value sent with showWaitForm, in order.
    QList<int> m_progress;
    // Each text sent with sing_ShowPopWindows; an export is over once it holds a notice.
    QStringList m_notices;
    // Each modal request the handler answered; save dialogs count here.
    QList<DeskModal::Request> m_requests;
    // Windows already connected, so a second exportTo on the same window does not connect twice
    // and record every value twice.
    QList<JVMainWindows *> m_watched;
};

// Resets the mode and all recorders so values from one row cannot leak into the next.
void MainWindowTest::init()
{
    setSheetMode(false);
    m_progress.clear();
    m_notices.clear();
    m_requests.clear();
    m_watched.clear();
}

void MainWindowTest::cleanup()
{
    // Removes the handler, whose lambda captures this, so later modals do not reach a finished
    // test's state.
    DeskModal::setHandler(nullptr);
}

void MainWindowTest::query(JVMainWindows &w)
{
    // Builds the table, then runs the search that fills m_ShowRecordList for the current mode.
    w.initRecordTable();
    w.OnExportSearch();
}

void MainWindowTest::exportTo(JVMainWindows &w, const QString &answer, bool wait)
{
    // Every modal request is recorded and answered with the same text; an empty answer stands for
    // a cancelled save dialog.
    DeskModal::setHandler([this, answer](const DeskModal::Request &request) {
        m_requests << request;
        return answer;
    });
    if (!m_watched.contains(&w)) {
        m_watched << &w;
        // Using w as the context ends both connections when the window is destroyed at the end of
        // its test.
        connect(&w, &JVMainWindows::showWaitForm, &w, [this](const QString &, bool, int value) { m_progress << value; });
        connect(&w, &JVMainWindows::sing_ShowPopWindows, &w, [this](int, const QString &text) { m_notices << text; });
    }
    w.OnExport();
    // Waits for the closing notice under QTRY's default timeout. Callers that expect no dialog
    // result or no end pass false.
    if (wait)
        QTRY_VERIFY(!m_notices.isEmpty());
}

void MainWindowTest::workbook_data()
{
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<int>("records");
    QTest::newRow("normal, four records") << false << 4;
    QTest::newRow("sheet, three records") << true << 3;
    QTest::newRow("no records") << false << 0;
}

void MainWindowTest::workbook()
{
    QFETCH(bool, sheet);
    QFETCH(int, records);
    DeskDb db;
    setSheetMode(sheet);
    QVERIFY(db.addExam(DeskDb::Exam()));
    if (sheet) {
        // Sheet-mode records are on page 1 with state 2 and error codes 4, 6 and 9. The second
        // one's exception row is in state 2, which shows as "已处理" below.
        QVERIFY(addRecord(db, "20260001", 1, 2, 4, 4));
        QVERIFY(addRecord(db, "20260002", 1, 2, 6, 6, 2));
        QVERIFY(addRecord(db, "20260003", 1, 2, 9, 9));
    } else if (records > 0) {
        // "0123" has no exception row and appears as "正常"/"不需要处理". The state-5 record is the only
        // one shown as "已上传".
        QVERIFY(addRecord(db, "0123", 0, 3, 0));
        QVERIFY(addRecord(db, "20260002", 0, 3, 9, 9));
        QVERIFY(addRecord(db, "20260003", 0, 3, 7, 7, 2));
        QVERIFY(addRecord(db, "20260004", 0, 5, 8, 8));
    }
    JVMainWindows w;
    query(w);
    QCOMPARE(w.m_ShowRecordList.size(), records);
    const QString path = m_dir.filePath(QStringLiteral("book.xlsx"));
    exportTo(w, path);
    QCOMPARE(m_notices, QStringList{QStringLiteral("导出成功!")});

    const Workbook book = Workbook::read(path);
    // Sheet mode adds one column, so the title merge is "A1:I1" rather than "A1:H1".
    const int columns = sheet ? 9 : 8;
    const QString last = column(columns - 1);
    QCOMPARE(book.merges, QStringList{QStringLiteral("A1:") + last + QStringLiteral("1")});
    QCOMPARE(book.text.value("A1"), QStringLiteral("学生信息"));
    const Workbook::Style title = book.style.value("A1");
    QCOMPARE(title.fontSize, 18.0);
    QVERIFY(title.wrap);
    QCOMPARE(title.horizontal, QStringLiteral("center"));
    QCOMPARE(title.vertical, QStringLiteral("center"));
    QCOMPARE(book.heights.value(1), 30.0);

    QStringList headings;
    for (int c = 0; c < columns; ++c)
        headings << book.text.value(column(c) + "2");
    QStringList expectedHeadings{"序号", "准考证号", "学校名称", "姓名", "班级", "错误类型", "答题卡状态", "上传状态"};
    if (sheet)
        expectedHeadings.insert(5, QStringLiteral("纸张"));
    QCOMPARE(headings, expectedHeadings);
    // Row 1 is the title, row 2 the headings, and the data fills rows 3 to records + 2; with no
    // records the last row is 2.
    QCOMPARE(book.rows.last(), records + 2);
    // The heading and data rows all have height 20 and a thin black box on every cell. Any
    // non-empty text, numbers included, must be a shared string.
    for (int row = 2; row <= records + 2; ++row) {
        QCOMPARE(book.heights.value(row), 20.0);
        for (int c = 0; c < columns; ++c) {
            const QString cell = column(c) + QString::number(row);
            QVERIFY2(book.style.contains(cell) && book.style.value(cell).thinBlackBox, qPrintable(cell));
            if (!book.text.value(cell).isEmpty())
                QVERIFY2(book.type.value(cell) == QLatin1String("s"), qPrintable(cell));
        }
    }
    // No cell is written to the right of the last column.
    QVERIFY(!book.style.contains(column(columns) + "2"));

    QList<QStringList> rows;
    // Only columns 0, 1 and 5 onward are collected, skipping school, name and class in C to E.
    // That gives five cells per row in normal mode and six in sheet mode; C3 to E3 are checked
    // separately below.
    for (int row = 3; row <= records + 2; ++row) {
        QStringList cells;
        for (int c = 0; c < columns; ++c) {
            if (c < 2 || c > 4)
                cells << book.text.value(column(c) + QString::number(row));
        }
        rows << cells;
    }
    if (sheet) {
        QCOMPARE(rows, (QList<QStringList>{{"1", "20260001", "全部", "缺考", "未处理", "未上传"},
                                           {"2", "20260002", "全部", "客观题填涂异常", "已处理", "未上传"},
                                           {"3", "20260003", "全部", "选做题填涂异常", "未处理", "未上传"}}));
    } else if (records > 0) {
        QCOMPARE(rows, (QList<QStringList>{{"1", "0123", "正常", "不需要处理", "未上传"},
                                           {"2", "20260002", "选做题填涂异常", "未处理", "未上传"},
                                           {"3", "20260003", "", "", "未上传"},
                                           {"4", "20260004", "", "", "已上传"}}));
        QCOMPARE(book.text.value("C3"), QStringLiteral("第一中学"));
        QCOMPARE(book.text.value("D3"), QStringLiteral("学生23"));
        QCOMPARE(book.text.value("E3"), QStringLiteral("一班"));
    }
}

void MainWindowTest::progress_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<QList<int>>("values");
    // With four records, 0 is followed by 1000*i/4 for i = 1 to 3 and then 1001. A single record
    // has nothing between 0 and 1001.
    QTest::newRow("four records") << 4 << QList<int>{50, 100, 200, 0, 250, 500, 750, 1001};
    QTest::newRow("one record") << 1 << QList<int>{50, 100, 200, 0, 1001};
}

void MainWindowTest::progress()
{
    QFETCH(int, records);
    QFETCH(QList<int>, values);
    DeskDb db;
    QVERIFY(db.addExam(DeskDb::Exam()));
    for (int i = 0; i < records; ++i)
        QVERIFY(addRecord(db, QStringLiteral("2026000%1").arg(i), 0, 3, 0));
    JVMainWindows w;
    query(w);
    exportTo(w, m_dir.filePath(QStringLiteral("progress.xlsx")));
    QCOMPARE(m_progress, values);
    QCOMPARE(m_notices, QStringList{QStringLiteral("导出成功!")});
    // The wait form is hidden again once the export has finished.
    QVERIFY(!w.m_pWaitForm->isVisible());
}

void MainWindowTest::defaultName_data()
{
    QTest::addColumn<QString>("exam");
    QTest::addColumn<QString>("name");
    // Without an exam the name carries only the fixed suffix. A 20-character exam name keeps its
    // first 18 characters plus "..." before the subject.
    QTest::newRow("before an exam") << "" << "扫描异常明细表";
    QTest::newRow("short exam name") << "期中考试" << "期中考试数学扫描异常明细表";
    QTest::newRow("exam name of 20 characters")
        << "一二三四五六七八九十一二三四五六七八九十" << "一二三四五六七八九十一二三四五六七八...数学扫描异常明细表";
}

void MainWindowTest::defaultName()
{
    QFETCH(QString, exam);
    QFETCH(QString, name);
    DeskDb db;
    JVMainWindows w;
    if (!exam.isEmpty())
        w.OnShowExamInfo(exam, QStringLiteral("数学"));
    // The empty answer cancels, and nothing is awaited because no notice follows.
    exportTo(w, QString(), false);
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(m_requests.at(0).kind, DeskModal::Request::SaveFile);
    QCOMPARE(m_requests.at(0).caption, QStringLiteral("保存"));
    // The default file name reaches the save dialog through its dir field.
    QCOMPARE(m_requests.at(0).dir, name);
    QCOMPARE(m_requests.at(0).filter, QStringLiteral("Excel 文件(*.xlsx)"));
}

void MainWindowTest::cancelLeavesEverything()
{
    DeskDb db;
    QVERIFY(db.addExam(DeskDb::Exam()));
    QVERIFY(addRecord(db, "20260001", 0, 3, 0));
    JVMainWindows w;
    query(w);
    // An empty answer must start no thread, send no progress, show no wait form and leave the
    // button usable.
    exportTo(w, QString(), false);
    QCOMPARE(m_requests.size(), 1);
    QVERIFY(!w.m_pWaitForm->isVisible());
    QVERIFY(!w.m_pExportThread);
    QVERIFY(m_progress.isEmpty());
    QVERIFY(w.ui->Btn_export->isEnabled());
}

void MainWindowTest::suffix_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // A missing suffix gets .xlsx, .xls is replaced, and any other suffix is kept with .xlsx
    // appended.
    QTest::newRow("none") << "x" << "x.xlsx";
    QTest::newRow("xls") << "x.xls" << "x.xlsx";
    QTest::newRow("xlsx") << "x.xlsx" << "x.xlsx";
    QTest::newRow("another") << "x.csv" << "x.csv.xlsx";
}

void MainWindowTest::suffix()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QCOMPARE(SheetExportWriter::xlsxPath(typed), written);
    DeskDb db;
    QTemporaryDir dir;
    JVMainWindows w;
    query(w);
    exportTo(w, dir.filePath(typed));
    // Even with no exam or records, the fresh folder ends up with exactly the one corrected file
    // name. Its content-types entry shows that it is a readable zip package.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{written});
    QCOMPARE(zipEntry(dir.filePath(written), QStringLiteral("[Content_Types].xml")).isEmpty(), false);
}

void MainWindowTest::failedWrite_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("missing folder") << "missing";
    // The effective user id 0 ignores directory permission bits, so the read-only row is only
    // added for other users.
    if (geteuid() != 0)
        QTest::newRow("read-only folder") << "readonly";
}

// A file that could not be written is reported as such, never as success.
void MainWindowTest::failedWrite()
{
    QFETCH(QString, folder);
    DeskDb db;
    QVERIFY(db.addExam(DeskDb::Exam()));
    QVERIFY(addRecord(db, "20260001", 0, 3, 0));
    QTemporaryDir dir;
    if (folder == QLatin1String("readonly")) {
        QVERIFY(QDir(dir.path()).mkdir(folder));
        // Owner read and execute only, so creating x.xlsx inside fails.
        QVERIFY(QFile::setPermissions(dir.filePath(folder), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }
    JVMainWindows w;
    query(w);
    exportTo(w, dir.filePath(folder + QStringLiteral("/x.xlsx")));
    QCOMPARE(m_notices.size(), 1);
    QVERIFY2(m_notices.at(0).startsWith(QStringLiteral("导出失败，")), qPrintable(m_notices.at(0)));
    // "导出失败，" is five characters, so this requires some reason text after it.
    QVERIFY(m_notices.at(0).size() > 5);
    // A failed write still ends the progress with 1001.
    QCOMPARE(m_progress.last(), 1001);
    QVERIFY(!QFileInfo::exists(dir.filePath(folder + QStringLiteral("/x.xlsx"))));
    // Restores write permission so QTemporaryDir can remove the folder; for "missing" there is no
    // folder to change.
    QFile::setPermissions(dir.filePath(folder), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A second export while the first still writes asks nothing and starts
// nothing; a records query meanwhile leaves the written rows alone.
void MainWindowTest::oneExportAtATimeOnACopy()
{
    DeskDb db;
    QVERIFY(db.addExam(DeskDb::Exam()));
    // The 5000 inserts run inside one begin/commit pair.
    QVERIFY(DataFixture::run(QStringLiteral("begin")));
    for (int i = 0; i < 5000; ++i)
        QVERIFY(addRecord(db, QStringLiteral("2026%1").arg(i, 4, 10, QLatin1Char('0')), 0, 3, 0));
    QVERIFY(DataFixture::run(QStringLiteral("commit")));
    JVMainWindows w;
    query(w);
    const QString path = m_dir.filePath(QStringLiteral("big.xlsx"));
    exportTo(w, path, false);
    // Kept so the second export can be shown to leave the running thread in place.
    ExportThread *thread = w.m_pExportThread;
    QVERIFY(thread);
    QVERIFY(!w.ui->Btn_export->isEnabled());
    // While the first export runs, this call must raise no dialog, so m_requests still holds only
    // the first request.
    exportTo(w, m_dir.filePath(QStringLiteral("second.xlsx")), false);
    QCOMPARE(m_requests.size(), 1);
    QCOMPARE(w.m_pExportThread, thread);
    QVERIFY(!w.ui->Btn_export->isEnabled());

    // Emptying ScanInfo and searching again empties the window's list. The finished file must
    // still hold all 5000 rows, so the export writes from its own copy.
    QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfo")));
    w.OnExportSearch();
    QVERIFY(w.m_ShowRecordList.isEmpty());

    // The button comes back only at the end of the export, which can take up to 30 s here.
    QTRY_VERIFY_WITH_TIMEOUT(w.ui->Btn_export->isEnabled(), 30000);
    QCOMPARE(m_notices, QStringList{QStringLiteral("导出成功!")});
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("second.xlsx"))));
    const Workbook book = Workbook::read(path);
    QCOMPARE(book.rows.last(), 5002);
    QCOMPARE(book.text.value("A5002"), QStringLiteral("5000"));
    QCOMPARE(book.text.value("B5002"), QStringLiteral("20264999"));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_sheetexport.moc"
