// How the console's buttons meet the mouse, as the application object sets
// it up: the pointing hand on every styled button of every window, and no
// hover look left on a button after a menu or a popup had the mouse.
#include "DeskDb.h"
#include "DeskTest.h"
#include "JVFirstCheck.h"
#include "JVMainWindows.h"
#include "JVPopUpScanDriver.h"
#include "JVPopUpWindows.h"
#include "JVShowDetailImage.h"
#include "RuntimeDir.h"
#include "Sheetdesk.h"
#include "TestProcesses.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <memory>

namespace {

template <typename T>
T *topLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(widget))
            return found;
    }
    return nullptr;
}

// The button as it is drawn now.
QImage look(QAbstractButton *button)
{
    return button->grab().toImage();
}

// As a button the mouse was over when another window took the mouse: Qt
// marked it entered and saw the mouse move on it.
void hover(QAbstractButton *button)
{
    button->setAttribute(Qt::WA_UnderMouse, true);
    QMouseEvent move(QEvent::MouseMove, QPointF(button->rect().center()), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(button, &move);
}

} // namespace

class SheetdeskTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void styledButtonsShowTheHand_data();
    void styledButtonsShowTheHand();
    void everyStyledButtonOfTheWindowsShowsTheHand();
    void hoverEndsWithTheWindowThatHadTheMouse_data();
    void hoverEndsWithTheWindowThatHadTheMouse();
    void popupCloseButtonStartsPlain();

private:
    JVMainWindows *main() const { return m_desk->m_pMainWindow; }
    JVPopUpWindows *popup() const { return m_desk->m_pPopUp; }
    // The console's windows an operator meets, shown.
    QList<QWidget *> showWindows();

    std::unique_ptr<DeskDb> m_db;
    std::unique_ptr<Sheetdesk> m_desk;
};

void SheetdeskTest::initTestCase()
{
    TestProcesses::useOwnIpcNamespace();
}

void SheetdeskTest::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void SheetdeskTest::init()
{
    m_db = std::make_unique<DeskDb>();
    m_desk = std::make_unique<Sheetdesk>();
    QVERIFY(!m_desk->startFailed());
    // The mouse away from every window.
    QCursor::setPos(5, 5);
    main()->move(300, 300);
}

void SheetdeskTest::cleanup()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        window->hide();
    m_desk.reset();
    m_db.reset();
}

QList<QWidget *> SheetdeskTest::showWindows()
{
    QList<QWidget *> windows{m_desk.get(), main(), main()->findChild<JVFirstCheck *>(),
                             main()->findChild<JVPopUpScanDriver *>(), topLevel<JVShowDetailImage>(), popup()};
    // The viewer has no owner: it is found among the windows.
    if (windows.contains(nullptr))
        return {};
    for (QWidget *window : windows)
        window->show();
    return windows;
}

void SheetdeskTest::styledButtonsShowTheHand_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    const QList<QPair<const char *, QStringList>> buttons{
        {"JVMainWindows",
         {"btn_ChageSysid", "btn_ChageSysid_2", "btn_ChageSysid_4", "btn_ReRec", "btn_ReRec_2", "btnHandReRec",
          "btn_Search", "Btn_export", "btnImagePre", "btnImageNext", "btnImgPre", "btnImgNext", "Btn_Min", "Btn_close",
          "Btn_More", "btnStartScan", "Btn_UploadStuInfo", "Btn_GetZadeVudis", "Btn_SaveTips_4", "btn_ignore_4"}},
        {"JVFirstCheck", {"btnReCheck", "btnStartScan", "BtnPre", "Btn_Next"}},
        {"JVShowDetailImage", {"btnBig", "btnSmall", "btnRotate", "btnPre", "btnNext", "Btn_close"}},
        {"JVPopUpWindows", {"Btn_OK", "Btn_Close"}},
        {"JVPopUpScanDriver", {"Btn_OK", "Btn_Cancle"}},
    };
    for (const auto &window : buttons) {
        for (const QString &button : window.second)
            QTest::addRow("%s %s", window.first, qPrintable(button)) << QString::fromLatin1(window.first) << button;
    }
}

