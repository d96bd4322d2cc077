/*
 * Checks SheetConf and its reader helpers against the fixture card from CardFixture and against
 * edited copies of it. Most tests parse the fixture with unserialized, or change one key with
 * setAt before parsing. They then compare the resulting sheets, pages, sections, blocks and
 * optional-question groups with fixed values. The free reader, array, rectangle and image helpers
 * are also tested on their own, mostly through data-driven rows. failures also checks that a
 * failed read clears what an earlier successful read left behind.
 */
#include "CardFixture.h"
#include "PageRoi.h"
#include "SheetConf.h"
#include "SheetConfReaders.h"
#include "SheetConfUtils.h"

#include <QPainter>
#include <QtTest>

using namespace CardFixture;

// Lets a list of sheets, each a list of page indexes, be a QTest data column in pagesIntoSheets.
Q_DECLARE_METATYPE(QVector<QVector<int>>)

class TestLayoutSheetConf : public QObject
{
    Q_OBJECT

private slots:
    void readsFixture();
    void regionsOfWrittenItems_data();
    void regionsOfWrittenItems();
    void answerSheetType_data();
    void answerSheetType();
    void pagesIntoSheets_data();
    void pagesIntoSheets();
    void sectionReader();
    void blockReader_data();
    void blockReader();
    void smallTopicIxs();
    void readRectKeys_data();
    void readRectKeys();
    void groupOverTwoSections();
    void groupWithShortIxList();
    void groupsNeedAllThreeKeys();
    void groupsBuiltOnce();
    void failures_data();
    void failures();
    void bitsToIndexesTable_data();
    void bitsToIndexesTable();
    void stitch();
    void scaledRect_data();
    void scaledRect();
    void arrayHelpers();
};

void TestLayoutSheetConf::readsFixture()
{
    SheetConf conf;
    QVERIFY2(conf.unserialized(bytes()), qPrintable(conf.errorText));
    QCOMPARE(conf.errorText, QString());
    QCOMPARE(conf.paperName, QStringLiteral("A4"));
    QCOMPARE(conf.answerSheetType, 1);
    QCOMPARE(conf.pageCount, 2);
    QCOMPARE(conf.sheets.size(), 1);
    QCOMPARE(conf.sheets[0].size(), 2);

    const PageLayout &front = conf.sheets[0][0];
    const PageLayout &back = conf.sheets[0][1];
    QCOMPARE(front.pageIndex, 0);
    QCOMPARE(front.isFront, 1);
    QCOMPARE(back.isFront, 0);
    QCOMPARE(front.sections.size(), 3);
    QCOMPARE(back.sections.size(), 4);

    const SheetSection &objective = front.sections[0];
    QCOMPARE(objective.type, QStringLiteral("Object"));
    // Card rects are written top first, so this section starts at x 80, y 400.
    QCOMPARE(objective.rect, QRectF(80, 400, 1080, 250));
    QCOMPARE(objective.blocks.size(), 3);
    const TopicBlock &single = objective.blocks[0];
    QCOMPARE(single.typeIndex, 0);
    QCOMPARE(single.numList, QVector<int>({1, 2, 3, 4, 5}));
    // rows and chooseCount come from the card here; rowOffset and colOffset are the steps between
    // option boxes down and across.
    QCOMPARE(single.rows, 5);
    QCOMPARE(single.chooseCount, 4);
    QCOMPARE(single.chooses, QStringList({"A", "B", "C", "D"}));
    QCOMPARE(single.position, QRectF(100, 420, 320, 210));
    QCOMPARE(single.firstOption, QRectF(160, 440, 40, 24));
    QCOMPARE(single.rowOffset, 36.0);
    QCOMPARE(single.colOffset, 60.0);
    QCOMPARE(objective.blocks[2].typeIndex, 2);
    QCOMPARE(objective.blocks[2].chooses, QStringList({"T", "F"}));

    const SheetSection &fill = front.sections[1];
    QCOMPARE(fill.type, QStringLiteral("FillBlank"));
    QCOMPARE(fill.blocks[0].smallTopicList.size(), 2);
    QCOMPARE(fill.blocks[0].smallTopicList[1].blankPosition, QRectF(610, 20, 450, 110));
    // Fill-in blocks are not objective: no option geometry is read.
    QCOMPARE(fill.blocks[0].rows, 10);
    // Rows 10 and chooseCount 8 are the values a non-objective block ends up with; blockReader
    // expects the same pair for type 4 and for written answers.
    QCOMPARE(fill.blocks[0].chooseCount, 8);

    const TopicBlock &q13 = front.sections[2].blocks[0];
    QVERIFY(q13.hasScoreBar);
    QCOMPARE(q13.scoreBarRect, QRectF(560, 10, 500, 40));
    // Parts of a split question carry a nonzero blockIndex string, and getBlockRegions is queried
    // with that same string in regionsOfWrittenItems.
    QCOMPARE(back.sections[2].blocks[0].blockIndex, QStringLiteral("1"));

    // The fixture holds one optional group, questions 15 and 16, whose single region lies on the
    // back page.
    QCOMPARE(conf.groups.size(), 1);
    const OptQuestionGroup &group = conf.groups[0];
    QCOMPARE(group.chooseTopicGroup, 1);
    QCOMPARE(group.chooseTopicMode, 1);
    QCOMPARE(group.blockIndex, QStringLiteral("0"));
    QCOMPARE(group.topicType, QStringLiteral("AnswerQuestion"));
    QCOMPARE(group.numList, QVector<int>({15, 16}));
    QCOMPARE(group.ixList, QVector<int>({15, 16}));
    QCOMPARE(group.regions.size(), 1);
    QCOMPARE(group.regions[0].pageIndex, 1);
    QCOMPARE(group.regions[0].rect, QRectF(80, 600, 1080, 500));

    // The sentinel 99s show that a missed lookup leaves both output vectors untouched. A hit
    // replaces their contents rather than appending to them.
    QVector<int> nums{99};
    QVector<int> ixs{99};
    QVERIFY(!conf.findChooseTopicGroup(2, nums, ixs));
    QCOMPARE(nums, QVector<int>{99});
    QVERIFY(conf.findChooseTopicGroup(1, nums, ixs));
    QCOMPARE(nums, QVector<int>({15, 16}));
    QCOMPARE(ixs, QVector<int>({15, 16}));
}

