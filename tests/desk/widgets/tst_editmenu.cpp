/*
 * Checks EditMenu's three stacked pages: page 0 with the edit button, page 1 with the right and
 * wrong buttons, and page 2 with a score spin box. Each button must hide the menu before emitting
 * editItem or judged. setScore reports scoreChanged whether or not the menu is shown, and the last
 * test saves a screenshot of each page.
 */
#include "DeskTest.h"
#include "EditMenu.h"

#include <QDoubleSpinBox>
#include <QPushButton>
#include <QStackedWidget>

namespace {
QPushButton *button(EditMenu &menu, const QString &name)
{
    return menu.findChild<QPushButton *>(name);
}
QStackedWidget *pages(EditMenu &menu)
{
    return menu.findChild<QStackedWidget *>(QStringLiteral("pages"));
}
}

class TestEditMenu : public QObject
{
    Q_OBJECT
private slots:
    void newMenuOffersEditOnly();
    void buttonsHideThenReport_data();
    void buttonsHideThenReport();
    void scoreChangesAreReported();
    void screenshots();
};

void TestEditMenu::newMenuOffersEditOnly()
{
    EditMenu menu;
    menu.show();
    QCOMPARE(pages(menu)->currentIndex(), 0);
    QVERIFY(button(menu, QStringLiteral("btnEdit"))->isVisible());
    QCOMPARE(button(menu, QStringLiteral("btnEdit"))->text(), QStringLiteral("编辑"));
    QPushButton *remove = button(menu, QStringLiteral("btnDelete"));
    QVERIFY(!remove->isVisible() && !remove->isEnabled());
}

void TestEditMenu::buttonsHideThenReport_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("arguments");
    QTest::newRow("edit") << 0 << QStringLiteral("btnEdit") << QStringLiteral("editItem()") << QVariantList{};
    QTest::newRow("right") << 1 << QStringLiteral("btnRight") << QStringLiteral("judged(bool)")
                           << QVariantList{true};
    QTest::newRow("wrong") << 1 << QStringLiteral("btnWrong") << QStringLiteral("judged(bool)")
                           << QVariantList{false};
}

void TestEditMenu::buttonsHideThenReport()
{
    QFETCH(int, page);
    QFETCH(QString, button);
    QFETCH(QString, signal);
    EditMenu menu;
    menu.setPage(page);
    menu.show();
    // The leading 2 is the code Qt's SIGNAL macro puts before a signature, which the string form
    // of QSignalSpy needs.
    const QByteArray signature = QByteArray("2") + signal.toLatin1();
    QSignalSpy reported(&menu, signature.constData());
    // Each button hides the menu before it reports.
    QList<bool> visibleWhenReported;
    // Both lambdas record the menu's visibility at emission. Only the pressed button's signal
    // fires, so a single false entry shows the hide came first. The click below calls ::button
    // because the fetched QString named button hides the helper.
    connect(&menu, &EditMenu::editItem, this, [&] { visibleWhenReported << menu.isVisible(); });
    connect(&menu, &EditMenu::judged, this, [&] { visibleWhenReported << menu.isVisible(); });

    ::button(menu, button)->click();
    QCOMPARE(reported.count(), 1);
    QTEST(reported.at(0), "arguments");
    QCOMPARE(visibleWhenReported, QList<bool>{false});
}

void TestEditMenu::scoreChangesAreReported()
{
    EditMenu menu;
    QSignalSpy changed(&menu, &EditMenu::scoreChanged);
    // The change is reported once per call, even while the menu has never been shown.
    menu.setScore(3.5f);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toFloat(), 3.5f);

    menu.show();
    // Unlike the buttons, switching to the score page leaves the menu showing.
    menu.setPage(2);
    QVERIFY(menu.findChild<QDoubleSpinBox *>(QStringLiteral("spinBoxScore"))->isVisible());
    QVERIFY(menu.isVisible());
}

void TestEditMenu::screenshots()
{
    for (int page = 0; page < 3; ++page) {
        EditMenu menu;
        menu.setPage(page);
        menu.setScore(7.5f);
        menu.show();
        QVERIFY(DeskTest::screenshot(&menu, QStringLiteral("widgets"), QStringLiteral("editmenu_%1.png").arg(page)));
    }
}

DESK_TEST_MAIN(TestEditMenu)
#include "tst_editmenu.moc"
