#include "ChineseNumerals.h"
#include "DeskTest.h"
#include "ScanItemInfo.h"
#include "SheetTitleInfo.h"

#include <QFile>

// The console's widget-free records, in a program that links no widgets.
class TestDeskCore : public QObject
{
    Q_OBJECT
private slots:
    void numerals_data();
    void numerals();
    void newRecordsHoldNothing();
    void noWidgetsInTheProcess();
};

void TestDeskCore::numerals_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("零");
    QTest::newRow("1") << 1 << QStringLiteral("一");
    QTest::newRow("10") << 10 << QStringLiteral("十");
    QTest::newRow("11") << 11 << QStringLiteral("十一");
    QTest::newRow("20, the last of the table") << 20 << QStringLiteral("二十");
    QTest::newRow("21, past the table") << 21 << QStringLiteral("21");
    QTest::newRow("-1") << -1 << QStringLiteral("-1");
    QTest::newRow("100") << 100 << QStringLiteral("100");
}

void TestDeskCore::numerals()
{
    QFETCH(int, n);
    QFETCH(QString, text);
    QCOMPARE(ChineseNumerals::text(n), text);
}

void TestDeskCore::newRecordsHoldNothing()
{
    const SheetTitleInfo title;
    for (const SheetTitleArea &area : title.areas) {
        QCOMPARE(area.pageIndex, -1);
        QVERIFY(area.rect.isNull());
    }
    QVERIFY(title.list.isEmpty());

    const ScanItemInfo item;
    QVERIFY(item.imagePaths.isEmpty());
    QVERIFY(item.answerInfo.isEmpty() && item.stusysid.isEmpty() && item.guid.isEmpty());
    QCOMPARE(item.filled, 0);
    QCOMPARE(item.pageSheet, 0);
}

// desk_logic is all this program links of the console: no widget library
// may come with it.
void TestDeskCore::noWidgetsInTheProcess()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt5Core"));
    QVERIFY(!mapped.contains("libQt5Widgets"));
}

DESK_TEST_MAIN(TestDeskCore)
#include "tst_deskcore.moc"