void TestLayoutSheetConf::regionsOfWrittenItems_data()
{
    // Each row gives the pages and top edges of the regions getBlockRegions must return, in order.
    // Empty lists mean no region at all.
    QTest::addColumn<int>("ix");
    QTest::addColumn<QString>("blockIndex");
    QTest::addColumn<QList<int>>("pages");
    QTest::addColumn<QList<double>>("tops");

    QTest::newRow("whole question") << 13 << "0" << QList<int>{0} << QList<double>{870};
    QTest::newRow("first part") << 17 << "1" << QList<int>{1} << QList<double>{1140};
    QTest::newRow("second part") << 17 << "2" << QList<int>{1} << QList<double>{1420};
    // Asking for a split question with blockIndex "0" finds nothing; each part must be asked for
    // by its own index.
    QTest::newRow("split item as whole") << 17 << "0" << QList<int>{} << QList<double>{};
    QTest::newRow("group question") << 15 << "0" << QList<int>{1} << QList<double>{600};
    // Question 16 is not the first question of its block, yet it still gets the group's region at
    // top 600.
    QTest::newRow("second of group is not first block's first") << 16 << "0" << QList<int>{1} << QList<double>{600};
    // Objective and fill-in questions have no written-answer region.
    QTest::newRow("objective item") << 3 << "0" << QList<int>{} << QList<double>{};
    QTest::newRow("fill-in item") << 11 << "0" << QList<int>{} << QList<double>{};
}

void TestLayoutSheetConf::regionsOfWrittenItems()
{
    QFETCH(int, ix);
    QFETCH(QString, blockIndex);
    QFETCH(QList<int>, pages);
    QFETCH(QList<double>, tops);
    SheetConf conf;
    QVERIFY(conf.unserialized(bytes()));
    const QList<PageRoi> regions = conf.getBlockRegions(ix, blockIndex);
    QCOMPARE(regions.size(), pages.size());
    for (int i = 0; i < regions.size(); ++i) {
        QCOMPARE(regions[i].pageIndex, pages[i]);
        QCOMPARE(regions[i].rect.top(), tops[i]);
    }
}

