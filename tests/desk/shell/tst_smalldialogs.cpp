/*
 * Tests two small dialogs. The scan-driver dialog is run through DeskModal with a handler that
 * clicks its buttons in place of a user. The student picker lists the students found for a search,
 * reports the chosen row by a signal and can be dragged with the mouse. Helpers find child widgets
 * by object name and end the whole run when one is missing. A fixed list of three students with
 * the same name feeds every picker test.
 */
#include "DeskModal.h"
#include "DeskTest.h"
#include "GlobalData.h"
#include "JVPopUpScanDriver.h"
#include "JVSelectPopForm.h"

#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

namespace {

// qFatal aborts the whole test program, not just one check, so a renamed widget stops everything
// at once. Any pointer it returns is non-null.
template <typename T>
T *child(QWidget *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

// Only the four fields the picker shows are set; all other fields keep their defaults.
StuScanInfo student(const QString &sysid, const QString &name, const QString &school, const QString &className)
{
    StuScanInfo info;
    info.m_sysid = sysid;
    info.m_stuName = name;
    info.m_schoolName = school;
    info.m_className = className;
    return info;
}

// All three have the same name, and two share a school, so only the admission number and the class
// tell the rows apart.
const QList<StuScanInfo> kThreeFound = {
    student(QStringLiteral("20260101"), QStringLiteral("张伟"), QStringLiteral("第一中学"), QStringLiteral("高一(1)班")),
    student(QStringLiteral("20260215"), QStringLiteral("张伟"), QStringLiteral("第一中学"), QStringLiteral("高一(3)班")),
    student(QStringLiteral("20260342"), QStringLiteral("张伟"), QStringLiteral("实验中学"), QStringLiteral("高二(2)班")),
};

QTableWidget *table(JVSelectPopForm &picker)
{
    return child<QTableWidget>(&picker, "tableWidget");
}

} // namespace

class TestSmallDialogs : public QObject
{
    Q_OBJECT
private slots:
    // Runs after each test. The handler set in driverDialogEditsTheSetting captures local
    // variables by reference, so it must not stay installed after they are gone.
    void cleanup() { DeskModal::setHandler({}); }
    void driverDialogEditsTheSetting_data();
    void driverDialogEditsTheSetting();
    void pickerListsTheStudents();
    void pickerReportsThePickedRow();
    void pickerFollowsTheMouse();
};

// Columns: the stored setting before opening, the radio button expected to be checked on opening,
// the buttons clicked in order, the setting after closing, and the exec result. The rows show that
// only the exact text "true" opens as shown; "TRUE" and the empty value open as hidden. OK always
// writes "true" or "false", and cancel leaves the stored value as it was, even an empty one.
void TestSmallDialogs::driverDialogEditsTheSetting_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("checked");
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("result");

    const QString show = QStringLiteral("rd_btnShow");
    const QString hide = QStringLiteral("rd_btnHide");
    const QString ok = QStringLiteral("Btn_OK");
    const QString cancel = QStringLiteral("Btn_Cancle");
    QTest::newRow("shown, OK") << "true" << show << QStringList{ok} << "true" << 1;
    QTest::newRow("unset, cancel") << "" << hide << QStringList{cancel} << "" << 0;
    QTest::newRow("unset, OK writes false") << "" << hide << QStringList{ok} << "false" << 1;
    QTest::newRow("hidden, switch to show, OK") << "false" << hide << QStringList{show, ok} << "true" << 1;
    QTest::newRow("hidden, switch to show, cancel") << "false" << hide << QStringList{show, cancel} << "false" << 0;
    QTest::newRow("shown, switch to hide, OK") << "true" << show << QStringList{hide, ok} << "false" << 1;
    QTest::newRow("other text counts as hidden") << "TRUE" << hide << QStringList{ok} << "false" << 1;
}

void TestSmallDialogs::driverDialogEditsTheSetting()
{
    QFETCH(QString, before);
    QFETCH(QString, checked);
    QFETCH(QStringList, clicks);
    // The setting is written before the dialog is built, because the radio state is checked
    // straight after construction.
    GlobalData::setShowScanDrive(before);

    QWidget owner;
    JVPopUpScanDriver dialog(&owner);
    QCOMPARE(dialog.parentWidget(), &owner);
    QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(child<QRadioButton>(&dialog, qPrintable(checked))->isChecked());

    // The handler stands in for the modal loop. It receives the request's dialog and clicks the
    // row's buttons in order; the clicks on OK or cancel end the dialog with the result compared
    // below. A screenshot is taken in one row only.
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        if (QTest::currentDataTag() == QByteArray("hidden, switch to show, OK"))
            DeskTest::screenshot(request.dialog, QStringLiteral("shell"), QStringLiteral("scandriver.png"));
        for (const QString &name : clicks)
            child<QAbstractButton>(request.dialog, qPrintable(name))->click();
        return QString();
    });
    QTEST(DeskModal::exec(&dialog), "result");
    QTEST(GlobalData::showScanDrive(), "after");

    // The buttons keep the last click for the next opening, also after a cancel.
    const QString lastRadio = clicks.size() > 1 ? clicks.first() : checked;
    QVERIFY(child<QRadioButton>(&dialog, qPrintable(lastRadio))->isChecked());
}

