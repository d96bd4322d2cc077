/*
 * Tests JVPopUpWindows, the console's popup, through DeskModal's handler. Each test first lays the
 * popup out by kind or message. answerWith then installs a handler that inspects the shown dialog
 * and ends it through its buttons. SetType picks each kind's title, visible widgets, button texts,
 * positions and height. ShowMessage and ShowMessageBox lay out a message with one or two buttons.
 * In these rows only kinds 1 and 6 report an answer through sing_PopUpWindows. Later tests place
 * the popup over its parent, install Qt's Chinese texts and save screenshots. cleanup clears the
 * handler after every test.
 */
#include "DeskDb.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "JVMainWindows.h"
#include "JVPopUpWindows.h"
#include "QtTranslations.h"
#include "RWZadeVudiConf.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPainter>
#include <QScreen>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

namespace {

using Answers = QList<QPair<int, QString>>;

// The widgets whose visibility the kinds decide.
const QStringList kLaidOut = {
    QStringLiteral("label_versionbg"), QStringLiteral("label_version"), QStringLiteral("label_versionurl"),
    QStringLiteral("RadioBtn_subj"),   QStringLiteral("RatioBtn_All"),  QStringLiteral("label_notes"),
    QStringLiteral("Btn_OK"),          QStringLiteral("Btn_Ccancle"),
};

template <typename T = QWidget>
T *child(QWidget *dialog, const char *name)
{
    T *found = dialog->findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

QString text(QWidget *dialog, const char *name)
{
    // Labels give their text; anything else must be a button, otherwise child<QAbstractButton>
    // aborts.
    if (auto *label = qobject_cast<QLabel *>(child(dialog, name)))
        return label->text();
    return child<QAbstractButton>(dialog, name)->text();
}

QStringList visibleOnes(QWidget *dialog)
{
    QStringList shown;
    // Keeps kLaidOut's order, which is the order every expected visible list uses.
    for (const QString &name : kLaidOut) {
        if (child(dialog, qPrintable(name))->isVisible())
            shown << name;
    }
    return shown;
}

// The next modal run meets `inside` while the dialog is shown; it ends the
// dialog through its buttons.
void answerWith(std::function<void(QDialog *)> inside)
{
    // The handler runs while the dialog is shown and must end it itself. Its string matters only
    // for the choosers.
    DeskModal::setHandler([inside](const DeskModal::Request &request) {
        inside(request.dialog);
        return QString();
    });
}

void press(QDialog *dialog, const char *button)
{
    child<QAbstractButton>(dialog, button)->click();
}

} // namespace

class TestPopup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup() { DeskModal::setHandler({}); }
    void kindsLayTheDialogOut_data();
    void kindsLayTheDialogOut();
    void otherKindsKeepTheLayout();
    void answers_data();
    void answers();
    void messageBoxes();
    void centredOnItsWindow();
    void qtOwnTextsInChinese();
    void screenshotsOnScreen();
};

void TestPopup::initTestCase()
{
    // Set once for all tests; the version kind shows 3.4.5 from this configuration in its version
    // label.
    RWZadeVudiConf::instance()->setScanConfig(R"({"data":{"ClientVersion":"3.4.5"}})");
}

void TestPopup::kindsLayTheDialogOut_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QString>("okText");
    QTest::addColumn<QRect>("okGeometry");
    QTest::addColumn<QString>("cancelText");
    QTest::addColumn<int>("height");

    // A single button sits at x 210. With two buttons, OK moves to 138 and cancel stands at 288,
    // all 90 by 30 at y 160. Kind 0 is 217 high, the others 220.
    const QRect alone(210, 160, 90, 30);
    const QString ok = QStringLiteral("确定");
    QTest::newRow("0 version") << 0 << QStringLiteral("版本信息")
                               << QStringList{"label_versionbg", "label_version", "label_versionurl", "Btn_OK"} << ok
                               << alone << QStringLiteral("取消") << 217;
    QTest::newRow("1 data clean") << 1 << QStringLiteral("数据清理")
                                  << QStringList{"RadioBtn_subj", "RatioBtn_All", "Btn_OK"} << ok << alone
                                  << QStringLiteral("取消") << 220;
    QTest::newRow("4 warm tip") << 4 << QStringLiteral("温馨提示") << QStringList{"label_notes", "Btn_OK"} << ok
                                << alone << QStringLiteral("取消") << 220;
    QTest::newRow("5 notice") << 5 << QStringLiteral("提示") << QStringList{"label_notes", "Btn_OK"} << ok << alone
                              << QStringLiteral("取消") << 220;
    QTest::newRow("6 upload") << 6 << QStringLiteral("提示")
                              << QStringList{"label_notes", "Btn_OK", "Btn_Ccancle"} << QStringLiteral("继续上传")
                              << QRect(138, 160, 90, 30) << QStringLiteral("处理异常") << 220;
}