void TestLayoutSheetConf::answerSheetType_data()
{
    QTest::addColumn<QJsonValue>("typeValue");
    QTest::addColumn<QString>("sectionType");
    QTest::addColumn<int>("expectedType");
    QTest::addColumn<QRectF>("firstBlock");

    // answerSheetType 2 moves objective blocks from (100, 420) to (180, 820), that is 80 across
    // and 400 down. The other rows leave positions as read.
    const QRectF asRead(100, 420, 320, 210);
    const QRectF moved(180, 820, 320, 210);
    // A missing key reads as 1, while the text "2" reads as 0 and causes no move.
    QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << "Object" << 1 << asRead;
    QTest::newRow("1") << QJsonValue(1) << "Object" << 1 << asRead;
    QTest::newRow("2 moves objective blocks") << QJsonValue(2) << "Object" << 2 << moved;
    QTest::newRow("2 single-choice section") << QJsonValue(2) << "SingleChoice" << 2 << moved;
    QTest::newRow("2 judge section") << QJsonValue(2) << "Judge" << 2 << moved;
    QTest::newRow("3") << QJsonValue(3) << "Object" << 3 << asRead;
    QTest::newRow("4 hand mode") << QJsonValue(4) << "Object" << 4 << asRead;
    QTest::newRow("text") << QJsonValue("2") << "Object" << 0 << asRead;
}

void TestLayoutSheetConf::answerSheetType()
{
    QFETCH(QJsonValue, typeValue);
    QFETCH(QString, sectionType);
    QFETCH(int, expectedType);
    QFETCH(QRectF, firstBlock);
    QJsonObject root = setAt(card(), confPath() << QStringLiteral("answerSheetType"), typeValue);
    // The section's type name is varied to show that SingleChoice and Judge are both read as
    // Object and moved like it.
    root = setAt(root, sectionPath(0, 0) << QStringLiteral("type"), sectionType);
    SheetConf conf;
    QVERIFY(conf.unserialized(toBytes(root)));
    QCOMPARE(conf.answerSheetType, expectedType);
    const SheetSection &section = conf.sheets[0][0].sections[0];
    QCOMPARE(section.type, QStringLiteral("Object"));
    QCOMPARE(section.blocks[0].position, firstBlock);
    // Only objective sections are moved.
    QCOMPARE(conf.sheets[0][0].sections[1].blocks[0].position, QRectF(90, 690, 1060, 140));
}

void TestLayoutSheetConf::pagesIntoSheets_data()
{
    QTest::addColumn<QList<int>>("pageIndexes");
    QTest::addColumn<QVector<QVector<int>>>("sheets");

    // Pages are sorted by pageIndex and then paired into sheets of two, and an odd page sits alone
    // in the last sheet.
    QTest::newRow("3 1 2") << QList<int>{3, 1, 2} << QVector<QVector<int>>{{1, 2}, {3}};
    QTest::newRow("five pages") << QList<int>{4, 0, 3, 1, 2} << QVector<QVector<int>>{{0, 1}, {2, 3}, {4}};
    // With no pages, (0-1)/2+1 is 1 in integer division, so one empty sheet remains.
    QTest::newRow("no pages") << QList<int>{} << QVector<QVector<int>>{{}};
    QTest::newRow("one page") << QList<int>{7} << QVector<QVector<int>>{{7}};
}

void TestLayoutSheetConf::pagesIntoSheets()
{
    QFETCH(QList<int>, pageIndexes);
    QFETCH(QVector<QVector<int>>, sheets);
    const QJsonObject page0 = valueAt(card(), pagePath(0)).toObject();
    QJsonArray pages;
    for (int index : pageIndexes) {
        QJsonObject page = page0;
        page[QStringLiteral("pageIndex")] = index;
        pages.append(page);
    }
    // A non-object entry is added to every list. pageCount still equals the number of real pages,
    // which shows that the entry is skipped.
    pages.append(QStringLiteral("not a page"));
    SheetConf conf;
    QVERIFY(conf.unserialized(toBytes(setAt(card(), confPath() << QStringLiteral("pageSheets"), pages))));
    QCOMPARE(conf.pageCount, pageIndexes.size());
    QVector<QVector<int>> got;
    for (const QVector<PageLayout> &sheet : qAsConst(conf.sheets)) {
        QVector<int> indexes;
        for (const PageLayout &page : sheet)
            indexes.append(page.pageIndex);
        got.append(indexes);
    }
    QCOMPARE(got, sheets);
}