void TestSmallDialogs::pickerListsTheStudents()
{
    JVSelectPopForm picker;
    // The picker starts with no parent and no selected row (-1). ShowStuList makes it visible but
    // not modal.
    QVERIFY(!picker.parent());
    QCOMPARE(picker.m_iSelectRow, -1);
    picker.ShowStuList(kThreeFound);
    QVERIFY(picker.isVisible());
    QVERIFY(!picker.isModal());

    QTableWidget *rows = table(picker);
    QCOMPARE(rows->rowCount(), 3);
    QStringList headers;
    for (int column = 0; column < rows->columnCount(); ++column)
        headers << rows->horizontalHeaderItem(column)->text();
    // Column 0 is a serial number starting at 1, and the school comes before the name, unlike the
    // order of the student() arguments.
    QCOMPARE(headers, (QStringList{"序号", "准考证号", "学校名", "姓名", "班级"}));
    for (int row = 0; row < 3; ++row) {
        const StuScanInfo &stu = kThreeFound[row];
        const QStringList expected{QString::number(row + 1), stu.m_sysid, stu.m_schoolName, stu.m_stuName,
                                   stu.m_className};
        for (int column = 0; column < 5; ++column) {
            QCOMPARE(rows->item(row, column)->text(), expected[column]);
            QCOMPARE(rows->item(row, column)->textAlignment(), int(Qt::AlignCenter));
        }
    }
    // After filling, the first row is current and is the only selected row, so OK without a click
    // picks row 0.
    QCOMPARE(rows->currentRow(), 0);
    QCOMPARE(rows->selectionModel()->selectedRows().size(), 1);
    QVERIFY(DeskTest::screenshot(&picker, QStringLiteral("shell"), QStringLiteral("picker.png")));

    // A later search gets a fresh table.
    picker.ShowStuList(kThreeFound.mid(1));
    // The two remaining students fill rows 0 and 1, and the numbering starts again at 1, so row 1
    // reads "2".
    QCOMPARE(rows->rowCount(), 2);
    QCOMPARE(rows->item(0, 1)->text(), kThreeFound[1].m_sysid);
    QCOMPARE(rows->item(1, 0)->text(), QStringLiteral("2"));
}

void TestSmallDialogs::pickerReportsThePickedRow()
{
    JVSelectPopForm picker;
    QSignalSpy picked(&picker, &JVSelectPopForm::sing_OK);
    auto *ok = child<QPushButton>(&picker, "Btn_OK");
    auto *close = child<QPushButton>(&picker, "Btn_Close");

    picker.ShowStuList(kThreeFound);
    // OK with the preselected first row sends one signal, stores row 0 and hides the picker.
    ok->click();
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picker.m_iSelectRow, 0);
    QVERIFY(!picker.isVisible());

    picker.ShowStuList(kThreeFound);
    QTableWidget *rows = table(picker);
    // Clicking the centre of row 2's name cell selects row 2, and OK then reports it.
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->visualItemRect(rows->item(2, 3)).center());
    ok->click();
    QCOMPARE(picked.count(), 2);
    QCOMPARE(picker.m_iSelectRow, 2);

    picker.ShowStuList(kThreeFound);
    // Close hides the picker without a signal, and the row stored by the last OK stays 2.
    close->click();
    QVERIFY(!picker.isVisible());
    QCOMPARE(picked.count(), 2);
    QCOMPARE(picker.m_iSelectRow, 2);

    // Nothing to pick: no report, so no receiver indexes its list with -1.
    picker.ShowStuList({});
    ok->click();
    QVERIFY(!picker.isVisible());
    QCOMPARE(picked.count(), 2);
    QCOMPARE(picker.m_iSelectRow, 2);

    // A new picker shows that an empty list keeps the initial -1 when OK is pressed, and that no
    // signal is sent.
    JVSelectPopForm fresh;
    QSignalSpy freshPicked(&fresh, &JVSelectPopForm::sing_OK);
    fresh.ShowStuList({});
    child<QPushButton>(&fresh, "Btn_OK")->click();
    QCOMPARE(freshPicked.count(), 0);
    QCOMPARE(fresh.m_iSelectRow, -1);
}

void TestSmallDialogs::pickerFollowsTheMouse()
{
    JVSelectPopForm picker;
    picker.ShowStuList(kThreeFound);
    picker.move(100, 80);
    QVERIFY(QTest::qWaitForWindowExposed(&picker));
    const QPoint start = picker.pos();

    const QPoint press(10, 10);
    // The press at (10, 10) starts a drag. The move event claims the left button is held and moves
    // the global position by (40, 30), and the window must move by exactly that offset.
    QTest::mousePress(&picker, Qt::LeftButton, {}, press);
    QMouseEvent move(QEvent::MouseMove, press + QPoint(40, 30), picker.mapToGlobal(press) + QPoint(40, 30),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&picker, &move);
    QCOMPARE(picker.pos(), start + QPoint(40, 30));

    // After the release a move no longer drags.
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, press);
    // This move has no button held and a global jump of (100, 100); the window must stay where the
    // drag left it.
    QMouseEvent stray(QEvent::MouseMove, press, picker.mapToGlobal(press) + QPoint(100, 100), Qt::NoButton,
                      Qt::NoButton, {});
    QApplication::sendEvent(&picker, &stray);
    QCOMPARE(picker.pos(), start + QPoint(40, 30));
}

DESK_TEST_MAIN(TestSmallDialogs)
#include "tst_smalldialogs.moc"
