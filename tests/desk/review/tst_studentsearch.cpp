/*
 * Tests the student search in the main window's correction panels. Typing into the number or name
 * input shows one hit in four value labels with their captions, opens the JVSelectPopForm for
 * several hits, and shows an empty box with hidden captions for none. kPupils is written by
 * addPupils into DeskDb and into ScanInfo placeholders. `setMode` sets the global sheet count and
 * answer-sheet type before a window is built. `box` maps each mode to its inputs and labels, and
 * `shown` reduces a box to its values plus whether every caption is visible.
 */
#include "DeskTest.h"
#include "FormWidgets.h"
#include "JVMainWindows.h"
#include "JVSelectPopForm.h"
#include "ReviewFixture.h"
#include "ui_MainWindows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace ReviewFixture;

namespace {

// One seeded student. `number` is written as the Stusysid, and with a "stu-" prefix it becomes the
// student id.
struct Pupil
{
    const char *number;
    const char *name;
    const char *className;
    const char *schoolName;
    const char *schoolId;
};

// Three names hold "张三"; 李四's school name is not the first's; his
// namesake studies at another school of the exam, whose rows a correction
// cannot write, so no search offers him; 王五's number starts with zeros.
const Pupil kPupils[] = {
    {"20260001", "张三", "一班", "第一中学", "SC1"},   {"20260002", "张三丰", "二班", "第一中学", "SC1"},
    {"20260003", "小张三", "三班", "第一中学", "SC1"}, {"20260004", "李四", "五班", "第二中学", "SC1"},
    {"00123", "王五", "一班", "第一中学", "SC1"},      {"20260009", "李四", "六班", "第三中学", "SC2"},
};

bool addPupils(DeskDb &db, int sheets)
{
    for (const Pupil &p : kPupils) {
        DeskDb::Student student;
        student.stuId = QStringLiteral("stu-") + QLatin1String(p.number);
        student.stuName = QString::fromUtf8(p.name);
        student.className = QString::fromUtf8(p.className);
        student.stuSchoolName = QString::fromUtf8(p.schoolName);
        student.schoolId = QLatin1String(p.schoolId);
        // Stops at the first failed write so the caller's QVERIFY fails.
        if (!db.addStudent(student))
            return false;
        // With more than one sheet, pages run from 1 up to `sheets`, so 2 sheets give pages 1 and
        // 2. Otherwise the only page is 0.
        for (int sheet = sheets > 1 ? 1 : 0; sheet <= (sheets > 1 ? sheets : 0); ++sheet) {
            // Each placeholder carries the pupil's schoolId, which is how 20260009 ends up at
            // school SC2.
            if (!DataFixture::run(QStringLiteral("insert into ScanInfo (Stuid, Stusysid, Examid, SubJectid, Schoolid, "
                                                 "State, errorCode, Page) values (?,?,?,?,?,-1,-1,?)"),
                                  {student.stuId, QLatin1String(p.number), DataFixture::kExam, DataFixture::kSubject,
                                   student.schoolId, sheet}))
                return false;
        }
    }
    return true;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void oneNameHitFillsTheBox();
    void severalHitsOpenThePickForm_data();
    void severalHitsOpenThePickForm();
    void numberDigitByDigit();
    void numberAndName_data();
    void numberAndName();
    void handModeEmptiesTheNumber();
    void sheetModeListsAStudentOnce();
    void quotesAreOnlyText_data();
    void quotesAreOnlyText();

private:
    // One mode's search panel. Values are ordered number, name, the label named classname, then
    // the one named school, which is the order `shown` returns.
    struct Box
    {
        QLineEdit *number;
        QLineEdit *name;
        QList<QLabel *> values;
        QList<QLabel *> captions;
    };
    static Box box(JVMainWindows &w, Mode mode);
    // The four values and whether the captions show.
    static QStringList shown(const Box &b);
    // Sheet mode means two sheets and hand mode answer-sheet type 4. The tests call it before
    // building the window.
    static void setMode(Mode mode);
};

void MainWindowTest::setMode(Mode mode)
{
    // Both globals are always set, so a mode chosen in an earlier test does not leak into the
    // next.
    GlobalData::g_iSheetCount = mode == Mode::Sheet ? 2 : 1;
    GlobalData::g_iAnswerSheetType = mode == Mode::Hand ? 4 : 1;
}

MainWindowTest::Box MainWindowTest::box(JVMainWindows &w, Mode mode)
{
    Ui::MainWindows *ui = w.ui;
    switch (mode) {
    case Mode::Sheet:
        // Caption order does not matter, because `shown` only checks that all of them are visible.
        return {ui->lineEdit_9,
                ui->lineEdit_8,
                {ui->label_stusysid_7, ui->label_stuname_7, ui->label_classname_7, ui->label_school_8},
                {ui->label_stusysid_8, ui->label_stuname_8, ui->label_school_7, ui->label_classname_8}};
    case Mode::Hand:
        return {ui->editStuNo,
                ui->editStuName,
                {ui->label_stusysid_3, ui->label_stuname_3, ui->label_classname_3, ui->label_school_4},
                {ui->label_stusysid_4, ui->label_stuname_4, ui->label_school_3, ui->label_classname_4}};
    case Mode::Normal:
        break;
    }
    // Normal mode breaks out of the switch to reach this return, so every path returns a box.
    return {ui->lineEdit_2,
            ui->lineEdit_3,
            {ui->label_stusysid, ui->label_stuname, ui->label_classname, ui->label_school},
            {ui->label_stusysid_2, ui->label_stuname_2, ui->label_school_2, ui->label_classname_2}};
}

QStringList MainWindowTest::shown(const Box &b)
{
    QStringList out;
    for (QLabel *value : b.values)
        out << value->text();
    // A single hidden caption makes the result "no captions".
    bool captions = true;
    for (QLabel *caption : b.captions)
        captions = captions && !caption->isHidden();
    out << (captions ? QStringLiteral("captions") : QStringLiteral("no captions"));
    return out;
}

// The school goes under "学校：" (label_classname), the class under "班级："
// (label_school); the namesake at another school is not offered.
void MainWindowTest::oneNameHitFillsTheBox()
{
    DeskDb db;
    QVERIFY(addPupils(db, 1));
    JVMainWindows w;
    const Box b = box(w, Mode::Normal);
    b.name->setText(QStringLiteral("李四"));
    QCOMPARE(shown(b), QStringList({"20260004", "李四", "第二中学", "五班", "captions"}));
    // A single hit fills the box directly and never opens the pick form.
    QVERIFY(!w.m_pSelectPopForm->isVisible());
    QCOMPARE(w.ui->label_school_2->text(), QStringLiteral("学校："));
    QCOMPARE(w.ui->label_classname_2->text(), QStringLiteral("班级："));
}

void MainWindowTest::severalHitsOpenThePickForm_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("normal") << int(Mode::Normal);
    QTest::newRow("hand") << int(Mode::Hand);
}

