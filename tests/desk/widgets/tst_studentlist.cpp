/*
 * Exercises RWStudentList through its public calls and through its child widgets, which are found
 * by object name: the row view, the search field, the stacked pages and the search button. The
 * Fixture shows a list, records a copy of every itemClicked, and reads row order and visibility
 * from the view's model through StudentListModel::StudentRole. Tests load students with
 * setStudents, change them with updateStudent, removeStudent and putStudent, and search by
 * pressing Return or clicking the button. They then check row order, hidden rows, the page shown,
 * the row widgets' label text and how many reports arrived. Row widgets exist only for rows in
 * view, so label reads process events first.
 */
#include "DeskTest.h"
#include "RWStudentItem.h"
#include "RWStudentList.h"
#include "StudentListModel.h"
#include "StudentRowsView.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>

namespace {

// Every score label ends with this markup after the number, so an expected label is a number plus
// this suffix.
const QString kScoreUnit =
    QStringLiteral("<font style='font-size:10px;font-family:Microsoft YaHei;'>&nbsp;分&nbsp;</font>");

// Only id, name and score are set; the other fields keep their defaults.
StudentItemInfo student(const QString &sysId, const QString &name, double score)
{
    StudentItemInfo info;
    info.stuSysId = sysId;
    info.stuName = name;
    info.score = score;
    return info;
}

// Highest score first: 20261234, 20260123, 20250123, 1002, 10010.
QList<StudentItemInfo> fiveStudents()
{
    return {
        student(QStringLiteral("20260123"), QStringLiteral("张三"), 88),
        student(QStringLiteral("20250123"), QStringLiteral("李a1"), 76),
        student(QStringLiteral("20261234"), QStringLiteral("王a"), 92),
        student(QStringLiteral("10010"), QStringLiteral("赵六"), 60),
        student(QStringLiteral("1002"), QStringLiteral("钱七"), 70.5),
    };
}

// A shown list with its parts at hand and every itemClicked recorded as a copy.
struct Fixture
{
    RWStudentList list;
    StudentRowsView *rows = list.findChild<StudentRowsView *>(QStringLiteral("listWidget"));
    QLineEdit *edit = list.findChild<QLineEdit *>(QStringLiteral("editSearch"));
    QStackedWidget *pages = list.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    // itemClicked passes a non-const reference, so each report is copied as it arrives.
    QList<StudentItemInfo> clicked;

