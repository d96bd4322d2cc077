/*
 * Tests TemplateInfo, which reads an answer card's JSON into pages of absolute areas and sections,
 * and savedCard(), which writes a template's positions back into a card's text. Most cases start
 * from the CardFixture card (bytes(), card()) and change it with setAt along pagePath, sectionPath
 * or confPath, then read values back with valueAt. Reading checks the areas, the per-section
 * option boxes, repeatability and the cards that give no pages. Saving checks unchanged output,
 * shifted blocks, four-key boxes, refused cards, unmatched parts of a larger card, and fuzzed
 * cards built by JsonMutations.
 */
#include "CardFixture.h"
#include "DeskTest.h"
#include "JsonMutations.h"
#include "TemplateInfo.h"

#include <QRandomGenerator>

using namespace CardFixture;

namespace {

QString rect(const PositionInfo &r)
{
    // Prints top before left, for example "160,80,500,200@0", with the page index after "@".
    return QStringLiteral("%1,%2,%3,%4@%5").arg(r.top).arg(r.left).arg(r.width).arg(r.height).arg(r.pageIndex);
}

QString rects(const QVector<PositionInfo> &list)
{
    // Joined by single spaces; an empty list gives an empty string.
    QStringList texts;
    for (const PositionInfo &r : list)
        texts << rect(r);
    return texts.join(QLatin1Char(' '));
}

// Everything the template holds, as text to compare.
QString dump(const TemplateInfo &t)
{
    // One line per page, then one indented line per section. Comparing two dumps compares every
    // area and text the template holds.
    QStringList lines;
    for (const PageInfo &page : t.pages) {
        lines << QStringLiteral("page %1 ticket %2 bar %3 mark %4 titles %5 nums %6")
                     .arg(page.pageIndex)
                     .arg(rect(page.ticketNum), rect(page.barCode), rect(page.testmark), rects(page.titles),
                          rects(page.pageNums));
        for (const SectionInfo &s : page.sections)
            lines << QStringLiteral("  %1 %2 orig %3 bars %4 frames %5 boxes %6 texts %7 branch %8")
                         .arg(s.type, rect(s.position), rect(s.origPosition), rects(s.scoreBars), rects(s.topicFrames),
                              rects(s.chooseBoxes), s.numTexts.join(QLatin1Char('/')),
                              rects(s.branchRects.toVector()));
    }
    return lines.join(QLatin1Char('\n'));
}

QJsonObject parsed(const QByteArray &text)
{
    // Invalid JSON or a non-object top level gives an empty object.
    return QJsonDocument::fromJson(text).object();
}

QJsonObject position(double top, double left, double width, double height)
{
    // The four keys that savedCard writes for each position, so a result can be compared as a
    // whole object.
    return QJsonObject{{"top", top}, {"left", left}, {"width", width}, {"height", height}};
}

// The second section of page 1, the one with option boxes.
const int kChoosePage = 1;
// Together with kChoosePage, this selects the fixture's section 1 on page 1.
const int kChooseSection = 1;

} // namespace

// The first check's template: the areas read from an answer card, and the
// card rewritten with the moved positions.
class TestTemplateInfo : public QObject
{
    Q_OBJECT
private slots:
    void questionNumbers_data();
    void questionNumbers();

    void fixtureAreasAreAbsolute();
    void eachSectionHoldsItsOwnOptionBoxes();
    void readingIsRepeatableAndKeepsCjkText();
    void cardsWithoutPagesGiveNoPages_data();
    void cardsWithoutPagesGiveNoPages();

    void unmovedCardKeepsEveryValue();
    void movedAndResizedSectionsShiftTheirBlocks_data();
    void movedAndResizedSectionsShiftTheirBlocks();
    void movedBoxesAreWrittenWithFourKeys();
    void sectionWithoutBranchGetsAnEmptyOne();
    void cardsThatCannotBeSaved_data();
    void cardsThatCannotBeSaved();
    void cardLargerThanTheTemplateKeepsTheRest();
    void mutatedCards_data();
    void mutatedCards();
};