// The form over the window's centre with the three hits, the box empty and
// the focus back in the name input; OK on row 2 takes the second hit into
// both boxes and the hand-mode inputs without a new search.
void MainWindowTest::severalHitsOpenThePickForm()
{
    QFETCH(int, mode);
    DeskDb db;
    setMode(Mode(mode));
    QVERIFY(addPupils(db, 1));
    JVMainWindows w;
    // A fixed geometry makes the centring check below deterministic.
    w.setGeometry(100, 80, 1080, 640);
    const Box b = box(w, Mode(mode));
    // The mode's review tab with its panel enabled, as an item shows it.
    QWidget *panel = b.name->parentWidget()->parentWidget();
    w.ui->tabWidget->setCurrentWidget(panel->parentWidget());
    panel->setEnabled(true);
    w.show();
    b.name->setText(QStringLiteral("张三"));

    JVSelectPopForm *form = w.m_pSelectPopForm;
    QVERIFY(form->isVisible());
    // The form's top left is the window's origin plus half the spare space. With width 1080 and a
    // form 400 wide, x is w.x() + 340.
    QCOMPARE(form->geometry().topLeft(),
             QPoint(w.x() + (w.width() - form->width()) / 2, w.y() + (w.height() - form->height()) / 2));
    auto *table = FormWidgets::child<QTableWidget>(form, "tableWidget");
    QVERIFY(table);
    // Three rows: every pupil whose name contains the typed text at school SC1.
    QCOMPARE(table->rowCount(), 3);
    // While the operator chooses, the box stays empty with its captions hidden.
    QCOMPARE(shown(b), QStringList({"", "", "", "", "no captions"}));
    QCOMPARE(w.focusWidget(), b.name);

    // Column 1 holds the number and column 3 the name. Both are read back after OK to check the
    // box.
    const QString second = table->item(1, 1)->text();
    table->setCurrentCell(1, 1);
    FormWidgets::child<QPushButton>(form, "Btn_OK")->click();
    QCoreApplication::processEvents();
    QVERIFY(!form->isVisible());
    const QString secondName = table->item(1, 3)->text();
    // A pick fills the normal and hand boxes alike, whichever mode searched.
    for (Mode filled : {Mode::Normal, Mode::Hand}) {
        const QStringList values = shown(box(w, filled));
        QCOMPARE(values.mid(0, 2), QStringList({second, secondName}));
        QCOMPARE(values.last(), QStringLiteral("captions"));
    }
    QCOMPARE(w.ui->editStuNo->text(), second);
    QCOMPARE(w.ui->editStuName->text(), secondName);
    // The hit list still holds all three, which shows the pick ran no new search.
    QCOMPARE(w.m_SearchStuList.size(), 3);
    if (Mode(mode) == Mode::Normal)
        QCOMPARE(w.ui->lineEdit_3->text(), QStringLiteral("张三"));
}