    Fixture()
    {
        // The list is the context object, so the connection ends with it.
        QObject::connect(&list, &RWStudentList::itemClicked, &list,
                         [this](StudentItemInfo &item) { clicked.append(item); });
        list.resize(240, 400);
        list.show();
    }
    void load(QList<StudentItemInfo> students = fiveStudents()) { list.setStudents(students); }
    StudentItemInfo student(int i) const
    {
        // The whole record sits in the model under StudentRole; the display role is empty, as
        // rowText shows.
        return rows->model()->index(i, 0).data(StudentListModel::StudentRole).value<StudentItemInfo>();
    }
    // The widget over row i, once the view has laid its rows out.
    RWStudentItem *row(int i) const
    {
        // Processing events first lets the view create widgets for the rows now in view; rowWidget
        // gives null for a row without one, as after scrolling away.
        QCoreApplication::processEvents();
        return rows->rowWidget(i);
    }
    // Returns the widget of the first row holding sysId, or null when no row matches or that row
    // has no widget.
    RWStudentItem *rowOf(const QString &sysId) const
    {
        for (int i = 0; i < rows->model()->rowCount(); ++i) {
            if (student(i).stuSysId == sysId)
                return row(i);
        }
        return nullptr;
    }
    QStringList order() const
    {
        QStringList ids;
        for (int i = 0; i < rows->model()->rowCount(); ++i)
            ids << student(i).stuSysId;
        return ids;
    }
    // Rows hidden by a search are left out; order() includes them.
    QStringList visible() const
    {
        QStringList ids;
        for (int i = 0; i < rows->model()->rowCount(); ++i) {
            if (!rows->isRowHidden(i))
                ids << student(i).stuSysId;
        }
        return ids;
    }
    void search(const QString &text)
    {
        edit->setText(text);
        // Return in the field runs the search, as the search button does.
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString label(int i, const char *name) const
    {
        // Reads a named QLabel inside row i's widget, so row i must have a widget.
        return row(i)->findChild<QLabel *>(QLatin1String(name))->text();
    }
    QString rowText(int i) const { return rows->model()->index(i, 0).data().toString(); }
    int currentRow() const { return rows->currentIndex().row(); }
    void setCurrentRow(int i) { rows->setCurrentIndex(rows->model()->index(i, 0)); }
};

// An empty id, an empty name and a zero score together stand for no student, as after a failed
// search.
bool isEmptyRecord(const StudentItemInfo &info)
{
    return info.stuSysId.isEmpty() && info.stuName.isEmpty() && info.score == 0;
}

} // namespace

class TestStudentList : public QObject
{
    Q_OBJECT
private slots:
    void rowsStandHighestScoreFirst();
    void emptyListHasNothingToSelect();
    void search_data();
    void search();
    void typingShowsEveryRowAgain();
    void updateMovesTheRow();
    void unknownNumbersChangeNothing();
    void duplicateNumbersReachTheLaterRow();
    void firstStudentWhileHiddenBySearch();
    void rowClickReportsItsRecord();
    void deleteClick_data();
    void deleteClick();
    void longListHasWidgetsForTheRowsInView();
    void putStudentPlacesByScore();
    void screenshots();
};

void TestStudentList::rowsStandHighestScoreFirst()
{
    Fixture f;
    QList<StudentItemInfo> students{student(QStringLiteral("a"), QStringLiteral("甲"), 90),
                                    student(QStringLiteral("b"), QStringLiteral("乙"), 75.5),
                                    student(QStringLiteral("c"), QStringLiteral("丙"), 100)};
    // setStudents returns the number loaded and sorts by score, highest first.
    QCOMPARE(f.list.setStudents(students), 3);
    QCOMPARE(f.order(), (QStringList{"c", "a", "b"}));
    // The caller's list is sorted too.
    QCOMPARE(students.first().stuSysId, QStringLiteral("c"));
    // Whole scores print without decimals, and 75.5 keeps its half.
    QCOMPARE(f.label(0, "labelScore"), QStringLiteral("100") + kScoreUnit);
    QCOMPARE(f.label(1, "labelScore"), QStringLiteral("90") + kScoreUnit);
    QCOMPARE(f.label(2, "labelScore"), QStringLiteral("75.5") + kScoreUnit);
    QCOMPARE(f.label(0, "labelStuNo"), QStringLiteral("c"));
    QCOMPARE(f.label(0, "labelName"), QStringLiteral("丙"));
    // Rows carry no text of their own; the row widget shows everything.
    QCOMPARE(f.rowText(0), QString());
    QCOMPARE(f.list.count(), 3);
    // Loading reports no click.
    QVERIFY(f.clicked.isEmpty());
}

void TestStudentList::emptyListHasNothingToSelect()
{
    Fixture f;
    f.load();
    QList<StudentItemInfo> none;
    // An empty load replaces the five students and returns 0.
    QCOMPARE(f.list.setStudents(none), 0);
    QCOMPARE(f.list.count(), 0);
    // With no rows, selectFirstStudent returns an empty record.
    QVERIFY(isEmptyRecord(f.list.selectFirstStudent()));
    // clearSearch on an empty field reports nothing.
    f.list.clearSearch();
    // A search on an empty list reports one empty record, and clearing the field afterwards adds
    // no report.
    f.search(QStringLiteral("1"));
    f.edit->clear();
    QCOMPARE(f.clicked.size(), 1); // the search's empty answer only
    QVERIFY(isEmptyRecord(f.clicked.first()));
}

void TestStudentList::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("byButton");
    QTest::addColumn<QStringList>("visible"); // in row order
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("reported");