void TestLayoutSheetConf::sectionReader()
{
    const QJsonObject objective = valueAt(card(), sectionPath(0, 0)).toObject();

    // Without contents.position, the section keeps its type but has a null rect and no blocks.
    QJsonObject noPosition = setAt(objective, {QStringLiteral("contents"), QStringLiteral("position")}, QJsonValue::Undefined);
    SheetSection section = readSheetSection(noPosition, 1);
    QCOMPARE(section.type, QStringLiteral("Object"));
    QVERIFY(section.rect.isNull());
    QVERIFY(section.blocks.isEmpty());

    QJsonObject single = setAt(objective, {QStringLiteral("type")}, QStringLiteral("SingleChoice"));
    section = readSheetSection(single, 1);
    QCOMPARE(section.type, QStringLiteral("Object"));
    QCOMPARE(section.blocks.size(), 3);

    // A non-string type reads as an empty type, yet blocks are still read. A non-object branch
    // entry still becomes a block, with typeIndex -1 and rows 0, so the count stays 3.
    QJsonObject odd = setAt(objective, {QStringLiteral("type")}, 7);
    odd = setAt(odd, {QStringLiteral("contents"), QStringLiteral("branch"), 1}, QStringLiteral("junk"));
    section = readSheetSection(odd, 1);
    QCOMPARE(section.type, QString());
    QCOMPARE(section.blocks.size(), 3);
    QCOMPARE(section.blocks[1].typeIndex, -1);
    QCOMPARE(section.blocks[1].rows, 0);

    // isFront given as the string "true" and a missing pageIndex both read as -1, and non-object
    // entries in sections still produce sections.
    const PageLayout page = readPageLayout({{"isFront", "true"}, {"sections", QJsonArray{1, QJsonObject()}}}, 1);
    QCOMPARE(page.isFront, -1);
    QCOMPARE(page.pageIndex, -1);
    QCOMPARE(page.sections.size(), 2);
}

void TestLayoutSheetConf::blockReader_data()
{
    QTest::addColumn<QJsonObject>("block");
    QTest::addColumn<int>("typeIndex");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("chooseCount");
    QTest::addColumn<int>("choices");
    QTest::addColumn<QString>("blockIndex");

    const QJsonObject judge = valueAt(card(), blockPath(0, 0, 2)).toObject();
    // The judge block has two rows and the two choices T and F.
    QTest::newRow("judge") << judge << 2 << 2 << 2 << 2 << "0";
    QJsonObject typed = judge;
    typed["type"] = 4;
    // Type 4 overrides the judge's type name. No options are read, so firstOption stays null, and
    // rows and chooseCount become 10 and 8.
    QTest::newRow("type 4 stops option reading") << typed << 4 << 10 << 8 << 0 << "0";
    QJsonObject noRows = judge;
    noRows.remove("rows");
    noRows["numList"] = QJsonArray{1, 2, 3, 4, 5, 6, 7};
    // Without a rows key, rows is taken from numList's length, 7 here.
    QTest::newRow("rows from numList") << noRows << 2 << 7 << 2 << 2 << "0";
    QJsonObject unknown = judge;
    unknown["subAreaTopicType"] = "Essay";
    unknown["blockIndex"] = 3;
    // An unknown type name gives typeIndex -1, but options are still read, and a numeric
    // blockIndex 3 reads as the string "3".
    QTest::newRow("unknown type name") << unknown << -1 << 2 << 2 << 2 << "3";
    QJsonObject written = valueAt(card(), blockPath(1, 2, 0)).toObject();
    written["chooses"] = QJsonArray{"A"};
    written["rows"] = 4;
    // A written-answer block ignores the chooses and rows the card gives it.
    QTest::newRow("written answer") << written << 4 << 10 << 8 << 0 << "1";
}

