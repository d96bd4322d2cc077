/*
 * Tests DeskModal's replaceable handler, which acts inside a modal run in place of a user. exec
 * shows the dialog, calls the handler and returns the dialog's result; the handler must end the
 * dialog through its buttons. The choosers pass a Request describing the file or folder dialog and
 * return the handler's string. A dialog the handler leaves open must fail the test, which is
 * checked by rerunning this program as a child with one test selected. cleanup clears the handler
 * after every test so none carries over.
 */
#include "DeskModal.h"
#include "DeskTest.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QProcess>
#include <QPushButton>

namespace {

// A dialog ended only through its own OK and Cancel buttons.
class AskDialog : public QDialog
{
    Q_OBJECT
public:
    AskDialog()
    {
        setWindowTitle(QStringLiteral("提示"));
        // The button box is the dialog's only QDialogButtonBox, which button() relies on to find
        // it.
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    }
    // Clicking the returned button ends the dialog through accepted or rejected, which call accept
    // or reject.
    static QPushButton *button(QDialog *dialog, QDialogButtonBox::StandardButton which)
    {
        return dialog->findChild<QDialogButtonBox *>()->button(which);
    }
};

// This variable is set only in the child process, so leftOpenInChild runs there and is skipped in
// the normal run.
const char kChildVariable[] = "DESK_MODAL_LEFT_OPEN_CHILD";

} // namespace

class TestDeskModal : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { DeskModal::setHandler({}); }
    void handlerEndsTheShownDialog_data();
    void handlerEndsTheShownDialog();
    void dialogLeftOpenFailsTheTest();
    void leftOpenInChild();
    void choosersReturnTheHandlersPath();
};

void TestDeskModal::handlerEndsTheShownDialog_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("result");
    QTest::newRow("OK") << int(QDialogButtonBox::Ok) << int(QDialog::Accepted);
    QTest::newRow("Cancel") << int(QDialogButtonBox::Cancel) << int(QDialog::Rejected);
}

void TestDeskModal::handlerEndsTheShownDialog()
{
    QFETCH(int, button);
    QFETCH(int, result);
    AskDialog dialog;
    QStringList seen;
    // The handler records what holds at the moment it runs: the request kind, the title, and
    // whether the dialog is visible and modal. It then clicks the row's button.
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        seen << QString::number(request.kind) << request.dialog->windowTitle()
             << QString::number(request.dialog->isVisible()) << QString::number(request.dialog->isModal());
        AskDialog::button(request.dialog, QDialogButtonBox::StandardButton(button))->click();
        return QString();
    });
    // exec returns the dialog's result, so OK gives Accepted and Cancel gives Rejected.
    QCOMPARE(DeskModal::exec(&dialog), result);
    QCOMPARE(seen, (QStringList{QString::number(DeskModal::Request::Dialog), QStringLiteral("提示"),
                                QStringLiteral("1"), QStringLiteral("1")}));
    QVERIFY(!dialog.isVisible());
}

// The failure is the point, so it happens in a child run of this program.
void TestDeskModal::dialogLeftOpenFailsTheTest()
{
    // The child runs this same executable with the one test function as its argument. Its channels
    // are merged so QTest's log and the warning land in one stream.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(kChildVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("leftOpenInChild")});
    QVERIFY(child.waitForFinished(30000));
    const QString output = QString::fromUtf8(child.readAll());
    // A normal exit with a nonzero code means the child's test failed rather than crashed. The
    // output must also name the failing function and the dialog's class and title.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() != 0, qUtf8Printable(output));
    QVERIFY2(output.contains(QStringLiteral("FAIL!  : TestDeskModal::leftOpenInChild()")), qUtf8Printable(output));
    QVERIFY2(output.contains(QStringLiteral("AskDialog \"提示\" still open")), qUtf8Printable(output));
}

void TestDeskModal::leftOpenInChild()
{
    // Without the variable, as in the normal run, this test is skipped because its failure is
    // intended.
    if (qEnvironmentVariableIsEmpty(kChildVariable))
        QSKIP("run by dialogLeftOpenFailsTheTest");
    AskDialog dialog;
    // The handler returns without pressing anything, so the dialog stays open. exec is then
    // expected to end it as Rejected and fail the test.
    DeskModal::setHandler([](const DeskModal::Request &) { return QString(); });
    QCOMPARE(DeskModal::exec(&dialog), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
}

void TestDeskModal::choosersReturnTheHandlersPath()
{
    QList<DeskModal::Request> requests;
    // One handler serves both choosers and answers by request kind, so the save chooser and the
    // folder chooser get different paths.
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        requests.append(request);
        return request.kind == DeskModal::Request::SaveFile ? QStringLiteral("/tmp/out/记录.xlsx")
                                                            : QStringLiteral("/tmp/images");
    });
    QWidget parent;
    QCOMPARE(DeskModal::chooseSaveFile(&parent, QStringLiteral("导出"), QStringLiteral("/tmp"),
                                       QStringLiteral("Excel (*.xlsx)")),
             QStringLiteral("/tmp/out/记录.xlsx"));
    QCOMPARE(DeskModal::chooseDirectory(&parent, QStringLiteral("选择"), QStringLiteral("/home")),
             QStringLiteral("/tmp/images"));
    // Each chooser makes exactly one request, carrying the parent, caption, starting folder and
    // filter as they were passed.
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests[0].kind, DeskModal::Request::SaveFile);
    QCOMPARE(requests[0].parent, &parent);
    QCOMPARE(requests[0].caption, QStringLiteral("导出"));
    QCOMPARE(requests[0].dir, QStringLiteral("/tmp"));
    QCOMPARE(requests[0].filter, QStringLiteral("Excel (*.xlsx)"));
    QCOMPARE(requests[1].kind, DeskModal::Request::Directory);
    QCOMPARE(requests[1].dir, QStringLiteral("/home"));
}

DESK_TEST_MAIN(TestDeskModal)
#include "tst_deskmodal.moc"