    // Text starting with a digit matches admission numbers anywhere inside them: 0123 lies inside
    // both 20260123 and 20250123.
    QTest::newRow("number inside admission numbers") << "0123" << false << QStringList{"20260123", "20250123"} << 0
                                                     << "20260123";
    // Text starting with a letter matches names, and only one name contains a1.
    QTest::newRow("letter first searches names") << "a1" << true << QStringList{"20250123"} << 0 << "20250123";
    // With no match, page 1, the not-found page, is shown and the report is an empty record.
    QTest::newRow("names match case-sensitively") << "A" << false << QStringList{} << 1 << "";
    QTest::newRow("several names: last number reported") << "a" << false << QStringList{"20261234", "20250123"} << 0
                                                         << "20261234";
    // 100 lies inside 1002 and 10010 and inside no eight-digit number.
    QTest::newRow("numbers in ordinal order") << "100" << true << QStringList{"1002", "10010"} << 0 << "1002";
    QTest::newRow("no match") << "9999" << false << QStringList{} << 1 << "";
}

void TestStudentList::search()
{
    QFETCH(QString, text);
    QFETCH(bool, byButton);
    Fixture f;
    f.load();
    f.edit->setText(text);
    if (byButton)
        f.list.findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly)->click();
    else
        QTest::keyClick(f.edit, Qt::Key_Return);

    QTEST(f.visible(), "visible");
    QTEST(f.pages->currentIndex(), "page");
    // Every search reports exactly once, matched or not.
    QCOMPARE(f.clicked.size(), 1);
    QTEST(f.clicked.first().stuSysId, "reported");
    if (f.clicked.first().stuSysId.isEmpty())
        QVERIFY(isEmptyRecord(f.clicked.first()));
    // A search hides rows but never removes them.
    QCOMPARE(f.list.count(), 5);
}

void TestStudentList::typingShowsEveryRowAgain()
{
    Fixture f;
    f.list.show();
    f.load();
    const QStringList all = f.order();

    // 9999 matches nothing, so page 1 shows with its two labels.
    f.search(QStringLiteral("9999"));
    QCOMPARE(f.pages->currentIndex(), 1);
    QCOMPARE(f.pages->currentWidget()->findChild<QLabel *>(QStringLiteral("labelSearchTitle"))->text(),
             QStringLiteral("未查询到指定学生，请检查:"));
    QCOMPARE(f.pages->currentWidget()->findChild<QLabel *>(QStringLiteral("labelSearchContent"))->text(),
             QStringLiteral("1. 该学生是否已扫描\n\n2. 该学生是否存在未处理的异常"));
    QVERIFY(DeskTest::screenshot(&f.list, QStringLiteral("widgets"), QStringLiteral("studentlist_notfound.png")));

    // Typing does not filter: the rows come back behind the not-found page.
    QTest::keyClicks(f.edit, QStringLiteral("1"));
    QCOMPARE(f.visible(), all);
    QCOMPARE(f.pages->currentIndex(), 1);
    // Typing reports nothing; the only report is the one from the search.
    QCOMPARE(f.clicked.size(), 1);

    // The operator empties the field: first row, page 0, one report.
    f.setCurrentRow(3);
    f.edit->selectAll();
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    QCOMPARE(f.pages->currentIndex(), 0);
    QCOMPARE(f.visible(), all);
    QCOMPARE(f.currentRow(), 0);
    QCOMPARE(f.clicked.size(), 2);
    QCOMPARE(f.clicked.last().stuSysId, all.first());

    // This search adds the third report and clearSearch the fourth, again for the first row.
    f.search(QStringLiteral("0123"));
    f.setCurrentRow(2);
    f.list.clearSearch();
    QCOMPARE(f.clicked.size(), 4);
    QCOMPARE(f.clicked.last().stuSysId, all.first());
    QCOMPARE(f.currentRow(), 0);
    QCOMPARE(f.visible(), all);

    // Clearing an empty field says nothing.
    f.list.clearSearch();
    QCOMPARE(f.clicked.size(), 4);
}