void TestPopup::kindsLayTheDialogOut()
{
    QFETCH(int, kind);
    QFETCH(QStringList, visible);
    QFETCH(QRect, okGeometry);
    QFETCH(int, height);
    const QString message = QStringLiteral("本批次有 3 名学生存在异常，是否继续上传？");

    JVPopUpWindows popup;
    // A kind laid out over another one leaves nothing of the first behind.
    popup.SetType(kind == 6 ? 0 : 6, QStringLiteral("之前的消息"));
    // SetType returns false for each of these kinds and only lays the dialog out; DeskModal::exec
    // shows it.
    QCOMPARE(popup.SetType(kind, message), false);

    answerWith([&](QDialog *dialog) {
        QTEST(text(dialog, "lable_top"), "title");
        QCOMPARE(visibleOnes(dialog), visible);
        QTEST(text(dialog, "Btn_OK"), "okText");
        QCOMPARE(child(dialog, "Btn_OK")->geometry(), okGeometry);
        QTEST(text(dialog, "Btn_Ccancle"), "cancelText");
        QCOMPARE(child(dialog, "Btn_Ccancle")->geometry(), QRect(288, 160, 90, 30));
        QCOMPARE(dialog->height(), height);
        // No band below the white panel: without a compositor it shows black.
        QVERIFY(child(dialog, "widget")->geometry().bottom() >= dialog->height() - 1);
        if (visible.contains(QStringLiteral("label_notes")))
            QCOMPARE(text(dialog, "label_notes"), message);
        if (kind == 0)
            QCOMPARE(text(dialog, "label_version"), QStringLiteral("Marlune V 3.4.5"));
        QVERIFY(DeskTest::screenshot(dialog, QStringLiteral("shell"), QStringLiteral("popup_kind%1.png").arg(kind)));
        press(dialog, "Btn_Close");
    });
    // Closing through Btn_Close gives exec a result of 0 for every kind.
    QCOMPARE(DeskModal::exec(&popup), 0);
}

void TestPopup::otherKindsKeepTheLayout()
{
    JVPopUpWindows popup;
    popup.SetType(4, QStringLiteral("请先选择考试"));
    // Kind 2 leaves the layout alone, so kind 4's title, widgets, text and height stay.
    QCOMPARE(popup.SetType(2, QStringLiteral("x")), false);
    answerWith([](QDialog *dialog) {
        QCOMPARE(text(dialog, "lable_top"), QStringLiteral("温馨提示"));
        QCOMPARE(visibleOnes(dialog), (QStringList{"label_notes", "Btn_OK"}));
        QCOMPARE(text(dialog, "label_notes"), QStringLiteral("请先选择考试"));
        QCOMPARE(dialog->height(), 220);
        press(dialog, "Btn_Close");
    });
    DeskModal::exec(&popup);
}

void TestPopup::answers_data()
{
    QTest::addColumn<QList<int>>("kinds");   // laid out in this order
    QTest::addColumn<QString>("earlier");    // clicked after the first layout
    QTest::addColumn<QStringList>("clicks"); // while shown
    QTest::addColumn<Answers>("reported");
    QTest::addColumn<int>("result");

    const QStringList ok{QStringLiteral("Btn_OK")};
    const QStringList close{QStringLiteral("Btn_Close")};
    // Each row lays kinds out in order and may click one widget after the first layout. It then
    // clicks while the dialog is shown. reported lists the signal's (kind, text) pairs and result
    // is exec's value.
    QTest::newRow("clean, OK untouched") << QList<int>{1} << QString() << ok << Answers{{1, QStringLiteral("0")}}
                                         << 1;
    QTest::newRow("clean all data") << QList<int>{1} << QString()
                                    << QStringList{QStringLiteral("RatioBtn_All"), QStringLiteral("Btn_OK")}
                                    << Answers{{1, QStringLiteral("1")}} << 1;
    // Kind 1 reports "0" unless RatioBtn_All is chosen, then "1". Laying kind 1 out again resets
    // an earlier choice of all data.
    QTest::newRow("clean again: this subject") << QList<int>{1, 1} << QStringLiteral("RatioBtn_All") << ok
                                               << Answers{{1, QStringLiteral("0")}} << 1;
    QTest::newRow("clean, closed") << QList<int>{1} << QString() << close << Answers{} << 0;
    // Kind 6 reports "y" for OK and "n" for Btn_Ccancle, and closing reports nothing.
    QTest::newRow("continue upload") << QList<int>{6} << QString() << ok << Answers{{6, QStringLiteral("y")}} << 1;
    QTest::newRow("deal with exceptions") << QList<int>{6} << QString() << QStringList{QStringLiteral("Btn_Ccancle")}
                                          << Answers{{6, QStringLiteral("n")}} << 0;
    QTest::newRow("upload question closed") << QList<int>{6} << QString() << close << Answers{} << 0;
    // Kind 5 reports nothing, and kind 2 laid over kind 6 leaves no answer from the upload
    // question.
    QTest::newRow("notice OK") << QList<int>{5} << QString() << ok << Answers{} << 1;
    QTest::newRow("kind 2 over the upload question") << QList<int>{6, 2} << QString() << ok << Answers{} << 1;
}

