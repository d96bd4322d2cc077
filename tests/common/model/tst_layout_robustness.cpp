/*
 * Feeds the card readers many damaged copies of the fixture card and checks that each one either
 * succeeds with a consistent layout or fails cleanly. mutatedCards_data builds every row from the
 * fixture. The rows come from JsonMutations with wrong values, deep nesting spliced in at random
 * paths, random byte flips, and oversized lists, group numbers, row counts and page counts.
 * mutatedCards runs SheetConf::unserialized and RWObjectEntity::loadAnswerCard on each text. On
 * success it checks the invariants that must hold, and on failure it checks the empty state.
 */
#include "CardFixture.h"
#include "JsonMutations.h"
#include "RWObjectEntity.h"
#include "SheetConf.h"

#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

using namespace CardFixture;

// Mutated copies of the fixture card: the readers must neither crash nor
// break their own invariants on any of them.
class TestLayoutRobustness : public QObject
{
    Q_OBJECT

private slots:
    void mutatedCards_data();
    void mutatedCards();
};

namespace {

// Builds an array of size elements cycling through 0 to 6, so a 20000-entry list repeats each
// value many times. A size of 0 or less gives an empty array.
QJsonArray hugeArray(int size)
{
    QJsonArray array;
    for (int i = 0; i < size; ++i)
        array.append(i % 7);
    return array;
}

// Values written in place of fixture fields: text, numbers far beyond int range, the first values
// past INT_MAX and INT_MIN, a fraction, a boolean, null, and empty or oddly shaped containers.
const QList<QJsonValue> kWrongValues{
    QStringLiteral("text"), 1e300, -1e300, 2147483648.0, -2147483649.0, 0, -1, 0.5, true, QJsonValue::Null,
    QJsonArray(), QJsonObject(), QJsonArray{1, 2, 3}, QJsonObject{{"top", "x"}},
    QJsonArray{QJsonObject{{"top", 1e308}, {"left", -1e308}}},
};

// Returns JSON text nested depth levels around a 1. For example, depth 2 gives [[1]] with arrays
// and {"k":{"k":1}} with objects.
QByteArray nested(int depth, bool arrays)
{
    const QByteArray open = arrays ? "[" : "{\"k\":";
    const QByteArray close = arrays ? "]" : "}";
    return open.repeated(depth) + "1" + close.repeated(depth);
}

} // namespace

void TestLayoutRobustness::mutatedCards_data()
{
    QTest::addColumn<QByteArray>("text");

    const QByteArray original = toBytes(card());
    const QJsonObject root = card();
    // A fixed seed makes every generated row identical on each run, so a failing row name can be
    // rerun.
    QRandomGenerator random(20261212);
    JsonMutations::addMutatedRows(original, root, kWrongValues, random);

    const QList<QVariantList> paths = JsonMutations::allPaths(root);
    for (int i = 0; i < 40; ++i) {
        const QVariantList path = paths.at(random.bounded(paths.size()));
        const int depth = QList<int>{3, 50, 500, 1100, 5000}.at(random.bounded(5));
        // The marker is set as an ordinary string, and its quoted form is then replaced in the
        // bytes, so the nesting reaches the readers as raw text.
        QByteArray text = toBytes(setAt(root, path, QStringLiteral("@@nest@@")));
        text.replace("\"@@nest@@\"", nested(depth, random.bounded(2) == 0));
        QTest::addRow("nested %d depth %d", i, depth) << text;
    }
    for (int i = 0; i < 40; ++i) {
        QByteArray text = original;
        // Five random positions get random bytes, which may break the syntax or only change a
        // value; the same position can be hit twice.
        for (int n = 0; n < 5; ++n)
            text[random.bounded(text.size())] = char(random.bounded(256));
        QTest::addRow("bytes %d", i) << text;
    }

    const QVariantList groupBlock = blockPath(1, 1, 0);
    QTest::newRow("huge numList") << toBytes(setAt(root, QVariantList(groupBlock) << QStringLiteral("numList"), hugeArray(20000)));
    QTest::newRow("huge ixList") << toBytes(setAt(root, QVariantList(groupBlock) << QStringLiteral("ixList"), hugeArray(20000)));
    // 2147483647 is INT_MAX as a group number.
    QTest::newRow("huge group") << toBytes(setAt(root, QVariantList(groupBlock) << QStringLiteral("chooseTopicGroup"), 2147483647));
    QTest::newRow("huge rows") << toBytes(setAt(root, blockPath(0, 0, 0) << QStringLiteral("rows"), 1e300));
    // 300 pages alternating copies of the two fixture pages, so each of their pageIndex values
    // appears 150 times.
    QJsonArray manyPages;
    for (int i = 0; i < 300; ++i)
        manyPages.append(valueAt(root, pagePath(i % 2)));
    QTest::newRow("many pages") << toBytes(setAt(root, confPath() << QStringLiteral("pageSheets"), manyPages));
    QTest::newRow("page index extremes")
        << toBytes(setAt(setAt(root, pagePath(0) << QStringLiteral("pageIndex"), -2147483648.0),
                         pagePath(1) << QStringLiteral("pageIndex"), 2147483647));
}

void TestLayoutRobustness::mutatedCards()
{
    QFETCH(QByteArray, text);

    SheetConf conf;
    if (conf.unserialized(text)) {
        QVERIFY(conf.errorText.isEmpty());
        // Pages pair up two per sheet. For example, pageCount 3 gives (3-1)/2+1 = 2 sheets, and
        // pageCount 0 gives 1 sheet.
        QCOMPARE(conf.sheets.size(), (conf.pageCount - 1) / 2 + 1);
        int pages = 0;
        for (const QVector<PageLayout> &sheet : qAsConst(conf.sheets))
            pages += sheet.size();
        QCOMPARE(pages, conf.pageCount);
        for (const OptQuestionGroup &group : conf.getChooseTopicGroups()) {
            // A group's numList must hold no duplicate, even when the card's numList was replaced
            // by hugeArray's repeating values.
            QCOMPARE(QSet<int>(group.numList.begin(), group.numList.end()).size(), group.numList.size());
            QVector<int> nums;
            QVector<int> ixs;
            // The results are not checked here; these lookups only have to return without crashing
            // on whatever the read produced.
            conf.findChooseTopicGroup(group.chooseTopicGroup, nums, ixs);
            if (!group.ixList.isEmpty())
                conf.getBlockRegions(group.ixList.first(), QStringLiteral("0"));
        }
        conf.getBlockRegions(13, QStringLiteral("0"));
    } else {
        // A failed read must leave error text and no sheets.
        QVERIFY(!conf.errorText.isEmpty());
        QVERIFY(conf.sheets.isEmpty());
    }

    RWObjectEntity entity;
    if (entity.loadAnswerCard(text)) {
        for (auto it = entity.items.cbegin(); it != entity.items.cend(); ++it) {
            // Every item is stored under its own ix, and fillObjectLayout must find a layout for
            // each loaded item.
            QCOMPARE(it.key(), it->ix);
            ObjectInfo probe;
            probe.ix = it.key();
            QVERIFY(entity.fillObjectLayout(probe));
        }
    } else {
        QVERIFY(entity.items.isEmpty());
    }
}

QTEST_MAIN(TestLayoutRobustness)
#include "tst_layout_robustness.moc"