void TestLayoutSheetConf::blockReader()
{
    QFETCH(QJsonObject, block);
    QFETCH(int, typeIndex);
    QFETCH(int, rows);
    QFETCH(int, chooseCount);
    QFETCH(int, choices);
    QFETCH(QString, blockIndex);
    const TopicBlock read = readTopicBlock(block);
    QCOMPARE(read.typeIndex, typeIndex);
    QCOMPARE(read.rows, rows);
    QCOMPARE(read.chooseCount, chooseCount);
    QCOMPARE(read.chooses.size(), choices);
    QCOMPARE(read.blockIndex, blockIndex);
    // firstOption must be null exactly when no choice was read.
    QCOMPARE(read.firstOption.isNull(), choices == 0);
}

void TestLayoutSheetConf::smallTopicIxs()
{
    // The last topic has ixs as a number and no ix at all.
    const QJsonArray topics{
        QJsonObject{{"ix", 1}, {"ixs", "1.2.3"}},
        QJsonObject{{"ix", 2}, {"ixs", "1.2"}},
        QJsonObject{{"ix", 3}, {"ixs", "1.5.9"}},
        QJsonObject{{"ix", 4}},
        QJsonObject{{"ix", 5}, {"ixs", "..."}},
        QJsonObject{{"ixs", 12}},
    };
    const TopicBlock block = readTopicBlock({{"type", 4}, {"smallTopicList", topics}});
    QStringList ixs;
    for (const SmallTopic &topic : block.smallTopicList)
        ixs << topic.ixs;
    // ixs keeps the middle field of a dotted string, so "1.2.3" gives "2" and "1.5.9" gives "5". A
    // two-field string and a number give "0", and "..." gives an empty string. Topic 4, which
    // lacks the key, is expected to read "5", the same as the topic before it.
    QCOMPARE(ixs, QStringList({"2", "0", "5", "5", "", "0"}));
    QCOMPARE(block.smallTopicList[5].ix, 0);
    QVERIFY(block.smallTopicList[5].framePosition.isNull());
}

void TestLayoutSheetConf::readRectKeys_data()
{
    QTest::addColumn<QJsonObject>("obj");
    QTest::addColumn<double>("factor");
    QTest::addColumn<QRectF>("rect");

    // rect() takes top, left, width, height, so rect(10, 20, 30, 40) reads as x 20, y 10. The
    // factor multiplies all four values.
    QTest::newRow("all four") << rect(10, 20, 30, 40) << 1.0 << QRectF(20, 10, 30, 40);
    QTest::newRow("scaled") << rect(10, 20, 30, 40) << 2.0 << QRectF(40, 20, 60, 80);
    // A present edge is set while the opposite edge stays at 0. Top 10 with no height therefore
    // leaves height -10, and left 5 with no width leaves width -5.
    QTest::newRow("only top") << QJsonObject{{"top", 10}} << 1.0 << QRectF(0, 10, 0, -10);
    QTest::newRow("top and left") << QJsonObject{{"top", 10}, {"left", 5}} << 1.0 << QRectF(5, 10, -5, -10);
    QTest::newRow("no top") << QJsonObject{{"left", 5}, {"width", 7}, {"height", 9}} << 1.0 << QRectF(5, 0, 7, 9);
    // A top given as text counts as missing and reads as 0.
    QTest::newRow("text value") << QJsonObject{{"top", "10"}, {"left", 5}, {"width", 7}, {"height", 9}} << 1.0
                                << QRectF(5, 0, 7, 9);
    QTest::newRow("fractions") << rect(1.5, 2.25, 3.5, 4.75) << 1.0 << QRectF(2.25, 1.5, 3.5, 4.75);
    QTest::newRow("empty") << QJsonObject() << 1.0 << QRectF(0, 0, 0, 0);
}

void TestLayoutSheetConf::readRectKeys()
{
    QFETCH(QJsonObject, obj);
    QFETCH(double, factor);
    QFETCH(QRectF, rect);
    QCOMPARE(readRect(obj, factor), rect);
}