void TestTemplateInfo::questionNumbers_data()
{
    QTest::addColumn<QJsonArray>("numList");
    QTest::addColumn<QString>("text");
    // Runs of consecutive numbers become "a-b" and the other numbers stand alone, joined by ", ".
    // An empty list gives "0".
    QTest::newRow("two runs and one") << QJsonArray{1, 2, 3, 5, 6, 9} << "1-3, 5-6, 9";
    QTest::newRow("one then a run") << QJsonArray{1, 3, 4} << "1, 3-4";
    QTest::newRow("no run") << QJsonArray{1, 3, 5, 7} << "1, 3, 5, 7";
    QTest::newRow("single") << QJsonArray{7} << "7";
    QTest::newRow("pair") << QJsonArray{1, 2} << "1-2";
    QTest::newRow("no list") << QJsonArray() << "0";
}

void TestTemplateInfo::questionNumbers()
{
    QFETCH(QJsonArray, numList);
    QFETCH(QString, text);
    QCOMPARE(TemplateInfo::questionNumberText(numList), text);
}

void TestTemplateInfo::fixtureAreasAreAbsolute()
{
    const TemplateInfo t = TemplateInfo::fromJson(bytes());
    QCOMPARE(t.pages.size(), 2);
    const PageInfo &front = t.pages.at(0);
    const PageInfo &back = t.pages.at(1);

    QCOMPARE(rect(front.ticketNum), QStringLiteral("160,80,500,200@0"));
    QCOMPARE(rect(front.testmark), QStringLiteral("330,1040,60,30@0"));
    QCOMPARE(rects(front.titles), QStringLiteral("60,320,600,60@0"));
    QCOMPARE(rects(front.pageNums), QStringLiteral("1680,580,80,30@0"));
    // The back has no barcode and no admission number: never drawn.
    QCOMPARE(back.barCode.pageIndex, -1);
    QCOMPARE(back.ticketNum.pageIndex, -1);

    // Score bar {10, 560} of the section at (870, 80).
    const SectionInfo &essay = front.sections.at(2);
    QCOMPARE(rects(essay.scoreBars), QStringLiteral("880,640,500,40@0"));
    // The topic frame of this section is its own position. origPosition holds the same box with
    // page index -1.
    QCOMPARE(rects(essay.topicFrames), QStringLiteral("870,80,1080,780@0"));
    QCOMPARE(essay.numTexts, QStringList{"13"});
    QCOMPARE(rect(essay.origPosition), QStringLiteral("870,80,1080,780@-1"));

    // Option box {8, 150} in the option area {10, 20} of the section at (600, 80).
    const SectionInfo &choice = back.sections.at(kChooseSection);
    // The two option boxes share one top and differ only in left; each box comes with its own
    // topic frame.
    QCOMPARE(rects(choice.chooseBoxes), QStringLiteral("618,110,40,24@1 618,250,40,24@1"));
    QCOMPARE(rects(choice.topicFrames), QStringLiteral("660,80,1080,440@1 660,80,1080,440@1"));
    QCOMPARE(rect(choice.position), QStringLiteral("600,80,1080,500@1"));
    // The section's one branch rect repeats its position with page index -1.
    QCOMPARE(rects(choice.branchRects.toVector()), QStringLiteral("600,80,1080,500@-1"));
    QCOMPARE(choice.numTexts, QStringList{"15-16"});

    const SectionInfo &objective = front.sections.at(0);
    QCOMPARE(objective.type, QStringLiteral("Object"));
    QCOMPARE(objective.numTexts.size(), 3);
    QVERIFY(objective.chooseBoxes.isEmpty());
}