void TestStudentList::updateMovesTheRow()
{
    Fixture f;
    f.load();
    StudentItemInfo raised = student(QStringLiteral("20250123"), QStringLiteral("李一"), 95);
    // 95 is the highest score, so the row moves to the top and shows the new name and score.
    f.list.updateStudent(raised);
    QCOMPARE(f.order(), (QStringList{"20250123", "20261234", "20260123", "1002", "10010"}));
    QCOMPARE(f.label(0, "labelScore"), QStringLiteral("95") + kScoreUnit);
    QCOMPARE(f.label(0, "labelName"), QStringLiteral("李一"));
    QCOMPARE(f.rowText(0), QString());

    // A row the search hid keeps hidden where it moves, and so do the others.
    f.search(QStringLiteral("0123"));
    // 10010 moves from last to first with 99 but stays hidden, since the search for 0123 hid it.
    f.list.updateStudent(student(QStringLiteral("10010"), QStringLiteral("赵六"), 99));
    QCOMPARE(f.order(), (QStringList{"10010", "20250123", "20261234", "20260123", "1002"}));
    QCOMPARE(f.visible(), (QStringList{"20250123", "20260123"}));
    // The search goes by the updated name.
    f.search(QStringLiteral("李一"));
    QCOMPARE(f.clicked.last().stuSysId, QStringLiteral("20250123"));
    // The report carries the updated score as well.
    QCOMPARE(f.clicked.last().score, 95.0);
}

void TestStudentList::unknownNumbersChangeNothing()
{
    Fixture f;
    f.load();
    const QStringList order = f.order();
    // The number is unknown, so the update and the removal leave the rows as they were; the name
    // is already in the list, yet only the number counts.
    StudentItemInfo stranger = student(QStringLiteral("30000000"), QStringLiteral("王a"), 100);
    f.list.updateStudent(stranger);
    f.list.removeStudent(stranger);
    QCOMPARE(f.order(), order);
    QCOMPARE(f.label(0, "labelScore"), QStringLiteral("92") + kScoreUnit);

    f.search(QStringLiteral("a1"));
    // Only the original row matches a1, so the stranger was never added.
    QCOMPARE(f.visible(), QStringList{"20250123"});
    QCOMPARE(f.clicked.last().stuSysId, QStringLiteral("20250123"));
}

void TestStudentList::duplicateNumbersReachTheLaterRow()
{
    Fixture f;
    // Two records share 20260001 and the count is still three, so duplicates are kept.
    f.load({student(QStringLiteral("20260001"), QStringLiteral("甲"), 90),
            student(QStringLiteral("20260001"), QStringLiteral("乙"), 50),
            student(QStringLiteral("20260002"), QStringLiteral("丙"), 70)});
    QCOMPARE(f.list.count(), 3);

    // The row added later (the lower score) is the one the number reaches.
    f.search(QStringLiteral("20260001"));
    QCOMPARE(f.clicked.last().stuName, QStringLiteral("乙"));
    // The update reaches the row the search reached and moves it to the top with 99; the other
    // 20260001 stays at 90.
    f.list.updateStudent(student(QStringLiteral("20260001"), QStringLiteral("乙"), 99));
    QCOMPARE(f.student(0).stuName, QStringLiteral("乙"));
    QCOMPARE(f.student(1).score, 90.0);

    // The first removal by number takes the updated row; the second finds nothing, so the count
    // stays at 2.
    f.list.removeStudent(student(QStringLiteral("20260001"), QString(), 0));
    QCOMPARE(f.list.count(), 2);
    QCOMPARE(f.student(0).stuName, QStringLiteral("甲"));
    f.list.removeStudent(student(QStringLiteral("20260001"), QString(), 0));
    QCOMPARE(f.list.count(), 2);
}