namespace {

// A written-answer section whose first block belongs to optional group `group`.
QJsonObject groupSection(double top, int group, const QJsonArray &nums, const QJsonArray &ixs)
{
    // All three group keys (chooseTopicModel, chooseTopicGroup and choosePosition) are set, and
    // groupsNeedAllThreeKeys spoils one at a time.
    const QJsonObject block{
        {"subAreaTopicType", "AnswerQuestion"}, {"numList", nums}, {"ixList", ixs},
        {"chooseTopicModel", 1}, {"chooseTopicGroup", group},
        {"choosePosition", QJsonArray{rect(8, 10, 40, 24), rect(8, 150, 40, 24)}},
    };
    // The section rect becomes x 80, y top, 1080 wide and 300 high; groups take it as their
    // region.
    return {{"type", "AnswerQuestion"},
            {"contents", QJsonObject{{"position", rect(top, 80, 1080, 300)}, {"branch", QJsonArray{block}}}}};
}

QByteArray cardWithSections(const QJsonArray &page0Sections, const QJsonArray &page1Sections)
{
    // Only the two pages' sections are replaced; the rest of the fixture card stays as it is.
    QJsonObject root = setAt(card(), pagePath(0) << QStringLiteral("sections"), page0Sections);
    root = setAt(root, pagePath(1) << QStringLiteral("sections"), page1Sections);
    return toBytes(root);
}

} // namespace

void TestLayoutSheetConf::groupOverTwoSections()
{
    // Group 3 appears on both pages, and group 5 appears only on the back page.
    const QByteArray text = cardWithSections(
        {groupSection(100, 3, {21, 22}, {30, 31})},
        {groupSection(200, 5, {40, 41}, {50, 51}), groupSection(600, 3, {22, 23}, {31, 32})});
    SheetConf conf;
    QVERIFY(conf.unserialized(text));
    QCOMPARE(conf.groups.size(), 2);
    const OptQuestionGroup &three = conf.groups[0];
    QCOMPARE(three.chooseTopicGroup, 3);
    // Merging {21, 22} with {22, 23} keeps the shared 22 once, and each section adds one region.
    // Groups keep the order in which they were first met, so 3 comes before 5.
    QCOMPARE(three.numList, QVector<int>({21, 22, 23}));
    QCOMPARE(three.ixList, QVector<int>({30, 31, 32}));
    QCOMPARE(three.regions.size(), 2);
    QCOMPARE(three.regions[0].pageIndex, 0);
    QCOMPARE(three.regions[0].rect, QRectF(80, 100, 1080, 300));
    QCOMPARE(three.regions[1].pageIndex, 1);
    QCOMPARE(three.regions[1].rect.top(), 600.0);
    QCOMPARE(conf.groups[1].chooseTopicGroup, 5);
}

void TestLayoutSheetConf::groupWithShortIxList()
{
    const QByteArray text = cardWithSections({groupSection(100, 2, {21, 22, 23}, {30})}, {});
    SheetConf conf;
    QVERIFY(conf.unserialized(text));
    QCOMPARE(conf.groups.size(), 1);
    // numList is cut to ixList's length, so three numbers and one ix leave only 21 and 30.
    QCOMPARE(conf.groups[0].numList, QVector<int>({21}));
    QCOMPARE(conf.groups[0].ixList, QVector<int>({30}));
    QCOMPARE(conf.groups[0].regions.size(), 1);
}

