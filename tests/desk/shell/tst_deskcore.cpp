/*
 * Checks console code that needs no widgets. It covers the numeral text of small integers and that
 * default-built title and scan records start empty. It checks that the scan folder in the
 * start-scan payload stays under the store path whatever the ids hold. It also checks that this
 * process maps no widget library. The data-driven tests take their rows from the matching _data
 * slot. The scan-folder test must set the global store path and exam context before it builds the
 * payload, because both are read from globals.
 */
#include "ChineseNumerals.h"
#include "DeskPayloads.h"
#include "DeskTest.h"
#include "ExamChoiceStore.h"
#include "GlobalData.h"
#include "ScanItemInfo.h"
#include "SheetTitleInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

// The console's widget-free records, in a program that links no widgets.
class TestDeskCore : public QObject
{
    Q_OBJECT
private slots:
    void numerals_data();
    void numerals();
    void newRecordsHoldNothing();
    void scanFolderStaysInTheStore_data();
    void scanFolderStaysInTheStore();
    void noWidgetsInTheProcess();
};

void TestDeskCore::numerals_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("text");
    // Only 0 to 20 come back as numerals. Anything outside that range comes back as its decimal
    // digits, so 21 gives "21", -1 gives "-1" and 100 gives "100".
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
    // A default SheetTitleInfo marks every area with page index -1 and a null rect, so these two
    // values mean an area is unset.
    const SheetTitleInfo title;
    for (const SheetTitleArea &area : title.areas) {
        QCOMPARE(area.pageIndex, -1);
        QVERIFY(area.rect.isNull());
    }
    QVERIFY(title.list.isEmpty());

    // A default ScanItemInfo holds no paths, ids or answers, and zero for both its counts.
    const ScanItemInfo item;
    QVERIFY(item.imagePaths.isEmpty());
    QVERIFY(item.answerInfo.isEmpty() && item.stusysid.isEmpty() && item.guid.isEmpty());
    QCOMPARE(item.filled, 0);
    QCOMPARE(item.pageSheet, 0);
}

void TestDeskCore::scanFolderStaysInTheStore_data()
{
    QTest::addColumn<QString>("schoolId");
    QTest::addColumn<QString>("examId");
    QTest::addColumn<QString>("subjectId");
    // Each row mixes slashes and dot segments into the three ids. "mixed" also carries a
    // percent-encoded slash, which must not come back as a real separator.
    QTest::newRow("slashes") << QStringLiteral("1/2") << QStringLiteral("/etc") << QStringLiteral("S/");
    QTest::newRow("dots") << QStringLiteral("..") << QStringLiteral("../..") << QStringLiteral(".");
    QTest::newRow("mixed") << QStringLiteral("x/../../y") << QStringLiteral("E_1.2") << QStringLiteral("%2F..");
}

// The scan folder of message 0 is <store>/<school>/<exam>/<subject> whatever
// the exam service's ids hold, and its ids are encoded as the answer card's
// file name encodes them.
void TestDeskCore::scanFolderStaysInTheStore()
{
    QFETCH(QString, schoolId);
    QFETCH(QString, examId);
    QFETCH(QString, subjectId);

    const QString store = QStringLiteral("/data/images");
    // The store path and exam context are globals, so they are set before startScan builds the
    // payload that is expected to read them.
    GlobalData::g_strStorePath = store;
    GlobalData::setExamContext({examId, subjectId, schoolId, QStringLiteral("SH1")});
    const QString folder =
        QJsonDocument::fromJson(DeskPayloads::startScan(QStringLiteral("A"), false, false))
            .object()
            .value(QLatin1String("ScanImagePath"))
            .toString();

    // If cleanPath leaves the folder unchanged, no "..", "." or doubled slash survived the join.
    QCOMPARE(QDir::cleanPath(folder), folder);
    QVERIFY2(folder.startsWith(store + QLatin1Char('/')), qPrintable(folder));
    // With store "/data/images", the folder "/data/images/a/b/c" splits into [a, b, c]. Exactly
    // three non-empty, non-dot parts means each id became one path segment.
    const QStringList parts = folder.mid(store.size() + 1).split(QLatin1Char('/'));
    QCOMPARE(parts.size(), 3);
    for (const QString &part : parts)
        QVERIFY2(!part.isEmpty() && part != QLatin1String("..") && part != QLatin1String("."), qPrintable(folder));
    // The card file name must be <exam part>_<subject part>.json, so the folder and the file name
    // encode the exam and subject ids the same way. Parts 1 and 2 are those two segments.
    QCOMPARE(QFileInfo(ExamChoiceStore::answerCardPath(store, examId, subjectId)).fileName(),
             parts.at(1) + QLatin1Char('_') + parts.at(2) + QStringLiteral(".json"));
}

// desk_logic is all this program links of the console: no widget library
// may come with it.
void TestDeskCore::noWidgetsInTheProcess()
{
    // /proc/self/maps lists every shared object mapped into this process, so this check needs
    // Linux. Finding Qt5Core proves the listing was read, and the absence of Qt5Widgets proves
    // what was linked.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt5Core"));
    QVERIFY(!mapped.contains("libQt5Widgets"));
}

DESK_TEST_MAIN(TestDeskCore)
#include "tst_deskcore.moc"
