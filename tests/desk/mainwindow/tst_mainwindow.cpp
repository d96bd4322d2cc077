/*
 * Checks the console main window as a friend that reads its members. It covers what construction
 * does to config.ini and its permission bits, the initial widgets and their geometry, and the menu
 * entries and the codes they emit through sing_ShowPopWindows. It also covers the driver dialog,
 * run through a DeskModal handler, the category headers of the three tool boxes, and the
 * connections initConnections adds. init and cleanup delete config.ini and clear the
 * show-scan-drive setting before and after every run, so each window is built from an absent file.
 * The helpers in the anonymous namespace read the file and its mode, widen the umask, and count a
 * signal's receivers.
 */
#include "ButtonLook.h"
#include "CustomItem.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "JVPopUpScanDriver.h"
#include "JVWait.h"
#include "PeerWindow.h"
#include "RWToolTip.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"
#include "WindowProtocol.h"
#include "ui_MainWindows.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QMetaMethod>
#include <QSettings>
#include <QSignalSpy>

#include <sys/stat.h>

namespace {

// A relative path, so every read, write and removal acts on config.ini in the run's current
// directory, the same place the window looks.
const QString kConfig = QStringLiteral("config.ini");

QByteArray readConfig()
{
    QFile file(kConfig);
    // A missing or unreadable file yields an empty array, which fails the comparison with any of
    // the expected contents below.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The settings file's permission bits.
int configMode()
{
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits. A failed stat gives -1, so an absent file never compares equal to 0600.
    struct stat st;
    return ::stat(QFile::encodeName(kConfig).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

// Under umask 000 a file would be written for everyone to read.
class OpenUmask
{
public:
    // umask returns the mask it replaces; that mask is kept and put back in the destructor, so an
    // early return from a failed QVERIFY still restores it. While it is held, files are created
    // with the full mode asked for, so a 0600 result cannot come from the run's own umask.
    OpenUmask() : m_previous(::umask(0)) {}
    ~OpenUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

void removeConfig()
{
    // A default QDir is the current directory. remove deletes a file and rmdir an empty directory,
    // since one test makes config.ini a directory; the call that does not apply returns false,
    // which is ignored.
    QDir here;
    here.remove(kConfig);
    here.rmdir(kConfig);
}

// How many connections the signal has; QObject::receivers is protected.
int receiverCount(QObject *sender, const QMetaMethod &signal)
{
    // The local class derives from QObject only to name the protected member. &Access::receivers
    // has the type of a pointer to a QObject member, so it can be applied to any sender.
    struct Access : QObject
    {
        static auto method() { return &Access::receivers; }
    };
    // receivers expects the SIGNAL() form: the signal code digit followed by the signature, e.g.
    // clicked(bool) becomes "2clicked(bool)".
    const QByteArray text = QByteArray::number(QSIGNAL_CODE) + signal.methodSignature();
    return (sender->*Access::method())(text.constData());
}

QAction *menuAction(QMenu *menu, const QString &text)
{
    // Exact text match, first hit wins, null when no entry has the text; callers trigger the
    // result without checking it.
    for (QAction *action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

// The window's own test: a friend of the window, so it reads the members.
class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void constructionLooksForTheServerOnly();
    // Each _data slot adds named columns and rows; QtTest runs the paired slot once per row, and
    // QFETCH and QTEST read that row's columns by name.
    void configBootstrap_data();
    void configBootstrap();
    void stateAfterConstruction();
    void staysAWindowUnderAParent();
    void menuEntriesAskForTheirPopups();
    void driverChoiceIsWrittenOnAcceptOnly_data();
    void driverChoiceIsWrittenOnAcceptOnly();
    void driverChoiceThatCannotBeSavedIsReported();
    void categoryButtons_data();
    void categoryButtons();
    void driverDialogCentredWithItsTitle();
    void typedNumbersAndNamesReadAsText();
    void categoryClicksReachTheirSlots();
    void anchorFrames();
    void scoreWidgets();
    void initConnectionsMakesEachRowOnce();
    void waitFormFollowsItsSignal();
    void screenshots_data();
    void screenshots();
};

void MainWindowTest::initTestCase()
{
    // As the console's application object sets it up.
    ButtonLook::install();
}

void MainWindowTest::init()
{
    // Runs before every test function and every data row, so each window is constructed with no
    // config file and an empty setting.
    removeConfig();
    GlobalData::setShowScanDrive(QString());
}

void MainWindowTest::cleanup()
{
    // An empty handler replaces any lambda that captured a window from the finished test.
    DeskModal::setHandler({});
    removeConfig();
}

void MainWindowTest::constructionLooksForTheServerOnly()
{
    {
        // With nothing listening under the server title, the member stays null.
        JVMainWindows window;
        QVERIFY(!window.m_hZarorWnd);
    }
    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    {
        JVMainWindows window;
        QVERIFY(window.m_hZarorWnd);
        // Events are processed while the window still exists, so any frame it sent would reach the
        // server. The empty frame list then shows that construction only looked the server up, and
        // no JVData.db appears in the current directory.
        QCoreApplication::processEvents();
    }
    QVERIFY(server.frames().isEmpty());
    QVERIFY(!QFile::exists(QStringLiteral("JVData.db")));
}

void MainWindowTest::configBootstrap_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QByteArray>("after");

    // A null before means no file is written. The window then writes defaults, yet the setting
    // stays empty rather than "false". With an existing file, its value is read and the bytes,
    // uploadNumber=40 included, are left as they were.
    QTest::newRow("absent: written, setting left empty")
        << QByteArray() << QString() << QByteArray("[General]\nisShowScanDrive=false\nuploadNumber=100\n");
    const QByteArray shown("[General]\nisShowScanDrive=true\nuploadNumber=40\n");
    QTest::newRow("present: read, file unchanged") << shown << QStringLiteral("true") << shown;
    const QByteArray withoutKey("[General]\nuploadNumber=100\n");
    QTest::newRow("present without the key: empty") << withoutKey << QString() << withoutKey;
}

void MainWindowTest::configBootstrap()
{
    QFETCH(QByteArray, before);
    // Held before the fixture is written, so the pre-existing file is created open to all, and the
    // check below proves the window narrows it to 0600.
    const OpenUmask openUmask;
    // QByteArray() is null, unlike an empty array, so only the absent row skips writing.
    if (!before.isNull()) {
        QFile file(kConfig);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    JVMainWindows window;
    QTEST(GlobalData::showScanDrive(), "setting");
    QTEST(readConfig(), "after");
    // Made private whether written now or found open to all.
    QCOMPARE(configMode(), 0600);
}

void MainWindowTest::stateAfterConstruction()
{
    JVMainWindows window;
    Ui::MainWindows *ui = window.ui;
    QCOMPARE(ui->tabWidget->currentIndex(), 0);
    QCOMPARE(window.m_iCurItemIndex, -1);
    QCOMPARE(window.m_nCurErrorCode, -1);
    QVERIFY(!window.m_timer.isActive());
    // A 10000 ms single-shot timer that construction leaves stopped.
    QCOMPARE(window.m_timer.interval(), 10000);
    QVERIFY(window.m_timer.isSingleShot());
    QCOMPARE(window.windowIcon().isNull(), false);

    window.setGeometry(30, 40, 1024, 768);
    // The position 30,40 is taken, but the size request is not: the window stays 1080 by 710.
    QCOMPARE(window.geometry(), QRect(30, 40, 1080, 710));

    // Each pointer is cast to QWidget so the braced list has one element type; the object name in
    // the message tells which widget is visible.
    for (QWidget *hidden : {static_cast<QWidget *>(window.m_pBtnLackReset), static_cast<QWidget *>(window.m_pBtnSheetLackReset),
                            static_cast<QWidget *>(window.m_pBtnReset), static_cast<QWidget *>(window.m_pBtnSheetReset),
                            static_cast<QWidget *>(window.m_pLablePageNum), static_cast<QWidget *>(ui->btn_ReRec),
                            static_cast<QWidget *>(ui->label_ReRec), static_cast<QWidget *>(ui->btn_ReRec_2),
                            static_cast<QWidget *>(ui->label_ReRec_2), static_cast<QWidget *>(ui->labelReRecTip),
                            static_cast<QWidget *>(window.m_pSheetTipLabel), static_cast<QWidget *>(ui->widget_7),
                            static_cast<QWidget *>(ui->widget_8), static_cast<QWidget *>(ui->widget_13)})
        QVERIFY2(hidden->isHidden(), qPrintable(hidden->objectName()));
    QCOMPARE(window.m_pBtnLackReset->text(), QStringLiteral("缺考重新处理"));
    QCOMPARE(window.m_pBtnSheetReset->text(), QStringLiteral("重新处理"));
    QVERIFY(!window.m_pBtnImagePre->isEnabled());
    QVERIFY(!window.m_pBtnImageNext->isEnabled());
    QCOMPARE(window.m_pBtnImagePre->objectName(), QStringLiteral("btnImagePre"));
    QCOMPARE(window.m_pLablePageNum->objectName(), QStringLiteral("LablePageNum"));

    // Panels on the right edge: each ends at the window's edge.
    QCOMPARE(ui->exceptionPanelMulti->x(), 825);
    // 825 + 255 = 1080, the window's width; in the same way, 914 + 166 below ends the detail panel
    // at 1080.
    QCOMPARE(ui->exceptionPanelMulti->width(), 255);
    QCOMPARE(ui->exceptionPanel->x(), 890);
    QCOMPARE(ui->exceptionHandPanel->x(), 890);
    QCOMPARE(ui->widget_DetailInfo->x(), 914);
    QCOMPARE(ui->widget_DetailInfo->width(), 166);

    // The records table and its filter.
    QCOMPARE(ui->tableScanInfo->columnCount(), 9);
    // Index 8 is the last of the nine columns.
    QCOMPARE(ui->tableScanInfo->horizontalHeaderItem(8)->text(), QStringLiteral("操作"));
    QCOMPARE(ui->tableScanInfo->columnWidth(2), 160);
    QCOMPARE(ui->ComBox_PageState->count(), 7);
    QCOMPARE(ui->ComBox_PageState->itemText(6), QStringLiteral("选做题异常"));
    // Both combo boxes hold one and the same delegate object.
    QVERIFY(ui->ComBox_PageState->itemDelegate() == ui->comBoxScanName->itemDelegate());
    QCOMPARE(ui->Btn_UploadStuInfo->text(), QStringLiteral("上传数据"));
    QVERIFY(!ui->Btn_UploadStuInfo->icon().isNull());
    QCOMPARE(ui->widget->styleSheet(), QStringLiteral("QWidget{background:rgba(235,246,254,1);}"));
    QCOMPARE(ui->label_dealred->styleSheet(),
             QStringLiteral("QLabel{background-color:rgb(255, 35, 58);border-width: 0px;}"));
}

void MainWindowTest::staysAWindowUnderAParent()
{
    QWidget owner;
    auto *window = new JVMainWindows(&owner);
    // Even with a parent widget, it is still a top-level window, frameless and with a translucent
    // background.
    QVERIFY(window->isWindow());
    QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(window->testAttribute(Qt::WA_TranslucentBackground));
    // Its dialogs go with it.
    QPointer<JVWait> wait = window->m_pWaitForm;
    QPointer<JVPopUpScanDriver> driver = window->m_pPopUpScanDriver;
    // A QPointer clears itself when its object is destroyed, so both being null shows the window's
    // deletion destroyed its wait form and driver popup.
    delete window;
    QVERIFY(!wait && !driver);
}

void MainWindowTest::menuEntriesAskForTheirPopups()
{
    JVMainWindows window;
    QMenu *menu = window.ui->Btn_More->menu();
    // The menu on Btn_More is the object the window keeps as m_pMenu.
    QCOMPARE(menu, window.m_pMenu);
    QStringList texts;
    for (QAction *action : menu->actions())
        texts << action->text();
    QCOMPARE(texts, (QStringList{"清理数据", "切换账号", "显示驱动", "版本信息"}));
    QCOMPARE(window.ui->Btn_More->toolTip(), QStringLiteral("菜单"));
    QCOMPARE(window.ui->Btn_Min->toolTip(), QStringLiteral("最小化"));
    QCOMPARE(window.ui->Btn_close->toolTip(), QStringLiteral("关闭"));

    // The spy stores each emission's arguments as a QVariantList, in emission order.
    QSignalSpy popups(&window, &JVMainWindows::sing_ShowPopWindows);
    for (const QString &text : {QStringLiteral("清理数据"), QStringLiteral("切换账号"), QStringLiteral("版本信息")})
        menuAction(menu, text)->trigger();
    // An action that is not in the menu is passed straight to trigerMenu; it emits nothing, so
    // only the three entries count.
    QAction other(QStringLiteral("切换学科"));
    window.trigerMenu(&other);
    QCOMPARE(popups.count(), 3);
    // Traced in order: 清理数据 emits 1, 切换账号 emits 2, 版本信息 emits 0, each with an empty string. 显示驱动
    // is left out because it opens the driver dialog instead.
    QCOMPARE(popups.at(0), (QVariantList{1, QString()}));
    QCOMPARE(popups.at(1), (QVariantList{2, QString()}));
    QCOMPARE(popups.at(2), (QVariantList{0, QString()}));
}

void MainWindowTest::driverChoiceIsWrittenOnAcceptOnly_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QByteArray>("after");
    // No file exists at the start, so construction writes isShowScanDrive=false. OK then rewrites
    // it as true, while cancel leaves the constructed defaults.
    QTest::newRow("OK") << "Btn_OK" << QByteArray("[General]\nisShowScanDrive=true\nuploadNumber=100\n");
    QTest::newRow("cancel") << "Btn_Cancle" << QByteArray("[General]\nisShowScanDrive=false\nuploadNumber=100\n");
}

void MainWindowTest::driverChoiceIsWrittenOnAcceptOnly()
{
    QFETCH(QString, button);
    const OpenUmask openUmask;
    JVMainWindows window;
    bool backdropShown = false;
    // The handler is called with the dialog the window opens and runs while that dialog is up. It
    // records the veil's state, ticks rd_btnShow, presses the row's button and returns an empty
    // string.
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        // The popups' veil: inside the window, with no spinner.
        const auto *veil = window.findChild<JVWait *>(QStringLiteral("scanDriverVeil"));
        // Only a veil that is a child widget and not a window counts. It must be shown, with its
        // label_image hidden.
        backdropShown = veil && !veil->isWindow() && !veil->isHidden()
            && veil->findChild<QLabel *>(QStringLiteral("label_image"))->isHidden();
        request.dialog->findChild<QAbstractButton *>(QStringLiteral("rd_btnShow"))->click();
        request.dialog->findChild<QAbstractButton *>(button)->click();
        return QString();
    });
    QSignalSpy popups(&window, &JVMainWindows::sing_ShowPopWindows);
    menuAction(window.m_pMenu, QStringLiteral("显示驱动"))->trigger();

    QVERIFY(backdropShown);
    // Once the dialog closes, the veil is no longer found among the window's children, and the
    // wait form stays hidden.
    QVERIFY(!window.findChild<JVWait *>(QStringLiteral("scanDriverVeil")));
    QVERIFY(!window.m_pWaitForm->isVisible());
    QTEST(readConfig(), "after");
    // Rewriting the file keeps it private.
    QCOMPARE(configMode(), 0600);
    // Neither accepting nor cancelling emits a popup.
    QCOMPARE(popups.count(), 0);
}

void MainWindowTest::driverChoiceThatCannotBeSavedIsReported()
{
    // A directory named config.ini cannot be opened as a file, so saving the choice has to fail.
    QVERIFY(QDir().mkdir(kConfig));
    JVMainWindows window;
    DeskModal::setHandler([](const DeskModal::Request &request) {
        request.dialog->findChild<QAbstractButton *>(QStringLiteral("rd_btnShow"))->click();
        request.dialog->findChild<QAbstractButton *>(QStringLiteral("Btn_OK"))->click();
        return QString();
    });
    QSignalSpy popups(&window, &JVMainWindows::sing_ShowPopWindows);
    menuAction(window.m_pMenu, QStringLiteral("显示驱动"))->trigger();

    // Exactly one emission: code 5 with a message that names config.ini.
    QCOMPARE(popups.count(), 1);
    QCOMPARE(popups.first(), (QVariantList{5, QStringLiteral("扫描仪驱动设置未能保存到配置文件config.ini")}));
    // The choice holds for this run.
    QCOMPARE(GlobalData::showScanDrive(), QStringLiteral("true"));
    QVERIFY(!window.m_pWaitForm->isVisible());
}

// The dialog of "显示驱动" over the middle of the console, named in its
// title bar as the menu entry that opens it.
void MainWindowTest::driverDialogCentredWithItsTitle()
{
    JVMainWindows window;
    // A known position, set before showing, makes the centring check below repeatable.
    window.move(60, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QRect shown;
    QString title;
    QPixmap shot;
    bool exposed = false;
    DeskModal::setHandler([&](const DeskModal::Request &request) {
        exposed = QTest::qWaitForWindowExposed(request.dialog);
        QCoreApplication::processEvents();
        shown = request.dialog->frameGeometry();
        title = request.dialog->findChild<QLabel *>(QStringLiteral("lable_top"))->text();
        // grabWindow(0) grabs the whole screen; where no screen can be grabbed the result is null
        // and the fallback below composes the picture.
        shot = QGuiApplication::primaryScreen()->grabWindow(0);
        if (shot.isNull()) { // offscreen: the two windows as placed
            shot = window.grab();
            // The dialog is drawn at its offset from the window. Centred on a 1080 by 710 window
            // at 60,40, a 510 by 220 dialog sits at 345,285, an offset of 285,245.
            QPainter(&shot).drawPixmap(request.dialog->pos() - window.pos(), request.dialog->grab());
        }
        // Cancel, so the choice is not saved.
        request.dialog->findChild<QAbstractButton *>(QStringLiteral("Btn_Cancle"))->click();
        return QString();
    });
    menuAction(window.m_pMenu, QStringLiteral("显示驱动"))->trigger();
    QVERIFY(exposed);
    // Centres may differ by up to 2 pixels in x plus y, which allows for odd-pixel rounding.
    QCOMPARE(shown.size(), QSize(510, 220));
    QVERIFY2((shown.center() - window.frameGeometry().center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 in %3,%4")
                            .arg(shown.x())
                            .arg(shown.y())
                            .arg(window.x())
                            .arg(window.y())));
    QCOMPARE(title, QStringLiteral("显示驱动"));
    QVERIFY(shot.save(DeskTest::screenshotPath(QStringLiteral("mainwindow"), QStringLiteral("scandriver_on_console.png"))));
}

// What the operator types into the correction panels' number and name
// inputs is drawn as dark as the student fields it looks up, not in the
// grey of a placeholder.
void MainWindowTest::typedNumbersAndNamesReadAsText()
{
    JVMainWindows window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The reference colours: a student field label's text and a line edit's placeholder. Lightness
    // below 60 on the 0 to 255 scale makes the reference dark.
    const QColor field = window.ui->label_stusysid->palette().color(QPalette::WindowText);
    const QColor placeholder = window.ui->lineEditKeyWord->palette().color(QPalette::PlaceholderText);
    QVERIFY(field.lightness() < 60);
    for (QLineEdit *edit : {window.ui->lineEdit_2, window.ui->lineEdit_3, window.ui->editStuNo, window.ui->editStuName,
                            window.ui->lineEdit_9, window.ui->lineEdit_8}) {
        const QColor typed = edit->palette().color(QPalette::Text);
        // An exact colour match; the message gives the edit's name and the colour it has.
        QVERIFY2(typed == field, qPrintable(edit->objectName() + QLatin1Char(' ') + typed.name()));
        QVERIFY(typed != placeholder);
    }
}

void MainWindowTest::categoryButtons_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QSize>("size");

    // Modes 0, 1 and 2 pick the normal, sheet and hand boxes. Each text starts with two tabs and
    // is compared as written. The last header of each box, 6, 9 and 7, is 已处理.
    QTest::newRow("normal 0") << 0 << 0 << "\t\t准考证号无法识别" << QSize(220, 32);
    QTest::newRow("normal 6") << 0 << 6 << "\t\t已处理" << QSize(220, 32);
    QTest::newRow("sheet 0") << 1 << 0 << "\t\t扫描图像不合格" << QSize(240, 32);
    QTest::newRow("sheet 7") << 1 << 7 << "\t\t选做题异常" << QSize(240, 32);
    QTest::newRow("sheet 8 is narrower") << 1 << 8 << "\t\t主观题异常" << QSize(220, 32);
    QTest::newRow("sheet 9") << 1 << 9 << "\t\t已处理" << QSize(240, 32);
    QTest::newRow("hand 1 as written") << 2 << 1 << "\t\t准考证号证重复" << QSize(220, 32);
    QTest::newRow("hand 6") << 2 << 6 << "\t\t主观题异常" << QSize(220, 32);
    QTest::newRow("hand 7") << 2 << 7 << "\t\t已处理" << QSize(220, 32);
}

void MainWindowTest::categoryButtons()
{
    QFETCH(int, mode);
    QFETCH(int, index);
    JVMainWindows window;
    const TNToolBox *boxes[] = {window.m_pToolBox, window.m_pSheetToolBox, window.m_pHandToolBox};
    const QList<TNToolBoxItem *> *items[] = {&window.m_ToolBoxItemList, &window.m_SheetToolBoxItemList,
                                             &window.m_HandToolBoxItemList};
    // Item counts per mode, so the valid indices are 0 to 6, 0 to 9 and 0 to 7.
    const int counts[] = {7, 10, 8};
    QCOMPARE(items[mode]->size(), counts[mode]);
    // Shown before sizes are read, since layouts are activated when a widget is shown.
    window.show();
    // Headers are found by the name btn_<index> inside the box's container.
    auto *header = boxes[mode]->m_pContainer->findChild<QPushButton *>(QStringLiteral("btn_%1").arg(index));
    QVERIFY(header);
    QTEST(header->text(), "text");
    QTEST(header->size(), "size");
    // The header's arrow is drawn at its right edge: whole only when the
    // header lies inside its column.
    QVERIFY(boxes[mode]->m_pContainer->rect().contains(header->geometry()));
    QCOMPARE(header->cursor().shape(), Qt::PointingHandCursor);
}


void MainWindowTest::categoryClicksReachTheirSlots()
{
    JVMainWindows window;
    const QList<QPair<TNToolBox *, const char *>> boxes = {
        {window.m_pToolBox, "OnToolIndex(int)"},
        {window.m_pSheetToolBox, "OnSheetToolIndex(int)"},
        {window.m_pHandToolBox, "OnHandToolIndex(int)"},
    };
    const int counts[] = {7, 10, 8};
    // For each box, every header is clicked once; each emission must carry its header's index, in
    // click order.
    for (int box = 0; box < 3; ++box) {
        TNToolBox *toolBox = boxes.at(box).first;
        QSignalSpy picked(toolBox, &TNToolBox::SigToolBtnIndex);
        for (int i = 0; i < counts[box]; ++i)
            toolBox->m_pContainer->findChild<QPushButton *>(QStringLiteral("btn_%1").arg(i))->click();
        // The box hears its headers through queued connections.
        QCoreApplication::processEvents();
        QCOMPARE(picked.count(), counts[box]);
        for (int i = 0; i < counts[box]; ++i)
            QCOMPARE(picked.at(i).first().toInt(), i);

        const QMetaMethod signal = QMetaMethod::fromSignal(&TNToolBox::SigToolBtnIndex);
        // indexOfSlot needs the normalised signature given in the table.
        const QMetaMethod slot = window.metaObject()->method(window.metaObject()->indexOfSlot(boxes.at(box).second));
        // Disconnecting by the named slot succeeds only if that connection exists. The disconnect
        // that follows, with an empty slot, would remove any other connection to the window, so
        // its false result shows that slot was the only one.
        QVERIFY2(QObject::disconnect(toolBox, signal, &window, slot), boxes.at(box).second);
        QVERIFY(!QObject::disconnect(toolBox, signal, &window, QMetaMethod()));
    }
}

void MainWindowTest::anchorFrames()
{
    JVMainWindows first;
    JVMainWindows second;
    QSet<CustomItem *> frames;
    for (CustomItem *frame : first.m_RectItems) {
        QVERIFY(frame);
        // 65537 is QGraphicsItem::UserType plus one.
        QCOMPARE(frame->type(), 65537);
        QCOMPARE(frame->rect(), QRectF(1, 1, 80, 80));
        QVERIFY(!frame->parentItem());
        frames.insert(frame);
    }
    // The set removes duplicates, so a size of 8 means eight distinct, non-null frames.
    QCOMPARE(frames.size(), 8);
    // The second window shares no frame with the first, so each window makes its own.
    for (CustomItem *frame : second.m_RectItems)
        QVERIFY(!frames.contains(frame));
}

void MainWindowTest::scoreWidgets()
{
    JVMainWindows window;
    Ui::MainWindows *ui = window.ui;
    const QString red = QStringLiteral("color:red;font-family:'Microsoft YaHei';font-size:18px;");
    const QList<QLabel *> labels = {window.m_labelTotalScore, window.m_labelScoreLine, window.m_labelScoreTips,
                                    window.m_labelPageScore};
    for (QLabel *label : labels) {
        // All four score labels are direct children of tabWidget and stay hidden after
        // construction.
        QCOMPARE(label->parentWidget(), ui->tabWidget);
        QVERIFY(label->isHidden());
    }
    QCOMPARE(window.m_labelTotalScore->pos(), QPoint(341, 100));
    QCOMPARE(window.m_labelTotalScore->styleSheet(), red);
    // The score line sits 25 pixels below the total score, at 341,125 against 341,100.
    QCOMPARE(window.m_labelScoreLine->pos(), QPoint(341, 125));
    QVERIFY(!window.m_labelScoreLine->pixmap(Qt::ReturnByValue).isNull());
    // The page score sits 20 pixels right of imageWidget and 100 below it.
    QCOMPARE(window.m_labelPageScore->pos(), ui->imageWidget->pos() + QPoint(20, 100));
    QCOMPARE(window.m_labelPageScore->styleSheet(), red);
    QCOMPARE(window.m_labelScoreTips->styleSheet(),
             QStringLiteral("font-size:14px;font-family:'Microsoft YaHei';color:#f5a100;"));
    QCOMPARE(window.m_labelScoreTips->text(),
             QStringLiteral("tips:如需修改分数，客观题请修改答案，填空题请修改对错，主观题请直接修改分数"));
    QVERIFY(!window.m_imgMarkWrong.isNull() && !window.m_imgMarkRight.isNull());

    QVERIFY(window.m_tabButtonGroup.exclusive());
    QCOMPARE(window.m_tabButtonGroup.buttons(), (QList<QAbstractButton *>{ui->btnTabException, ui->btnTabNormal}));
    // In the exclusive group, the click checks btnTabNormal, unchecks btnTabException and shows
    // page 0 of stackedWidgetMulti.
    ui->btnTabNormal->click();
    QVERIFY(ui->btnTabNormal->isChecked() && !ui->btnTabException->isChecked());
    QCOMPARE(ui->stackedWidgetMulti->currentIndex(), 0);
}

void MainWindowTest::initConnectionsMakesEachRowOnce()
{
    JVMainWindows window;
    Ui::MainWindows *ui = window.ui;
    // One row per sender and signal that initConnections is expected to connect.
    const QList<QPair<QObject *, QMetaMethod>> rows = {
        {ui->exceptionPanel, QMetaMethod::fromSignal(&RWExceptionPanel::submitOptionalExceptions)},
        {ui->exceptionPanelMulti, QMetaMethod::fromSignal(&RWExceptionPanel::submitOptionalExceptions)},
        {ui->exceptionHandPanel, QMetaMethod::fromSignal(&RWExceptionPanel::submitOptionalExceptions)},
        {ui->exceptionPanel, QMetaMethod::fromSignal(&RWExceptionPanel::submitObjectExceptions)},
        {ui->exceptionPanelMulti, QMetaMethod::fromSignal(&RWExceptionPanel::submitObjectExceptions)},
        {ui->exceptionPanel, QMetaMethod::fromSignal(&RWExceptionPanel::ignoreObjectsExceptions)},
        {ui->exceptionPanelMulti, QMetaMethod::fromSignal(&RWExceptionPanel::ignoreObjectsExceptions)},
        {ui->exceptionHandPanel, QMetaMethod::fromSignal(&RWExceptionPanel::submitObjectExceptions)},
        {ui->exceptionHandPanel, QMetaMethod::fromSignal(&RWExceptionPanel::ignoreObjectsExceptions)},
        {ui->btnImgPre, QMetaMethod::fromSignal(&QPushButton::clicked)},
        {ui->btnImgNext, QMetaMethod::fromSignal(&QPushButton::clicked)},
        {ui->listStuNormal, QMetaMethod::fromSignal(&RWStudentList::itemClicked)},
        {ui->listStuNormalMulti, QMetaMethod::fromSignal(&RWStudentList::itemClicked)},
        {ui->listStuNormal, QMetaMethod::fromSignal(&RWStudentList::itemDeleted)},
        {ui->listStuNormalMulti, QMetaMethod::fromSignal(&RWStudentList::itemDeleted)},
        {ui->exceptionHandPanel, QMetaMethod::fromSignal(&RWExceptionPanel::submitSubjectException)},
        {ui->exceptionPanelMulti, QMetaMethod::fromSignal(&RWExceptionPanel::submitSubjectException)},
        {ui->tabCorrection, QMetaMethod::fromSignal(&QTabWidget::currentChanged)},
        {ui->tabCorrection, QMetaMethod::fromSignal(&QTabWidget::tabBarClicked)},
        {ui->btnSaveScore, QMetaMethod::fromSignal(&QPushButton::clicked)},
        {ui->btnReHandle, QMetaMethod::fromSignal(&QPushButton::clicked)},
        {ui->cBtn_HandReading, QMetaMethod::fromSignal(&QCheckBox::clicked)},
        {ui->checkBox_FirstCheck, QMetaMethod::fromSignal(&QCheckBox::clicked)},
        {ui->btnTabNormal, QMetaMethod::fromSignal(&QPushButton::clicked)},
        {ui->btnTabException, QMetaMethod::fromSignal(&QPushButton::clicked)},
    };
    // Keeps the table's length fixed, so a dropped or added row is noticed.
    QCOMPARE(rows.size(), 25);

    // A sender that appears in several rows gains one receiver per row.
    QHash<QPair<QObject *, int>, int> expected;
    // Counts are taken from the window as constructed, and only the increase caused by
    // initConnections is measured. In this table each sender and signal pair occurs once, so every
    // expected increase is 1.
    QHash<QPair<QObject *, int>, int> before;
    for (const auto &row : rows) {
        const QPair<QObject *, int> key(row.first, row.second.methodIndex());
        ++expected[key];
        before[key] = receiverCount(row.first, row.second);
    }
    window.initConnections();
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // The signal is rebuilt from its index on the sender's own meta-object, so the lookup
        // works across RWExceptionPanel, RWStudentList, QTabWidget and QPushButton senders.
        const QMetaMethod signal = it.key().first->metaObject()->method(it.key().second);
        QCOMPARE(receiverCount(it.key().first, signal) - before.value(it.key()), it.value());
    }
}

void MainWindowTest::waitFormFollowsItsSignal()
{
    JVMainWindows window;
    window.move(12, 34);
    // With 100, the wait form shows, is modal and covers the window exactly: position 12,34 and
    // size 1080 by 710. With 1000 it is hidden.
    emit window.showWaitForm(QStringLiteral("正在导出"), true, 100);
    QVERIFY(window.m_pWaitForm->isVisible());
    QVERIFY(window.m_pWaitForm->isModal());
    QCOMPARE(window.m_pWaitForm->geometry(), QRect(12, 34, 1080, 710));
    emit window.showWaitForm(QStringLiteral("正在导出"), true, 1000);
    QVERIFY(!window.m_pWaitForm->isVisible());
}

void MainWindowTest::screenshots_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<int>("correctionTab");
    // The row tag is the screenshot's file name, read back through currentDataTag; page is a tab
    // page's object name.
    QTest::newRow("window_scan.png") << "tab" << 1 << 1 << 0;
    QTest::newRow("window_review_normal.png") << "tab_2" << 1 << 1 << 0;
    QTest::newRow("window_review_sheet.png") << "tab_5" << 2 << 1 << 0;
    QTest::newRow("window_review_hand.png") << "tab_6" << 1 << 4 << 0;
    QTest::newRow("window_review_hand_students.png") << "tab_6" << 1 << 4 << 1;
    QTest::newRow("window_records.png") << "tab_3" << 1 << 1 << 0;
}

// The tab bar holds the review page of the mode the card values give.
void MainWindowTest::screenshots()
{
    QFETCH(QString, page);
    QFETCH(int, sheets);
    QFETCH(int, answerSheetType);
    // The globals are set before construction, which reads them, and are put back to 1 at once,
    // before any check that could return early, so later tests see the usual values.
    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iAnswerSheetType = answerSheetType;
    JVMainWindows window;
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 1;
    window.ui->tabWidget->setCurrentWidget(window.findChild<QWidget *>(page));
    QCOMPARE(window.ui->tabWidget->currentWidget()->objectName(), page);
    QFETCH(int, correctionTab);
    window.ui->tabCorrection->setCurrentIndex(correctionTab);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The window's background is translucent until its own painting: the
    // picture starts out transparent, not with what the buffer held.
    QPixmap shot(window.size());
    shot.fill(Qt::transparent);
    // render paints the window and its children into the pixmap without a screen grab, so the
    // picture works on any platform.
    window.render(&shot);
    QVERIFY(shot.save(DeskTest::screenshotPath(QStringLiteral("mainwindow"), QString::fromLatin1(QTest::currentDataTag()))));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