void TestStudentList::firstStudentWhileHiddenBySearch()
{
    Fixture f;
    f.load();
    f.search(QStringLiteral("a1"));
    // Row 0 is 20261234, whose name does not contain a1, so the search hid it.
    QVERIFY(f.rows->isRowHidden(0));
    const int reports = f.clicked.size();

    // selectFirstStudent still returns row 0 and makes it current without a report.
    const StudentItemInfo first = f.list.selectFirstStudent();
    QCOMPARE(first.stuSysId, QStringLiteral("20261234"));
    QCOMPARE(first.stuName, QStringLiteral("王a"));
    QCOMPARE(first.score, 92.0);
    QCOMPARE(f.currentRow(), 0);
    QCOMPARE(f.clicked.size(), reports);
}

void TestStudentList::rowClickReportsItsRecord()
{
    Fixture f;
    f.list.show();
    f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    // Row 2 holds the third-highest score, 76, which belongs to 20250123.
    QLabel *name = f.row(2)->findChild<QLabel *>(QStringLiteral("labelName"));
    // A click on a label inside the row widget counts as a click on the row.
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    QCOMPARE(f.clicked.size(), 1);
    QCOMPARE(f.clicked.first().stuSysId, QStringLiteral("20250123"));
    QCOMPARE(f.currentRow(), 2);
}

void TestStudentList::deleteClick_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<int>("countAfter");
    // receiver picks what the itemDeleted slot does inside the click: nothing, remove the row, or
    // load two other students.
    QTest::newRow("confirms later") << "keep" << 5;
    QTest::newRow("removes the row inside the click") << "remove" << 4;
    QTest::newRow("reloads the list inside the click") << "reload" << 2;
}

void TestStudentList::deleteClick()
{
    QFETCH(QString, receiver);
    Fixture f;
    f.list.show();
    f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    // The row reports what it shows now, after an update.
    f.list.updateStudent(student(QStringLiteral("20260123"), QStringLiteral("张三"), 81));
    // QPointer shows whether the row widget or its button is deleted during the click.
    QPointer<RWStudentItem> row = f.rowOf(QStringLiteral("20260123"));
    QPointer<QPushButton> button = row->findChild<QPushButton *>(QStringLiteral("btnDelete"));

    QList<StudentItemInfo> deleted;
    // Each call records the item twice, before and after its own action, so the second copy shows
    // what the reference holds once the row or the whole list is gone.
    connect(&f.list, &RWStudentList::itemDeleted, this, [&](StudentItemInfo &item) {
        deleted.append(item);
        if (receiver == QLatin1String("remove")) {
            f.list.removeStudent(item);
        } else if (receiver == QLatin1String("reload")) {
            QList<StudentItemInfo> next{student(QStringLiteral("1"), QStringLiteral("甲"), 1),
                                        student(QStringLiteral("2"), QStringLiteral("乙"), 2)};
            f.list.setStudents(next);
        }
        // What the signal carries outlives the row's removal.
        deleted.append(item);
    });

    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // One itemDeleted per click, hence two copies.
    QCOMPARE(deleted.size(), 2);
    for (const StudentItemInfo &item : qAsConst(deleted)) {
        QCOMPARE(item.stuSysId, QStringLiteral("20260123"));
        // 81 is the updated score, not the 88 loaded.
        QCOMPARE(item.score, 81.0);
    }
    QTEST(f.list.count(), "countAfter");
    if (receiver == QLatin1String("keep")) {
        // With no removal the row keeps the same widget.
        QCOMPARE(f.rowOf(QStringLiteral("20260123")), row.data());
        return;
    }
    QVERIFY(!f.order().contains(QStringLiteral("20260123")));
    // The row widget whose click asked for the removal outlives that click
    // and never shows the removed record again.
    QVERIFY(row);
    QVERIFY(button);
    QCoreApplication::processEvents();
    // The widget is either hidden or shows another record.
    QVERIFY(!row->isVisible() || row->student().stuSysId != QStringLiteral("20260123"));
    f.search(QStringLiteral("20260123"));
    // A search for the removed number reports an empty record.
    QVERIFY(isEmptyRecord(f.clicked.last()));
}