void TestTemplateInfo::eachSectionHoldsItsOwnOptionBoxes()
{
    // A copy of the option section is placed at index 3 with a top of 1200 and a single box {5, 5,
    // 30, 20}. The original section must keep its two boxes, the copy only its one box, and
    // section 2 none.
    const QVariantList choosePath = sectionPath(kChoosePage, kChooseSection);
    QJsonObject second = valueAt(card(), choosePath).toObject();
    second = setAt(second, {"contents", "position", "top"}, 1200);
    second = setAt(second, {"contents", "branch", 0, "choosePosition"}, QJsonArray{position(5, 5, 30, 20)});
    const QJsonObject root = setAt(card(), sectionPath(kChoosePage, 3), second);

    const TemplateInfo t = TemplateInfo::fromJson(toBytes(root));
    const QVector<SectionInfo> &sections = t.pages.at(kChoosePage).sections;
    QCOMPARE(sections.size(), 4);
    QCOMPARE(rects(sections.at(kChooseSection).chooseBoxes), QStringLiteral("618,110,40,24@1 618,250,40,24@1"));
    QCOMPARE(rects(sections.at(3).chooseBoxes), QStringLiteral("1215,105,30,20@1"));
    QVERIFY(sections.at(2).chooseBoxes.isEmpty());
}

void TestTemplateInfo::readingIsRepeatableAndKeepsCjkText()
{
    // A CJK section type must survive reading, and a second read of the same bytes must dump
    // identically.
    const QJsonObject root = setAt(card(), sectionPath(0, 1) << "type", QStringLiteral("填空题"));
    const QByteArray text = toBytes(root);
    const TemplateInfo first = TemplateInfo::fromJson(text);
    QCOMPARE(first.pages.at(0).sections.at(1).type, QStringLiteral("填空题"));
    QCOMPARE(dump(TemplateInfo::fromJson(text)), dump(first));
}

void TestTemplateInfo::cardsWithoutPagesGiveNoPages_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("array") << QByteArray("[1, 2]");
    QTest::newRow("not JSON") << QByteArray("{\"data\":");
    QTest::newRow("empty") << QByteArray();
    // Removing pageSheets, or making conf an array, gives no pages rather than a failure.
    QTest::newRow("no pageSheets") << toBytes(setAt(card(), confPath() << "pageSheets", QJsonValue::Undefined));
    QTest::newRow("conf an array") << toBytes(setAt(card(), confPath(), QJsonArray{1}));
}

void TestTemplateInfo::cardsWithoutPagesGiveNoPages()
{
    QFETCH(QByteArray, text);
    QVERIFY(TemplateInfo::fromJson(text).pages.isEmpty());
}

void TestTemplateInfo::unmovedCardKeepsEveryValue()
{
    const TemplateInfo t = TemplateInfo::fromJson(bytes());
    // The template is read from the same bytes and left unmoved, so the saved text must equal the
    // fixture re-serialised.
    const TemplateInfo::SavedCard saved = t.savedCard(bytes());
    QVERIFY(saved.ok);
    QVERIFY(saved.unmatched.isEmpty());
    // Same values, keys sorted and indented; no barcode added to the back.
    QCOMPARE(saved.text, QJsonDocument(card()).toJson(QJsonDocument::Indented));
    QVERIFY(!parsed(saved.text).isEmpty());
}

void TestTemplateInfo::movedAndResizedSectionsShiftTheirBlocks_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("section");
    QTest::addColumn<double>("dTop");
    QTest::addColumn<double>("dLeft");
    QTest::addColumn<double>("dHeight");
    QTest::newRow("moved down 12") << 0 << 2 << 12.0 << 0.0 << 0.0;
    // A negative change moves the section up and to the left.
    QTest::newRow("moved up and left") << kChoosePage << kChooseSection << -7.0 << -30.0 << 0.0;
    // The top moves down by 5 and the height shrinks by 5, so the bottom edge stays put.
    QTest::newRow("top edge resized by 5") << 0 << 1 << 5.0 << 0.0 << -5.0;
}