void TestPopup::answers()
{
    QFETCH(QList<int>, kinds);
    QFETCH(QString, earlier);
    QFETCH(QStringList, clicks);
    QFETCH(Answers, reported);

    JVPopUpWindows popup;
    Answers seen;
    connect(&popup, &JVPopUpWindows::sing_PopUpWindows, this,
            [&](int type, const QString &msg) { seen.append({type, msg}); });
    for (int i = 0; i < kinds.size(); ++i) {
        popup.SetType(kinds[i], QStringLiteral("消息"));
        if (i == 0 && !earlier.isEmpty())
            child<QAbstractButton>(&popup, qPrintable(earlier))->click();
    }

    answerWith([&](QDialog *dialog) {
        for (const QString &name : clicks)
            press(dialog, qPrintable(name));
    });
    // QTEST compares exec's value with the row's result column.
    QTEST(DeskModal::exec(&popup), "result");
    QCOMPARE(seen, reported);
    QVERIFY(!popup.isVisible());
}

void TestPopup::messageBoxes()
{
    JVPopUpWindows popup;
    // Messages must report nothing through the signal; the spy counts emissions over every message
    // shown below.
    QSignalSpy reported(&popup, &JVPopUpWindows::sing_PopUpWindows);
    // About three lines at the message's width.
    const QString longMessage = QStringLiteral("扫描仪未连接或驱动异常，请检查设备的电源与数据线后重试。").repeated(3);

    answerWith([&](QDialog *dialog) {
        QCOMPARE(text(dialog, "lable_top"), QStringLiteral("提示"));
        QCOMPARE(visibleOnes(dialog), (QStringList{"label_notes", "Btn_OK", "Btn_Ccancle"}));
        QCOMPARE(text(dialog, "Btn_Ccancle"), QStringLiteral("取消"));
        QCOMPARE(child(dialog, "Btn_Ccancle")->geometry(), QRect(288, 160, 90, 30));
        QCOMPARE(text(dialog, "Btn_OK"), QStringLiteral("确定"));
        QCOMPARE(child(dialog, "Btn_OK")->geometry(), QRect(138, 160, 90, 30));
        QCOMPARE(dialog->height(), 220);
        auto *notes = child<QLabel>(dialog, "label_notes");
        QVERIFY(notes->wordWrap());
        QCOMPARE(notes->width(), 491);
        // The notes label wraps at 491 pixels. Its wrapped height divided by the line spacing
        // counts lines, so three copies of the sentence need at least three lines.
        const int lines = notes->heightForWidth(notes->width()) / notes->fontMetrics().lineSpacing();
        QVERIFY2(lines >= 3, qPrintable(QString::number(lines)));
        QVERIFY(DeskTest::screenshot(dialog, QStringLiteral("shell"), QStringLiteral("popup_message.png")));
        press(dialog, "Btn_Ccancle");
    });
    // With false, the message shows OK and cancel, and the cancel button returns 0.
    QCOMPARE(popup.ShowMessage(longMessage, QStringLiteral("提示"), false), 0);

    answerWith([&](QDialog *dialog) {
        QCOMPARE(visibleOnes(dialog), (QStringList{"label_notes", "Btn_OK"}));
        QCOMPARE(text(dialog, "lable_top"), QStringLiteral("扫描"));
        QCOMPARE(text(dialog, "Btn_OK"), QStringLiteral("继续"));
        QCOMPARE(child(dialog, "Btn_OK")->geometry(), QRect(210, 160, 90, 30));
        press(dialog, "Btn_OK");
    });
    // This box shows one button carrying the given text, and pressing it returns 1.
    QCOMPARE(popup.ShowMessageBox(QStringLiteral("磁盘空间不足"), QStringLiteral("扫描"), QStringLiteral("继续"), true), 1);
    QCOMPARE(reported.count(), 0);

    // After any kind a message box is as high as its content, so its
    // buttons stand where they stood the time before.
    for (int kind : {0, 1, 4, 5, 6}) {
        // Each kind changes the layout first, yet the message must still be 220 high and OK must
        // still return 1.
        popup.SetType(kind, QStringLiteral("消息"));
        answerWith([](QDialog *dialog) {
            QCOMPARE(dialog->height(), 220);
            press(dialog, "Btn_OK");
        });
        QCOMPARE(popup.ShowMessage(QStringLiteral("确定要退出吗？"), QStringLiteral("提示"), false), 1);
    }
    QCOMPARE(reported.count(), 0);
}