// Ten thousand rows cost the widgets of one screen; scrolling and a search
// hand those widgets the records of the rows they then cover.
void TestStudentList::longListHasWidgetsForTheRowsInView()
{
    Fixture f;
    QList<StudentItemInfo> many;
    for (int i = 0; i < 10000; ++i)
        many << student(QStringLiteral("3%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("生%1").arg(i), i % 500);
    f.load(many);
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    QCOMPARE(f.list.count(), 10000);
    QCOMPARE(f.label(0, "labelStuNo"), QStringLiteral("300499"));
    const int widgets = f.list.findChildren<RWStudentItem *>().size();
    // Sixteen widgets is the bound allowed for one 400-pixel screen.
    QVERIFY2(widgets > 0 && widgets <= 16, qPrintable(QString::number(widgets)));

    f.rows->verticalScrollBar()->setValue(f.rows->verticalScrollBar()->maximum());
    QVERIFY(f.row(9999));
    QCOMPARE(f.label(9999, "labelStuNo"), QStringLiteral("309500"));
    // Scrolled to the end, row 9999 has a widget and row 0 has none.
    QVERIFY(!f.row(0));

    // Text starting with a non-digit searches names; only one name matches, since no index reaches
    // 12340.
    f.search(QStringLiteral("生1234"));
    QCOMPARE(f.visible(), QStringList{QStringLiteral("301234")});
    const int at = f.order().indexOf(QStringLiteral("301234"));
    QCOMPARE(f.label(at, "labelName"), QStringLiteral("生1234"));
    // The search creates no widgets, and exactly one of the existing ones is visible.
    QCOMPARE(f.list.findChildren<RWStudentItem *>().size(), widgets);
    int shown = 0;
    for (RWStudentItem *row : f.list.findChildren<RWStudentItem *>())
        shown += row->isVisible() ? 1 : 0;
    QCOMPARE(shown, 1);
}

// A student put into the list lands where a full load would place it:
// higher score first, equal scores by admission number; a known number
// updates its row.
void TestStudentList::putStudentPlacesByScore()
{
    Fixture f;
    f.load({student(QStringLiteral("20260003"), QStringLiteral("丙"), 80),
            student(QStringLiteral("20260001"), QStringLiteral("甲"), 80),
            student(QStringLiteral("20260005"), QStringLiteral("戊"), 60)});
    // Equal scores in a load keep their given order: 20260003 stays before 20260001.
    QCOMPARE(f.order(), (QStringList{"20260003", "20260001", "20260005"}));
    // 70 goes between the 80s and the 60 and 90 goes to the top, while the known 20260005 is
    // updated to 80 and moves up behind the other two 80s.
    f.list.putStudent(student(QStringLiteral("20260004"), QStringLiteral("丁"), 70));
    f.list.putStudent(student(QStringLiteral("20260009"), QStringLiteral("壬"), 90));
    f.list.putStudent(student(QStringLiteral("20260005"), QStringLiteral("戊"), 80));
    QCOMPARE(f.order(), (QStringList{"20260009", "20260003", "20260001", "20260005", "20260004"}));
    QCOMPARE(f.list.count(), 5);
    QCOMPARE(f.label(3, "labelScore"), QStringLiteral("80") + kScoreUnit);
    // A student that was put is found by number like a loaded one.
    f.search(QStringLiteral("20260004"));
    QCOMPARE(f.clicked.last().stuName, QStringLiteral("丁"));
}

void TestStudentList::screenshots()
{
    Fixture f;
    f.list.resize(240, 400);
    f.list.show();
    f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    // Row 1 is current so the screenshot shows a selected row.
    f.setCurrentRow(1);
    QPushButton *searchButton = f.list.findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    // The search button sits at (198, 12), 18 x 18, in the 240-pixel-wide list.
    QCOMPARE(searchButton->geometry(), QRect(198, 12, 18, 18));
    QVERIFY(DeskTest::screenshot(&f.list, QStringLiteral("widgets"), QStringLiteral("studentlist.png")));
}

DESK_TEST_MAIN(TestStudentList)
#include "tst_studentlist.moc"