void TestLayoutSheetConf::groupsNeedAllThreeKeys()
{
    const QJsonObject section = groupSection(100, 4, {21, 22}, {30, 31});
    const QVariantList block{QStringLiteral("contents"), QStringLiteral("branch"), 0};
    // The model's name is not the card's key.
    QJsonObject misnamed = setAt(section, QVariantList(block) << QStringLiteral("chooseTopicModel"), QJsonValue::Undefined);
    misnamed = setAt(misnamed, QVariantList(block) << QStringLiteral("chooseTopicMode"), 1);
    const QJsonObject noPositions = setAt(section, QVariantList(block) << QStringLiteral("choosePosition"), QJsonValue::Undefined);
    const QJsonObject modeZero = setAt(section, QVariantList(block) << QStringLiteral("chooseTopicModel"), 0);
    const QJsonObject inFillBlank = setAt(section, {QStringLiteral("type")}, QStringLiteral("FillBlank"));
    const QJsonObject inComposition = setAt(section, {QStringLiteral("type")}, QStringLiteral("Composition"));

    // No group forms when the key is misspelt, when the positions are missing, when the mode is 0,
    // or when the section is FillBlank.
    for (const QJsonObject &variant : {misnamed, noPositions, modeZero, inFillBlank}) {
        SheetConf conf;
        QVERIFY(conf.unserialized(cardWithSections({variant}, {})));
        QCOMPARE(conf.groups.size(), 0);
    }
    SheetConf conf;
    QVERIFY(conf.unserialized(cardWithSections({inComposition}, {})));
    // A Composition section does form a group, and the group takes the section's type as its
    // topicType.
    QCOMPARE(conf.groups.size(), 1);
    QCOMPARE(conf.groups[0].topicType, QStringLiteral("Composition"));
}

void TestLayoutSheetConf::groupsBuiltOnce()
{
    SheetConf conf;
    QVERIFY(conf.unserialized(bytes()));
    // getChooseTopicGroups returns the stored groups, so this edit to scores is seen. Only after
    // groups is cleared does it rebuild them from the layout, and the edit is then lost.
    conf.groups[0].scores.insert(QStringLiteral("15"), 6.0);
    QCOMPARE(conf.getChooseTopicGroups().size(), 1);
    QCOMPARE(conf.getChooseTopicGroups()[0].scores.value(QStringLiteral("15")), 6.0);
    conf.groups.clear();
    QCOMPARE(conf.getChooseTopicGroups().size(), 1);
    QVERIFY(conf.groups[0].scores.isEmpty());

    // A new read replaces the groups; with no sections, there are none.
    QVERIFY(conf.unserialized(cardWithSections({}, {})));
    QVERIFY(conf.getChooseTopicGroups().isEmpty());
}

void TestLayoutSheetConf::failures_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    const QJsonObject full = card();
    // An empty expected error marks a JSON syntax failure, and the test then compares errorText
    // with QJsonParseError's text for the same bytes.
    QTest::newRow("cut short") << bytes().left(200) << QString();
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("array") << QByteArray("[1]") << "unserialized -> !jsonDoc.isObject()";
    QTest::newRow("no data") << toBytes({{"sheet", 1}}) << "!jsonObj.contains(\"data\")";
    QTest::newRow("no sheet") << toBytes(setAt(full, {QStringLiteral("data"), QStringLiteral("sheet")}, QJsonValue::Undefined))
                              << "!dataObj.contains(\"sheet\")";
    QTest::newRow("no conf") << toBytes(setAt(full, QVariantList{QStringLiteral("data"), QStringLiteral("sheet"), QStringLiteral("conf")}, QJsonValue::Undefined))
                             << "!sheetObj.contains(\"conf\")";
    // A data value that is not an object fails at the sheet check, with that check's message.
    QTest::newRow("data not an object") << toBytes({{"data", 5}}) << "!dataObj.contains(\"sheet\")";
}

void TestLayoutSheetConf::failures()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    SheetConf conf;
    // A successful read comes first, so the checks below show that the failure also wipes the
    // earlier layout.
    QVERIFY(conf.unserialized(bytes()));
    QVERIFY(!conf.unserialized(text));
    if (error.isEmpty()) {
        QJsonParseError parseError;
        QJsonDocument::fromJson(text, &parseError);
        QCOMPARE(conf.errorText, parseError.errorString());
        QVERIFY(!conf.errorText.isEmpty());
    } else {
        QCOMPARE(conf.errorText, error);
    }
    // A failed read leaves an empty layout, not the previous one.
    QVERIFY(conf.sheets.isEmpty());
    QVERIFY(conf.groups.isEmpty());
    // After a failed read, answerSheetType is 3 and paperName is "unknown", unlike the 1 a missing
    // key gives on a successful read.
    QCOMPARE(conf.answerSheetType, 3);
    QCOMPARE(conf.paperName, QStringLiteral("unknown"));
    QVERIFY(conf.getBlockRegions(13, QStringLiteral("0")).isEmpty());
}

