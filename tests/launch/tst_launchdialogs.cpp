/*
 * Checks the launcher's fatal-error box (popupwindow) and its version dialog (VersionUpdateForm)
 * by running them modally while a ModalAnswerer presses their button or Escape. The answerer
 * records which child widgets were visible and what text they held, and a step can save a
 * screenshot. Each test builds its answerer before calling exec or a show method, so the answerer
 * is in place when the dialog blocks. Its looks list then holds one entry per answered dialog.
 * Fonts are installed once in initTestCase, and programFonts checks installing them from a program
 * folder.
 */
#include "InstallAppFonts.h"
#include "ModalAnswerer.h"
#include "VersionUpdateForm.h"
#include "popupwindow.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Screenshot folder fixed at build time through the SHEET_SCREENSHOT_DIR macro; initTestCase
// creates it so the saves in grabbing have somewhere to go.
const QString kScreenshotDir = QStringLiteral(SHEET_SCREENSHOT_DIR);

// A step that saves what the dialog shows before it is answered.
ModalAnswerer::Step grabbing(const QString &file, ModalAnswerer::Answer answer = ModalAnswerer::PressButton)
{
    ModalAnswerer::Step step;
    step.answer = answer;
    // The file name is captured by value because the step runs later, while the dialog is modal;
    // the result of save is not checked, so a failed screenshot does not fail a test.
    step.before = [file](QWidget *dialog) { dialog->grab().save(QDir(kScreenshotDir).filePath(file)); };
    return step;
}
}

// The launcher's two dialogs, answered through the active modal widget.
class TestLaunchDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fatalBox_data();
    void fatalBox();
    void fatalBoxDrags();
    void versionForm_data();
    void versionForm();
    void errorModeRepeats();
    void programFonts();
};

void TestLaunchDialogs::initTestCase()
{
    QVERIFY(QDir().mkpath(kScreenshotDir));
    // Runs before any dialog is built, so the family comparison below and every screenshot see the
    // installed font.
    InstallAppFonts();
    // The styles ask for "Microsoft YaHei"; here that is the free CJK font.
    QCOMPARE(QFontInfo(QFont(QStringLiteral("Microsoft YaHei"))).family(), QStringLiteral("WenQuanYi Micro Hei"));
}

void TestLaunchDialogs::fatalBox_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    // Pressing the button yields exec result 1 and Escape yields 0; fatalBox compares exec's
    // return with this column.
    QTest::newRow("button") << int(ModalAnswerer::PressButton) << 1;
    QTest::newRow("escape") << int(ModalAnswerer::PressEscape) << 0;
}

void TestLaunchDialogs::fatalBox()
{
    QFETCH(int, answer);
    QFETCH(int, result);
    QWidget owner;
    popupwindow box(&owner);
    // The owner is passed, but the box ends up with no parent widget, so it is a top-level
    // frameless window of its own.
    QVERIFY(!box.parentWidget());
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);

    // A single step, so exactly one look is expected below, grabbed to popupwindow.png and
    // answered as the row says.
    ModalAnswerer closer({grabbing(QStringLiteral("popupwindow.png"), ModalAnswerer::Answer(answer))});
    QCOMPARE(box.exec(), result);
    QCOMPARE(closer.looks.size(), 1);
    const ModalAnswerer::Look look = closer.looks.first();
    // Texts are looked up by object name, spelled as the form has them (lable_top, label_notes,
    // Btn_OK).
    QCOMPARE(look.text["lable_top"], QStringLiteral("提示"));
    QCOMPARE(look.text["label_notes"], QStringLiteral("哎呀，当前出现异常，请重新启动客户端"));
    QCOMPARE(look.text["Btn_OK"], QStringLiteral("确定"));
}