// Only the section's own position and its blocks' positions change; score
// bars, frames, option boxes and every other section stay as stored.
void TestTemplateInfo::movedAndResizedSectionsShiftTheirBlocks()
{
    QFETCH(int, page);
    QFETCH(int, section);
    QFETCH(double, dTop);
    QFETCH(double, dLeft);
    QFETCH(double, dHeight);
    TemplateInfo t = TemplateInfo::fromJson(bytes());
    // Only the section's position is changed. Its blocks shift by the same dTop and dLeft, but
    // their sizes and the height change are not passed on to them.
    PositionInfo &moved = t.pages[page].sections[section].position;
    moved.top += dTop;
    moved.left += dLeft;
    moved.height += dHeight;

    QJsonObject expected = card();
    const QVariantList contents = sectionPath(page, section) << "contents";
    const QJsonObject old = valueAt(expected, QVariantList(contents) << "position").toObject();
    expected = setAt(expected, QVariantList(contents) << "position",
                     position(old["top"].toDouble() + dTop, old["left"].toDouble() + dLeft, old["width"].toDouble(),
                              old["height"].toDouble() + dHeight));
    // The fixture section must have blocks, or the loop would check nothing.
    const int blocks = valueAt(expected, QVariantList(contents) << "branch").toArray().size();
    QVERIFY(blocks > 0);
    for (int b = 0; b < blocks; ++b) {
        const QVariantList at = QVariantList(contents) << "branch" << b << "position";
        const QJsonObject block = valueAt(expected, at).toObject();
        expected = setAt(expected, at,
                         position(block["top"].toDouble() + dTop, block["left"].toDouble() + dLeft,
                                  block["width"].toDouble(), block["height"].toDouble()));
    }

    const TemplateInfo::SavedCard saved = t.savedCard(bytes());
    QVERIFY(saved.ok);
    // Comparing the whole object shows that nothing outside the section and its blocks changed.
    QCOMPARE(parsed(saved.text), expected);
}

void TestTemplateInfo::movedBoxesAreWrittenWithFourKeys()
{
    QJsonObject root = card();
    // Adds an unknown "spare" key to a position, a "kind" key beside ticketNum, and a block
    // position without a height.
    root = setAt(root, pagePath(0) << "testmark" << "position" << "spare", 3);
    root = setAt(root, pagePath(0) << "ticketNum" << "kind", QStringLiteral("bar"));
    root = setAt(root, sectionPath(0, 1) << "contents" << "branch" << 0 << "position" << "height",
                 QJsonValue::Undefined);
    const QByteArray text = toBytes(root);
    TemplateInfo t = TemplateInfo::fromJson(text);
    t.pages[0].ticketNum.left += 40;
    t.pages[0].barCode.top -= 10;

    const QJsonObject saved = parsed(t.savedCard(text).text);
    const QVariantList page = pagePath(0);
    // The unmoved testmark is still written with only the four keys, so "spare" is dropped.
    QCOMPARE(valueAt(saved, QVariantList(page) << "testmark" << "position").toObject(), position(330, 1040, 60, 30));
    // ticketNum's left goes from 80 to 120 after the +40, while its sibling "kind" key is kept.
    QCOMPARE(valueAt(saved, QVariantList(page) << "ticketNum" << "position").toObject(), position(160, 120, 500, 200));
    QCOMPARE(valueAt(saved, QVariantList(page) << "ticketNum" << "kind").toString(), QStringLiteral("bar"));
    // barCode was moved up by 10, from a top of 160 to 150.
    QCOMPARE(valueAt(saved, QVariantList(page) << "barCode" << "position").toObject(), position(150, 640, 520, 160));
    // A block without a height gets one of 0; its other keys stay.
    const QJsonObject block = valueAt(saved, sectionPath(0, 1) << "contents" << "branch" << 0).toObject();
    QCOMPARE(block["position"].toObject(), position(690, 90, 1060, 0));
    QCOMPARE(block["numList"], valueAt(root, sectionPath(0, 1) << "contents" << "branch" << 0 << "numList"));
}

void TestTemplateInfo::sectionWithoutBranchGetsAnEmptyOne()
{
    // Without a branch the section has no question numbers, and saving writes an empty branch
    // array beside its unchanged position.
    const QJsonObject root = setAt(card(), sectionPath(0, 1) << "contents" << "branch", QJsonValue::Undefined);
    const QByteArray text = toBytes(root);
    const TemplateInfo t = TemplateInfo::fromJson(text);
    QVERIFY(t.pages.at(0).sections.at(1).numTexts.isEmpty());
    const QJsonObject contents = valueAt(parsed(t.savedCard(text).text), sectionPath(0, 1) << "contents").toObject();
    QCOMPARE(contents["branch"], QJsonValue(QJsonArray()));
    QCOMPARE(contents["position"].toObject(), position(680, 80, 1080, 160));
}

