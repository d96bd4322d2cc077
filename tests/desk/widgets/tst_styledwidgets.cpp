/*
 * Checks that RWLabel and RWCheckBox pick up their shared styling, and that RWCheckBox reports
 * clicks only when it is built with text. It then saves a screenshot of both kinds of widget in a
 * small layout. Each test builds its own widgets on the stack or under a local window, so nothing
 * carries over from one test to the next.
 */
#include "DeskTest.h"
#include "RWCheckBox.h"
#include "RWLabel.h"

#include <QVBoxLayout>

class TestStyledWidgets : public QObject
{
    Q_OBJECT
private slots:
    void labelTakesTheSharedRule_data();
    void labelTakesTheSharedRule();
    void checkBoxWithTextReportsClicks();
    void plainCheckBoxStaysPlain();
    void screenshot();
};

void TestStyledWidgets::labelTakesTheSharedRule_data()
{
    QTest::addColumn<bool>("withText");
    // The two rows cover both RWLabel constructors, and both must give the same object name, font
    // size and colour.
    QTest::newRow("parent only") << false;
    QTest::newRow("text, parent, flags") << true;
}

void TestStyledWidgets::labelTakesTheSharedRule()
{
    QFETCH(bool, withText);
    QWidget window;
    RWLabel *label = withText ? new RWLabel(QStringLiteral("客观题"), &window, Qt::WindowFlags())
                              : new RWLabel(&window);
    // Polishing applies the style before the font and palette are read, so the values compared
    // below are the styled ones rather than the defaults.
    label->ensurePolished();
    QCOMPARE(label->objectName(), QStringLiteral("rwlabel"));
    QCOMPARE(label->font().pixelSize(), 14);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(102, 102, 102));
}

void TestStyledWidgets::checkBoxWithTextReportsClicks()
{
    RWCheckBox box(QStringLiteral("B"));
    QSignalSpy clicks(&box, &RWCheckBox::stateChanged);
    box.click();
    box.click();
    // Two clicks give true and then false, and the setChecked call must add no third record, so
    // only clicks count here.
    box.setChecked(true);
    QCOMPARE(clicks.count(), 2);
    QCOMPARE(clicks.at(0), (QVariantList{QStringLiteral("B"), true}));
    QCOMPARE(clicks.at(1), (QVariantList{QStringLiteral("B"), false}));
    QVERIFY(!box.styleSheet().isEmpty());
}

void TestStyledWidgets::plainCheckBoxStaysPlain()
{
    QWidget window;
    RWCheckBox box(&window);
    QSignalSpy clicks(&box, &RWCheckBox::stateChanged);
    box.click();
    QVERIFY(box.isChecked());
    // A check box built without text still toggles when clicked, but it emits nothing and gets no
    // style sheet.
    QCOMPARE(clicks.count(), 0);
    QVERIFY(box.styleSheet().isEmpty());
}

void TestStyledWidgets::screenshot()
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background:white;"));
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new RWLabel(QStringLiteral("题组一中选做的题目为:")));
    layout->addWidget(new RWLabel(QStringLiteral("第13题 满分10分")));
    for (const QString &text : {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("选做题 15"),
                                QStringLiteral("选做题 16")}) {
        auto *box = new RWCheckBox(text);
        // Only "B" and the text ending in 16 start checked, so the picture shows both states of
        // the check box.
        box->setChecked(text == QLatin1String("B") || text.endsWith(QLatin1String("16")));
        layout->addWidget(box);
    }
    window.resize(260, 220);
    window.show();
    // The test fails when DeskTest::screenshot returns false.
    QVERIFY(DeskTest::screenshot(&window, QStringLiteral("widgets"), QStringLiteral("styled.png")));
}

DESK_TEST_MAIN(TestStyledWidgets)
#include "tst_styledwidgets.moc"