void TestLaunchDialogs::fatalBoxDrags()
{
    popupwindow box;
    box.move(100, 100);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    const QPoint origin = box.pos();
    // Pressed on the message, away from the button.
    QWidget *notes = box.findChild<QWidget *>("label_notes");
    // A point 20,10 inside label_notes, converted to the box's coordinates, so the press lands on
    // the message rather than on Btn_OK.
    const QPoint grip = notes->mapTo(&box, QPoint(20, 10));
    QMouseEvent press(QEvent::MouseButtonPress, grip, box.mapToGlobal(grip), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
    const QPoint target = box.mapToGlobal(grip) + QPoint(150, 70);
    // Move with the left button held, 150,70 past the press point in both local and global
    // coordinates; the box must follow by exactly that offset, from origin to origin + (150,70).
    QMouseEvent move(QEvent::MouseMove, grip + QPoint(150, 70), target, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&box, &move);
    QCOMPARE(box.pos(), origin + QPoint(150, 70));

    // Without a held button the box stays.
    QMouseEvent hover(QEvent::MouseMove, grip, box.mapToGlobal(grip) + QPoint(300, 300), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    // The global position is 300,300 further away, yet with no buttons held the position must stay
    // at the earlier drag result.
    QApplication::sendEvent(&box, &hover);
    QCOMPARE(box.pos(), origin + QPoint(150, 70));
}

void TestLaunchDialogs::versionForm_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<QMap<QString, QString>>("texts");

    // Object names of the update pane and the info pane; each row lists one as visible and the
    // other as hidden, and error mode reuses the update pane.
    const QStringList update = {"widget", "label", "infoLabel", "textBrowser", "BtnOK"};
    const QStringList info = {"infoDialog", "label_2", "label_Info", "btnOk"};
    const QString description = QStringLiteral("1. 扫描速度提升\n2. 修复异常列表的刷新");
    const QString path = QStringLiteral("/opt/程序/JVData.db");

    // The version is passed as 2.3.0 and expected back with a V in front inside infoLabel; the
    // description goes into textBrowser unchanged, newlines included.
    QTest::newRow("new version, button") << "new" << int(ModalAnswerer::PressButton) << 1 << update << info
        << QMap<QString, QString>{{"label", "发现新版本"},
                                  {"infoLabel", "已检查到新的版本V2.3.0, 新版本功能如下："},
                                  {"textBrowser", description},
                                  {"BtnOK", "立即更新"}};
    // Escape rows check fewer texts: only the button label for the update pane, nothing for the
    // info pane.
    QTest::newRow("new version, escape") << "new" << int(ModalAnswerer::PressEscape) << 0 << update << info
        << QMap<QString, QString>{{"BtnOK", "立即更新"}};
    QTest::newRow("info, button") << "info" << int(ModalAnswerer::PressButton) << 1 << info << update
        << QMap<QString, QString>{{"label_2", "提示"},
                                  {"label_Info", "获取更新失败,请检查您的网络连接！"},
                                  {"btnOk", "确定"}};
    QTest::newRow("info, escape") << "info" << int(ModalAnswerer::PressEscape) << 0 << info << update
        << QMap<QString, QString>();
    QTest::newRow("error, button") << "error" << int(ModalAnswerer::PressButton) << 1 << update << info
        << QMap<QString, QString>{{"label", "警告"},
                                  {"infoLabel", "遇到错误"},
                                  {"textBrowser", "更新失败，请删除文件（" + path + "）后重试！"},
                                  {"BtnOK", "重试"}};
    QTest::newRow("error, escape") << "error" << int(ModalAnswerer::PressEscape) << 0 << update << info
        << QMap<QString, QString>{{"BtnOK", "重试"}};
}

void TestLaunchDialogs::versionForm()
{
    QFETCH(QString, mode);
    QFETCH(int, answer);
    QFETCH(int, result);
    QFETCH(QStringList, visible);
    QFETCH(QStringList, hidden);
    using TextMap = QMap<QString, QString>;
    QFETCH(TextMap, texts);

    VersionUpdateForm form;
    QVERIFY(form.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(form.size(), QSize(1080, 710));
    ModalAnswerer closer({grabbing(QStringLiteral("VersionUpdateForm-%1.png").arg(mode), ModalAnswerer::Answer(answer))});
    int got = -1;
    // Any mode other than new and info falls through to showError; the strings repeat those in the
    // data rows so the texts column can match.
    if (mode == "new")
        got = form.showNewVersion(QStringLiteral("1. 扫描速度提升\n2. 修复异常列表的刷新"), QStringLiteral("2.3.0"));
    else if (mode == "info")
        got = form.showInfo(QStringLiteral("获取更新失败,请检查您的网络连接！"));
    else
        got = form.showError(QStringLiteral("更新失败，请删除文件（/opt/程序/JVData.db）后重试！"), QStringLiteral("重试"));
    QCOMPARE(got, result);

    QCOMPARE(closer.looks.size(), 1);
    const ModalAnswerer::Look look = closer.looks.first();
    for (const QString &name : visible)
        QVERIFY2(look.visible.contains(name), qPrintable(name));
    for (const QString &name : hidden)
        QVERIFY2(!look.visible.contains(name), qPrintable(name));
    // value() gives an empty string for a name that was not recorded, so a missing widget fails
    // here too.
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        QCOMPARE(look.text.value(it.key()), it.value());
}

void TestLaunchDialogs::errorModeRepeats()
{
    // The database retry loop shows the warning box again and again.
    VersionUpdateForm form;
    // Built with no steps, yet each showError below returns 1, the same result the button rows
    // expect.
    ModalAnswerer closer;
    QCOMPARE(form.showError(QStringLiteral("<b>一</b>"), QStringLiteral("重试")), 1);
    QCOMPARE(form.showError(QStringLiteral("<b>二</b>"), QStringLiteral("重试")), 1);
    QCOMPARE(closer.looks.size(), 2);
    // Markup in the message is not kept: the second look reads the plain text 二 back from
    // textBrowser.
    QCOMPARE(closer.looks.at(1).text["textBrowser"], QStringLiteral("二"));
    QVERIFY(closer.looks.at(1).visible.contains("BtnOK"));
    QVERIFY(!closer.looks.at(1).visible.contains("infoDialog"));
}

void TestLaunchDialogs::programFonts()
{
    // A program folder that ships its font: the application font is taken from it.
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath("fonts"));
    // The free CJK font file is copied under the name fonts/msyh.ttf, which InstallAppFonts must
    // find relative to the current folder.
    QVERIFY(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"),
                        folder.filePath("fonts/msyh.ttf")));
    const QString previous = QDir::currentPath();
    // The current folder is switched only around the call and restored right after, so the checks
    // below rest on what the call loaded.
    QDir::setCurrent(folder.path());
    InstallAppFonts();
    QDir::setCurrent(previous);
    QCOMPARE(QApplication::font().family(), QStringLiteral("WenQuanYi Micro Hei"));
    QCOMPARE(QApplication::font().pointSize(), 10);
}

QTEST_MAIN(TestLaunchDialogs)
#include "tst_launchdialogs.moc"