void TestLayoutSheetConf::bitsToIndexesTable_data()
{
    QTest::addColumn<int>("mask");
    QTest::addColumn<QVector<int>>("indexes");
    // 5 has bits 0 and 2 set. Only the low 12 bits count, so 4096 (bit 12) gives nothing, 4097
    // gives only 0, and -1 gives 0 to 11.
    QTest::newRow("5") << 5 << QVector<int>{0, 2};
    QTest::newRow("0") << 0 << QVector<int>{};
    QTest::newRow("4096") << 4096 << QVector<int>{};
    QTest::newRow("4097") << 4097 << QVector<int>{0};
    QTest::newRow("2048") << 2048 << QVector<int>{11};
    QTest::newRow("all") << -1 << QVector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
}

void TestLayoutSheetConf::bitsToIndexesTable()
{
    QFETCH(int, mask);
    QFETCH(QVector<int>, indexes);
    QCOMPARE(bitsToIndexes(mask), indexes);
}

void TestLayoutSheetConf::stitch()
{
    // Empty input gives a null pixmap, and a single pixmap comes back with the same cacheKey.
    QVERIFY(stitchVertically({}).isNull());

    QPixmap red(30, 10);
    red.fill(Qt::red);
    QPixmap blue(50, 20);
    blue.fill(Qt::blue);
    QCOMPARE(stitchVertically({red}).cacheKey(), red.cacheKey());

    // A 30x10 strip stacked over a 50x20 one gives 50x30. The area right of the narrower strip is
    // white, and the blue starts at row 10.
    const QImage image = stitchVertically({red, blue}).toImage();
    QCOMPARE(image.size(), QSize(50, 30));
    QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::red));
    QCOMPARE(QColor(image.pixel(40, 5)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(49, 29)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(0, 10)), QColor(Qt::blue));
}

void TestLayoutSheetConf::scaledRect_data()
{
    QTest::addColumn<QRectF>("rect");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QRect>("scaled");
    // scaledRect multiplies by zoom and truncates toward zero. For example, 10.7*2 = 21.4 gives
    // 21, 30.9*2 = 61.8 gives 61, 81*0.5 = 40.5 gives 40, and -1.5 gives -1. A value beyond int
    // range becomes INT_MAX.
    QTest::newRow("identity") << QRectF(80, 600, 1080, 500) << 1.0 << QRect(80, 600, 1080, 500);
    QTest::newRow("truncated") << QRectF(10.7, 20.2, 30.9, 40.5) << 2.0 << QRect(21, 40, 61, 81);
    QTest::newRow("half") << QRectF(81, 601, 1081, 501) << 0.5 << QRect(40, 300, 540, 250);
    QTest::newRow("toward zero") << QRectF(-1.5, 0, 0, -10) << 1.0 << QRect(-1, 0, 0, -10);
    QTest::newRow("beyond int") << QRectF(1e300, 0, 1, 1) << 1.0 << QRect(INT_MAX, 0, 1, 1);
}

void TestLayoutSheetConf::scaledRect()
{
    QFETCH(QRectF, rect);
    QFETCH(double, zoom);
    QFETCH(QRect, scaled);
    QCOMPARE((PageRoi{0, rect}.scaledRect(zoom)), scaled);
}

void TestLayoutSheetConf::arrayHelpers()
{
    QVector<int> ints{7};
    // readIntArray appends after the existing 7. The string, the fraction 3.5 and null each read
    // as 0.
    readIntArray({1, "2", 3.5, QJsonValue::Null, 4}, ints);
    QCOMPARE(ints, QVector<int>({7, 1, 0, 0, 0, 4}));
    QCOMPARE(intVectorToJsonArray(ints), QJsonArray({7, 1, 0, 0, 0, 4}));
    QStringList texts;
    // readStringArray turns a non-string entry into an empty string rather than skipping it.
    readStringArray({"A", 1, "C"}, texts);
    QCOMPARE(texts, QStringList({"A", "", "C"}));
}

QTEST_MAIN(TestLayoutSheetConf)
#include "tst_layout_sheetconf.moc"