// Only the whole number shows its student, leading zeros kept; a number of
// another school shows nobody.
void MainWindowTest::numberDigitByDigit()
{
    DeskDb db;
    QVERIFY(addPupils(db, 1));
    JVMainWindows w;
    const Box b = box(w, Mode::Normal);
    const QStringList none = {"", "", "", "", "no captions"};
    // Only the exact "00123" shows 王五. "001234" and "123" show nobody, so the search neither
    // matches prefixes nor drops leading zeros.
    for (const char *typed : {"0", "00", "001", "0012", "00123", "001234", "123"}) {
        b.number->setText(QLatin1String(typed));
        QCOMPARE(shown(b), qstrcmp(typed, "00123") == 0
                               ? QStringList({"00123", "王五", "第一中学", "一班", "captions"})
                               : none);
    }
    // A full, exact number still finds nobody when the pupil belongs to school SC2.
    b.number->setText(QStringLiteral("20260009"));
    QCOMPARE(shown(b), none);
}

void MainWindowTest::numberAndName_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("found");
    // Each row keeps the number input set and varies the name. Only an exact match on both fills
    // the number label.
    QTest::newRow("both match") << "20260002" << "张三丰" << "20260002";
    QTest::newRow("name of another") << "20260002" << "张三" << "";
    QTest::newRow("one character off") << "20260002" << "张三风" << "";
    QTest::newRow("number of another") << "20260001" << "张三丰" << "";
}

// With a number typed, the name search asks for both exactly; an open pick
// form closes when nothing matches.
void MainWindowTest::numberAndName()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(QString, found);
    DeskDb db;
    QVERIFY(addPupils(db, 1));
    JVMainWindows w;
    w.show();
    const Box b = box(w, Mode::Normal);
    // One character matches several names, so the pick form is open before the combined search.
    b.name->setText(QStringLiteral("张"));
    QVERIFY(w.m_pSelectPopForm->isVisible());
    {
        // Blocked so that typing the number starts no number search of its own, and the name
        // search below runs with the number present.
        const QSignalBlocker blocker(b.number);
        b.number->setText(number);
    }
    b.name->setText(name);
    QCOMPARE(b.values.first()->text(), found);
    // Whether or not the combined search hits, the form opened earlier is closed.
    QVERIFY(!w.m_pSelectPopForm->isVisible());
}

// Typing a name empties the number without a number search; clearing the
// name leaves the box as it was.
void MainWindowTest::handModeEmptiesTheNumber()
{
    DeskDb db;
    setMode(Mode::Hand);
    QVERIFY(addPupils(db, 1));
    JVMainWindows w;
    const Box b = box(w, Mode::Hand);
    b.number->setText(QStringLiteral("20260001"));
    // The number search alone fills the box.
    QCOMPARE(b.values.first()->text(), QStringLiteral("20260001"));
    b.name->setText(QStringLiteral("李四"));
    // Typing a name clears the number input, and the box shows the name's hit, 20260004.
    QCOMPARE(b.number->text(), QString());
    QCOMPARE(b.values.first()->text(), QStringLiteral("20260004"));
    b.name->setText(QString());
    // An empty name searches nothing, so the last hit stays shown.
    QCOMPARE(shown(b), QStringList({"20260004", "李四", "第二中学", "五班", "captions"}));
}

void MainWindowTest::sheetModeListsAStudentOnce()
{
    DeskDb db;
    setMode(Mode::Sheet);
    // Two placeholder pages per pupil, pages 1 and 2.
    QVERIFY(addPupils(db, 2));
    JVMainWindows w;
    w.show();
    const Box b = box(w, Mode::Sheet);
    b.name->setText(QStringLiteral("李四"));
    QCOMPARE(shown(b), QStringList({"20260004", "李四", "第二中学", "五班", "captions"}));
    b.name->setText(QStringLiteral("张三"));
    // Three hits for three students, although each student has two rows.
    QCOMPARE(w.m_SearchStuList.size(), 3);
    b.number->setText(QStringLiteral("20260001"));
    QCOMPARE(b.values.first()->text(), QStringLiteral("20260001"));
}

void MainWindowTest::quotesAreOnlyText_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::newRow("quote in a name") << "" << "O'Brien";
    // Every row ends with no hit, whether or not a number is typed.
    QTest::newRow("text that would widen the query") << "20260002" << "x' OR '1'='1";
    QTest::newRow("same without number") << "" << "x' OR '1'='1";
}

// A typed quote finds what contains it (nothing here): no hit, the box
// empty with its captions hidden, and the next search works.
void MainWindowTest::quotesAreOnlyText()
{
    QFETCH(QString, number);
    QFETCH(QString, name);
    DeskDb db;
    QVERIFY(addPupils(db, 1));
    JVMainWindows w;
    const Box b = box(w, Mode::Normal);
    // A hit first, so the check below shows the box actually being emptied.
    b.name->setText(QStringLiteral("李四"));
    {
        const QSignalBlocker blocker(b.number);
        b.number->setText(number);
    }
    // The quote is matched as part of a name, and no seeded name contains one.
    b.name->setText(name);
    QCOMPARE(shown(b), QStringList({"", "", "", "", "no captions"}));
    QVERIFY(w.m_SearchStuList.isEmpty());
    QVERIFY(!w.m_pSelectPopForm->isVisible());
    // A normal search right after shows the window still searches correctly.
    b.number->setText(QStringLiteral("00123"));
    b.name->setText(QStringLiteral("王五"));
    QCOMPARE(b.values.first()->text(), QStringLiteral("00123"));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_studentsearch.moc"
