#include "DeskTest.h"
#include "RWStudentItem.h"
#include "RWStudentList.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>

namespace {

const QString kScoreUnit =
    QStringLiteral("<font style='font-size:10px;font-family:Microsoft YaHei;'>&nbsp;分&nbsp;</font>");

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

// A list with its parts at hand and every itemClicked recorded as a copy.
struct Fixture
{
    RWStudentList list;
    QListWidget *rows = list.findChild<QListWidget *>(QStringLiteral("listWidget"));
    QLineEdit *edit = list.findChild<QLineEdit *>(QStringLiteral("editSearch"));
    QStackedWidget *pages = list.findChild<QStackedWidget *>(QStringLiteral("stackedWidget"));
    QList<StudentItemInfo> clicked;

    Fixture()
    {
        QObject::connect(&list, &RWStudentList::itemClicked, &list,
                         [this](StudentItemInfo &item) { clicked.append(item); });
    }
    void load(QList<StudentItemInfo> students = fiveStudents()) { list.setStudents(students); }
    RWStudentItem *row(int i) const { return qobject_cast<RWStudentItem *>(rows->itemWidget(rows->item(i))); }
    RWStudentItem *rowOf(const QString &sysId) const
    {
        for (int i = 0; i < rows->count(); ++i) {
            if (row(i)->student().stuSysId == sysId)
                return row(i);
        }
        return nullptr;
    }
    QStringList order() const
    {
        QStringList ids;
        for (int i = 0; i < rows->count(); ++i)
            ids << row(i)->student().stuSysId;
        return ids;
    }
    QStringList visible() const
    {
        QStringList ids;
        for (int i = 0; i < rows->count(); ++i) {
            if (!rows->item(i)->isHidden())
                ids << row(i)->student().stuSysId;
        }
        return ids;
    }
    void search(const QString &text)
    {
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString label(int i, const char *name) const
    {
        return row(i)->findChild<QLabel *>(QLatin1String(name))->text();
    }
};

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
    void screenshots();
};

void TestStudentList::rowsStandHighestScoreFirst()
{
    Fixture f;
    QList<StudentItemInfo> students{student(QStringLiteral("a"), QStringLiteral("甲"), 90),
                                    student(QStringLiteral("b"), QStringLiteral("乙"), 75.5),
                                    student(QStringLiteral("c"), QStringLiteral("丙"), 100)};
    QCOMPARE(f.list.setStudents(students), 3);
    QCOMPARE(f.order(), (QStringList{"c", "a", "b"}));
    // The caller's list is sorted too.
    QCOMPARE(students.first().stuSysId, QStringLiteral("c"));
    QCOMPARE(f.label(0, "labelScore"), QStringLiteral("100") + kScoreUnit);
    QCOMPARE(f.label(1, "labelScore"), QStringLiteral("90") + kScoreUnit);
    QCOMPARE(f.label(2, "labelScore"), QStringLiteral("75.5") + kScoreUnit);
    QCOMPARE(f.label(0, "labelStuNo"), QStringLiteral("c"));
    QCOMPARE(f.label(0, "labelName"), QStringLiteral("丙"));
    // Rows carry no text of their own; the row widget shows everything.
    QCOMPARE(f.rows->item(0)->text(), QString());
    QCOMPARE(f.list.count(), 3);
    QVERIFY(f.clicked.isEmpty());
}

void TestStudentList::emptyListHasNothingToSelect()
{
    Fixture f;
    f.load();
    QList<StudentItemInfo> none;
    QCOMPARE(f.list.setStudents(none), 0);
    QCOMPARE(f.list.count(), 0);
    QVERIFY(isEmptyRecord(f.list.selectFirstStudent()));
    f.list.clearSearch();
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

    QTest::newRow("number inside admission numbers") << "0123" << false << QStringList{"20260123", "20250123"} << 0
                                                     << "20260123";
    QTest::newRow("letter first searches names") << "a1" << true << QStringList{"20250123"} << 0 << "20250123";
    QTest::newRow("names match case-sensitively") << "A" << false << QStringList{} << 1 << "";
    QTest::newRow("several names: last number reported") << "a" << false << QStringList{"20261234", "20250123"} << 0
                                                         << "20261234";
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
    QCOMPARE(f.clicked.size(), 1);
    QTEST(f.clicked.first().stuSysId, "reported");
    if (f.clicked.first().stuSysId.isEmpty())
        QVERIFY(isEmptyRecord(f.clicked.first()));
    QCOMPARE(f.list.count(), 5);
}

void TestStudentList::typingShowsEveryRowAgain()
{
    Fixture f;
    f.list.show();
    f.load();
    const QStringList all = f.order();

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
    QCOMPARE(f.clicked.size(), 1);

    // The operator empties the field: first row, page 0, one report.
    f.rows->setCurrentRow(3);
    f.edit->selectAll();
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    QCOMPARE(f.pages->currentIndex(), 0);
    QCOMPARE(f.visible(), all);
    QCOMPARE(f.rows->currentRow(), 0);
    QCOMPARE(f.clicked.size(), 2);
    QCOMPARE(f.clicked.last().stuSysId, all.first());

    f.search(QStringLiteral("0123"));
    f.rows->setCurrentRow(2);
    f.list.clearSearch();
    QCOMPARE(f.clicked.size(), 4);
    QCOMPARE(f.clicked.last().stuSysId, all.first());
    QCOMPARE(f.rows->currentRow(), 0);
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
    f.list.updateStudent(raised);
    QCOMPARE(f.order(), (QStringList{"20250123", "20261234", "20260123", "1002", "10010"}));
    QCOMPARE(f.label(0, "labelScore"), QStringLiteral("95") + kScoreUnit);
    QCOMPARE(f.label(0, "labelName"), QStringLiteral("李一"));
    QCOMPARE(f.rows->item(0)->text(), QString());

    // A row the search hid keeps hidden where it moves, and so do the others.
    f.search(QStringLiteral("0123"));
    f.list.updateStudent(student(QStringLiteral("10010"), QStringLiteral("赵六"), 99));
    QCOMPARE(f.order(), (QStringList{"10010", "20250123", "20261234", "20260123", "1002"}));
    QCOMPARE(f.visible(), (QStringList{"20250123", "20260123"}));
    // The search goes by the updated name.
    f.search(QStringLiteral("李一"));
    QCOMPARE(f.clicked.last().stuSysId, QStringLiteral("20250123"));
    QCOMPARE(f.clicked.last().score, 95.0);
}

void TestStudentList::unknownNumbersChangeNothing()
{
    Fixture f;
    f.load();
    const QStringList order = f.order();
    StudentItemInfo stranger = student(QStringLiteral("30000000"), QStringLiteral("王a"), 100);
    f.list.updateStudent(stranger);
    f.list.removeStudent(stranger);
    QCOMPARE(f.order(), order);
    QCOMPARE(f.label(0, "labelScore"), QStringLiteral("92") + kScoreUnit);

    f.search(QStringLiteral("a1"));
    QCOMPARE(f.visible(), QStringList{"20250123"});
    QCOMPARE(f.clicked.last().stuSysId, QStringLiteral("20250123"));
}

void TestStudentList::duplicateNumbersReachTheLaterRow()
{
    Fixture f;
    f.load({student(QStringLiteral("20260001"), QStringLiteral("甲"), 90),
            student(QStringLiteral("20260001"), QStringLiteral("乙"), 50),
            student(QStringLiteral("20260002"), QStringLiteral("丙"), 70)});
    QCOMPARE(f.list.count(), 3);

    // The row added later (the lower score) is the one the number reaches.
    f.search(QStringLiteral("20260001"));
    QCOMPARE(f.clicked.last().stuName, QStringLiteral("乙"));
    f.list.updateStudent(student(QStringLiteral("20260001"), QStringLiteral("乙"), 99));
    QCOMPARE(f.row(0)->student().stuName, QStringLiteral("乙"));
    QCOMPARE(f.row(1)->student().score, 90.0);

    f.list.removeStudent(student(QStringLiteral("20260001"), QString(), 0));
    QCOMPARE(f.list.count(), 2);
    QCOMPARE(f.row(0)->student().stuName, QStringLiteral("甲"));
    f.list.removeStudent(student(QStringLiteral("20260001"), QString(), 0));
    QCOMPARE(f.list.count(), 2);
}

void TestStudentList::firstStudentWhileHiddenBySearch()
{
    Fixture f;
    f.load();
    f.search(QStringLiteral("a1"));
    QVERIFY(f.rows->item(0)->isHidden());
    const int reports = f.clicked.size();

    const StudentItemInfo first = f.list.selectFirstStudent();
    QCOMPARE(first.stuSysId, QStringLiteral("20261234"));
    QCOMPARE(first.stuName, QStringLiteral("王a"));
    QCOMPARE(first.score, 92.0);
    QCOMPARE(f.rows->currentRow(), 0);
    QCOMPARE(f.clicked.size(), reports);
}

void TestStudentList::rowClickReportsItsRecord()
{
    Fixture f;
    f.list.show();
    f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    QLabel *name = f.row(2)->findChild<QLabel *>(QStringLiteral("labelName"));
    QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
    QCOMPARE(f.clicked.size(), 1);
    QCOMPARE(f.clicked.first().stuSysId, QStringLiteral("20250123"));
    QCOMPARE(f.rows->currentRow(), 2);
}

void TestStudentList::deleteClick_data()
{
    QTest::addColumn<QString>("receiver");
    QTest::addColumn<int>("countAfter");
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
    QPointer<RWStudentItem> row = f.rowOf(QStringLiteral("20260123"));
    QPointer<QPushButton> button = row->findChild<QPushButton *>(QStringLiteral("btnDelete"));

    QList<StudentItemInfo> deleted;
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
    QCOMPARE(deleted.size(), 2);
    for (const StudentItemInfo &item : qAsConst(deleted)) {
        QCOMPARE(item.stuSysId, QStringLiteral("20260123"));
        QCOMPARE(item.score, 81.0);
    }
    QTEST(f.list.count(), "countAfter");
    if (receiver == QLatin1String("keep")) {
        QCOMPARE(f.rowOf(QStringLiteral("20260123")), row.data());
        return;
    }
    QVERIFY(!f.rowOf(QStringLiteral("20260123")));
    // The widget whose click asked for the removal outlives that click, unseen.
    QVERIFY(row);
    QVERIFY(!row->isVisible());
    f.search(QStringLiteral("20260123"));
    QVERIFY(isEmptyRecord(f.clicked.last()));
    QTRY_VERIFY(row.isNull());
    QVERIFY(button.isNull());
}

void TestStudentList::screenshots()
{
    Fixture f;
    f.list.resize(240, 400);
    f.list.show();
    f.load();
    QVERIFY(QTest::qWaitForWindowExposed(&f.list));
    f.rows->setCurrentRow(1);
    QPushButton *searchButton = f.list.findChild<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(searchButton->geometry(), QRect(198, 12, 18, 18));
    QVERIFY(DeskTest::screenshot(&f.list, QStringLiteral("widgets"), QStringLiteral("studentlist.png")));
}

DESK_TEST_MAIN(TestStudentList)
#include "tst_studentlist.moc"