void TestTemplateInfo::cardsThatCannotBeSaved_data()
{
    QTest::addColumn<QByteArray>("text");
    // Each of these must give ok false with empty text and a non-empty error.
    QTest::newRow("not JSON") << QByteArray("garbage");
    QTest::newRow("array") << QByteArray("[]");
    QTest::newRow("no data") << QByteArray("{\"code\":0}");
    QTest::newRow("pageSheets an object") << toBytes(setAt(card(), confPath() << "pageSheets", QJsonObject()));
}

void TestTemplateInfo::cardsThatCannotBeSaved()
{
    QFETCH(QByteArray, text);
    const TemplateInfo::SavedCard saved = TemplateInfo::fromJson(bytes()).savedCard(text);
    QVERIFY(!saved.ok);
    QVERIFY(saved.text.isEmpty());
    QVERIFY(!saved.error.isEmpty());
}

// A template read from a shorter card: what it lacks is named and left as
// it was, what it has is written.
void TestTemplateInfo::cardLargerThanTheTemplateKeepsTheRest()
{
    // The template lacks page 1's section 3, and section 0 moves down by 12. The card gains a page
    // 2 and a changed section 3. Both extras must be named in unmatched and copied as they stand,
    // and section 0's top becomes 80 + 12 = 92.
    TemplateInfo t = TemplateInfo::fromJson(bytes());
    t.pages[1].sections.removeLast();
    t.pages[1].sections[0].position.top += 12;
    QJsonArray pages = valueAt(card(), confPath() << "pageSheets").toArray();
    pages.append(QJsonObject{{"pageIndex", 2}});
    QJsonObject larger = setAt(card(), confPath() << "pageSheets", pages);
    larger = setAt(larger, sectionPath(1, 3) << "contents" << "position" << "top", 1421.5);
    const TemplateInfo::SavedCard saved = t.savedCard(toBytes(larger));
    QVERIFY(saved.ok);
    QCOMPARE(saved.unmatched, (QStringList{"page 1 section 3", "page 2"}));
    const QJsonObject result = parsed(saved.text);
    QCOMPARE(valueAt(result, sectionPath(1, 3)), valueAt(larger, sectionPath(1, 3)));
    QCOMPARE(valueAt(result, pagePath(2)), valueAt(larger, pagePath(2)));
    QCOMPARE(valueAt(result, sectionPath(1, 0) << "contents" << "position" << "top").toDouble(), 92.0);
}

void TestTemplateInfo::mutatedCards_data()
{
    QTest::addColumn<QByteArray>("text");
    // Wrong types, extreme or negative numbers, nulls and empty or odd containers to put in place
    // of card values.
    const QList<QJsonValue> wrongValues{QStringLiteral("text"), 1e300, -1, 0.5, true, QJsonValue::Null,
                                        QJsonArray(), QJsonObject(), QJsonArray{1, 2}, QJsonObject{{"top", "x"}}};
    // A fixed seed keeps the generated rows the same on every run.
    QRandomGenerator random(20261213);
    JsonMutations::addMutatedRows(bytes(), card(), wrongValues, random);
}

// Read, then saved both with its own template and with the fixture's: no
// crash, and a card is either refused with nothing to write or written as
// a JSON object.
void TestTemplateInfo::mutatedCards()
{
    QFETCH(QByteArray, text);
    const TemplateInfo own = TemplateInfo::fromJson(text);
    // Each card is saved both with the template read from it and with the fixture's template.
    for (const TemplateInfo &t : {own, TemplateInfo::fromJson(bytes())}) {
        const TemplateInfo::SavedCard saved = t.savedCard(text);
        if (saved.ok)
            QVERIFY(QJsonDocument::fromJson(saved.text).isObject());
        else
            QVERIFY(saved.text.isEmpty() && !saved.error.isEmpty());
    }
}

DESK_TEST_MAIN(TestTemplateInfo)
#include "tst_templateinfo.moc"