// A notice belongs to the window it was made for, wherever the screen's
// centre is; with that window hidden (the login behind the console) it goes
// to the program's window on show.
void TestPopup::centredOnItsWindow()
{
    QWidget login;
    login.setGeometry(700, 420, 600, 400);
    QWidget console;
    console.setGeometry(60, 40, 1080, 711);
    login.show();
    console.show();

    // The popup's parent is the login window. The two windows have different centres, so the check
    // tells which one the popup follows.
    JVPopUpWindows popUp(&login);
    QPoint centre;
    answerWith([&](QDialog *dialog) {
        centre = dialog->frameGeometry().center();
        press(dialog, "Btn_OK");
    });
    popUp.ShowMessage(QStringLiteral("重新识别成功!"), QStringLiteral("提示"), true);
    QVERIFY2((centre - login.frameGeometry().center()).manhattanLength() <= 2, qPrintable(QStringLiteral("%1,%2")
                                                                                          .arg(centre.x())
                                                                                          .arg(centre.y())));

    login.hide();
    // The handler from answerWith is still installed and records the new centre.
    popUp.ShowMessage(QStringLiteral("重新识别成功!"), QStringLiteral("提示"), true);
    QVERIFY((centre - console.frameGeometry().center()).manhattanLength() <= 2);
}

void TestPopup::qtOwnTextsInChinese()
{
    QVERIFY(QtTranslations::install(qApp));
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Once the translations are installed, the standard Cancel button reads 取消.
    QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    // The folder chooser's texts come from the same catalogue.
    QVERIFY(QCoreApplication::translate("QFileDialog", "Look in:") != QLatin1String("Look in:"));
}

// The screen as the operator sees it (on the X server): the popup over the
// console it belongs to, and Qt's folder chooser in Chinese.
void TestPopup::screenshotsOnScreen()
{
    QVERIFY(QtTranslations::install(qApp));
    // DeskDb is created before the main window and outlives it within this scope.
    DeskDb db;
    JVMainWindows console;
    console.move(60, 40);
    console.show();
    QVERIFY(QTest::qWaitForWindowExposed(&console));
    JVPopUpWindows popUp(&console);
    // The screen while the popup is up, answered with OK.
    const auto shootOnScreen = [&](const QString &name) {
        // Each call replaces the handler, so it must come just before the ShowMessage or exec it
        // is meant to answer.
        answerWith([&console, name](QDialog *dialog) {
            const bool exposed = QTest::qWaitForWindowExposed(dialog);
            QCoreApplication::processEvents();
            // grabWindow(0) grabs the whole screen while the popup is up.
            QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
            if (shot.isNull()) { // no screen to grab offscreen: the two windows as placed
                shot = console.grab();
                QPainter(&shot).drawPixmap(dialog->pos() - console.pos(), dialog->grab());
            }
            // The dialog is ended before the checks, so a failed check returns from the handler
            // without leaving the dialog open.
            press(dialog, "Btn_OK");
            QVERIFY(exposed);
            QVERIFY(shot.save(DeskTest::screenshotPath(QStringLiteral("shell"), name)));
        });
    };
    shootOnScreen(QStringLiteral("popup_on_console.png"));
    popUp.ShowMessage(QStringLiteral("重新识别成功!"), QStringLiteral("提示"), true);
    // A notice kind, then the exit question on the same popup.
    shootOnScreen(QStringLiteral("popup_kind5_on_console.png"));
    popUp.SetType(5, QStringLiteral("当前没有需要上传的数据！"));
    DeskModal::exec(&popUp);
    shootOnScreen(QStringLiteral("popup_question_after_kind5_on_console.png"));
    popUp.ShowMessage(QStringLiteral("确定要退出吗？"), QStringLiteral("提示"), false);

    // Qt's own folder dialog, not the native one, is used so its texts come from the installed
    // catalogue.
    QFileDialog chooser(&console, QStringLiteral("选择图片存储路径"), QDir::currentPath());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.show();
    QVERIFY(QTest::qWaitForWindowExposed(&chooser));
    QVERIFY(DeskTest::screenshot(&chooser, QStringLiteral("shell"), QStringLiteral("folder_chooser.png")));
}

DESK_TEST_MAIN(TestPopup)
#include "tst_popup.moc"