void SheetdeskTest::styledButtonsShowTheHand()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    const QList<QWidget *> windows = showWindows();
    QVERIFY(!windows.isEmpty());
    QWidget *owner = nullptr;
    for (QWidget *shown : windows) {
        if (shown->inherits(qPrintable(window)))
            owner = shown;
    }
    QVERIFY(owner);
    auto *found = owner->findChild<QAbstractButton *>(button);
    QVERIFY(found);
    QCOMPARE(found->cursor().shape(), Qt::PointingHandCursor);
}

// Whatever a window holds: a push or tool button with a style sheet of its
// own shows the hand, also one made after the window was shown.
void SheetdeskTest::everyStyledButtonOfTheWindowsShowsTheHand()
{
    const QList<QWidget *> windows = showWindows();
    QVERIFY(!windows.isEmpty());
    auto *late = new QPushButton(QStringLiteral("查看原卷"), main());
    late->setStyleSheet(QStringLiteral("QPushButton{color:blue;}"));
    late->show();
    int styled = 0;
    for (QWidget *window : windows) {
        for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
            if ((!qobject_cast<QPushButton *>(button) && !qobject_cast<QToolButton *>(button))
                || button->styleSheet().isEmpty())
                continue;
            ++styled;
            QVERIFY2(button->cursor().shape() == Qt::PointingHandCursor,
                     qPrintable(window->metaObject()->className() + QStringLiteral(" ") + button->objectName()));
        }
    }
    QVERIFY(styled > 40);
}

void SheetdeskTest::hoverEndsWithTheWindowThatHadTheMouse_data()
{
    QTest::addColumn<bool>("viaMenu");
    QTest::newRow("the title bar's menu") << true;
    QTest::newRow("a popup") << false;
}

// ≡ was under the mouse when its menu (or a popup) took the mouse; once that
// window is gone and the mouse is elsewhere, ≡ looks as it did before.
void SheetdeskTest::hoverEndsWithTheWindowThatHadTheMouse()
{
    QFETCH(bool, viaMenu);
    main()->show();
    QVERIFY(QTest::qWaitForWindowExposed(main()));
    auto *more = main()->findChild<QPushButton *>(QStringLiteral("Btn_More"));
    QVERIFY(more && more->menu());
    const QImage plain = look(more);
    hover(more);
    QVERIFY(look(more) != plain);

    if (viaMenu) {
        more->menu()->popup(more->mapToGlobal(QPoint(0, more->height())));
        QVERIFY(QTest::qWaitForWindowExposed(more->menu()));
        more->menu()->hide();
    } else {
        popup()->SetType(5, QStringLiteral("重新识别成功!"));
        popup()->show();
        QVERIFY(QTest::qWaitForWindowExposed(popup()));
        popup()->hide();
    }
    QVERIFY(!more->underMouse());
    QCOMPARE(look(more), plain);
    QVERIFY(DeskTest::screenshot(main(), QStringLiteral("shell"),
                                 QStringLiteral("title_after_%1.png").arg(viaMenu ? "menu" : "popup")));
}

// The popup's × was under the mouse when it closed the popup; the next
// popup shows it plain.
void SheetdeskTest::popupCloseButtonStartsPlain()
{
    popup()->SetType(5, QStringLiteral("重新识别成功!"));
    popup()->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup()));
    auto *close = popup()->findChild<QPushButton *>(QStringLiteral("Btn_Close"));
    QVERIFY(close);
    const QImage plain = look(close);
    hover(close);
    QVERIFY(look(close) != plain);
    close->click();
    QVERIFY(!popup()->isVisible());

    popup()->SetType(5, QStringLiteral("扫描仪中未找到纸张，请放入答题卡后重新扫描"));
    popup()->show();
    QVERIFY(QTest::qWaitForWindowExposed(popup()));
    QVERIFY(!close->underMouse());
    QCOMPARE(look(close), plain);
    QVERIFY(DeskTest::screenshot(popup(), QStringLiteral("shell"), QStringLiteral("popup_second_close.png")));
    popup()->hide();
}

DESK_TEST_MAIN(SheetdeskTest)
#include "tst_buttonlook.moc"
