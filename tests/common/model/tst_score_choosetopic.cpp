/*
 * Tests RWChooseTopicRet, built from an OptQuestionGroup, and the list reader of
 * RWChooseTopicExcept. The group helper gives each test a result whose val is a bit mask, with bit
 * i for the question at index i. That mask is checked against the mode, mapped to chosen questions
 * and carried through JSON. genImage uses a group's regions to crop plain-coloured page images
 * written to a temporary directory, and the colours show where each crop came from. exceptList
 * checks how a JSON array of entries is read, including the per-entry error text.
 */
#include "RWChooseTopicExcept.h"
#include "RWChooseTopicRet.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Builds a result for group 1 of type AnswerQuestion with the given numbers, ixs, mode and mark
// mask.
RWChooseTopicRet group(const QVector<int> &nums, const QVector<int> &ixs, int mode, int val)
{
    OptQuestionGroup g;
    g.chooseTopicGroup = 1;
    g.chooseTopicMode = mode;
    g.numList = nums;
    g.ixList = ixs;
    g.topicType = QStringLiteral("AnswerQuestion");
    RWChooseTopicRet ret(g);
    ret.val = val;
    return ret;
}

// A page image filled with one colour, so a crop shows which page it came from.
QString writePage(const QTemporaryDir &dir, const QString &name, Qt::GlobalColor colour)
{
    QImage page(200, 100, QImage::Format_RGB32);
    page.fill(colour);
    const QString path = dir.filePath(name);
    page.save(path);
    return path;
}

PageRoi roi(int page, const QRectF &rect)
{
    PageRoi r;
    r.pageIndex = page;
    r.rect = rect;
    return r;
}

} // namespace

class TestChooseTopic : public QObject
{
    Q_OBJECT

private slots:
    void chooseCountError_data();
    void chooseCountError();
    void chosenTopics_data();
    void chosenTopics();
    void jsonRoundTrip();
    void emptyGroups();
    void genImageStacksRegionsInOrder();
    void genImageSkipsRegionsWithoutPage();
    void genImageWithoutAnyPageKeepsImage();
    void exceptList_data();
    void exceptList();
};

void TestChooseTopic::chooseCountError_data()
{
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("val");
    QTest::addColumn<bool>("error");
    // The mode is the number of marks expected: val 5 (bits 0 and 2) is two marks and passes mode
    // 2, while 7 is three marks and fails. Mode 0 accepts no marks.
    QTest::newRow("4 of mode 2, bits 0 and 2") << 4 << 2 << 5 << false;
    QTest::newRow("4 of mode 2, three marked") << 4 << 2 << 7 << true;
    QTest::newRow("4 of mode 2, one marked") << 4 << 2 << 1 << true;
    QTest::newRow("nothing marked") << 4 << 2 << 0 << true;
    QTest::newRow("nothing marked, mode 0") << 4 << 0 << 0 << false;
    QTest::newRow("3 of mode 1, bit 2") << 3 << 1 << 4 << false;
    QTest::newRow("3 of mode 1, two marked") << 3 << 1 << 3 << true;
    QTest::newRow("3 of mode 1, bits 2 and 3") << 3 << 1 << 12 << true;
    // Bit n is still counted, bits above it are not.
    QTest::newRow("3 of mode 1, bit 3 only") << 3 << 1 << 8 << false;
    QTest::newRow("3 of mode 1, bit 4 only") << 3 << 1 << 16 << true;
    // int(0x80000000u) sets only bit 31, the bit just past the 31st question, so it counts as one
    // mark.
    QTest::newRow("31 questions, top bit") << 31 << 1 << int(0x80000000u) << false;
}

void TestChooseTopic::chooseCountError()
{
    QFETCH(int, questions);
    QFETCH(int, mode);
    QFETCH(int, val);
    QFETCH(bool, error);
    QVector<int> nums;
    for (int i = 0; i < questions; ++i)
        nums.append(i + 1);
    QCOMPARE(group(nums, nums, mode, val).isChooseCountError(), error);
}

void TestChooseTopic::chosenTopics_data()
{
    QTest::addColumn<QVector<int>>("nums");
    QTest::addColumn<QVector<int>>("ixs");
    QTest::addColumn<int>("val");
    QTest::addColumn<QVector<int>>("chosenNums");
    QTest::addColumn<QVector<int>>("chosenIxs");
    const QVector<int> nums{11, 12, 13};
    const QVector<int> ixs{20, 21, 22};
    // val 6 sets bits 1 and 2, giving the second and third questions.
    QTest::newRow("bits 1 and 2") << nums << ixs << 6 << QVector<int>{12, 13} << QVector<int>{21, 22};
    // Unlike the count check, getChosenTopics drops the bit just past the last question, so val 8
    // chooses nothing and val 9 chooses only 11.
    QTest::newRow("bit 3 is past the group") << nums << ixs << 8 << QVector<int>() << QVector<int>();
    QTest::newRow("first and past") << nums << ixs << 9 << QVector<int>{11} << QVector<int>{20};
    QTest::newRow("nothing") << nums << ixs << 0 << QVector<int>() << QVector<int>();
    QTest::newRow("no questions") << QVector<int>() << QVector<int>() << 1 << QVector<int>() << QVector<int>();
}

void TestChooseTopic::chosenTopics()
{
    QFETCH(QVector<int>, nums);
    QFETCH(QVector<int>, ixs);
    QFETCH(int, val);
    QFETCH(QVector<int>, chosenNums);
    QFETCH(QVector<int>, chosenIxs);
    QVector<int> outNums;
    QVector<int> outIxs;
    group(nums, ixs, 1, val).getChosenTopics(outNums, outIxs);
    QCOMPARE(outNums, chosenNums);
    QCOMPARE(outIxs, chosenIxs);
}

void TestChooseTopic::jsonRoundTrip()
{
    RWChooseTopicRet ret = group({15, 16}, {15, 16}, 1, 2);
    ret.chooseTopicGroup = 3;
    ret.omrScoreList = {12, 230};
    ret.resultTopicType = QStringLiteral("Composition");

    const QJsonObject json = ret.toJson();
    // toJson writes seven keys, and fromJson reads back every field except topicType.
    QCOMPARE(json.keys().size(), 7);
    const RWChooseTopicRet back = RWChooseTopicRet::fromJson(json);
    QCOMPARE(back.numList, ret.numList);
    QCOMPARE(back.ixList, ret.ixList);
    QCOMPARE(back.omrScoreList, ret.omrScoreList);
    QCOMPARE(back.chooseTopicMode, 1);
    QCOMPARE(back.chooseTopicGroup, 3);
    QCOMPARE(back.val, 2);
    QCOMPARE(back.resultTopicType, QStringLiteral("Composition"));
    // Only the result's type travels in the text.
    QVERIFY(back.topicType.isEmpty());

    const QJsonObject except = ret.toExceptJson();
    // toExceptJson keeps only the group id and val.
    QCOMPARE(except, (QJsonObject{{"chooseTopicGroup", 3}, {"val", 2}}));

    // Ill-typed values read as 0, missing keys keep the defaults.
    const RWChooseTopicRet odd = RWChooseTopicRet::fromJson(
        QJsonDocument::fromJson(R"({"numList":[1,"x",3],"val":"2"})").object());
    QCOMPARE(odd.numList, (QVector<int>{1, 0, 3}));
    QCOMPARE(odd.val, 0);
    QVERIFY(odd.ixList.isEmpty());
    // blockIndex, absent from this text, reads as "0".
    QCOMPARE(odd.blockIndex, QStringLiteral("0"));
}

void TestChooseTopic::emptyGroups()
{
    // isEmpty is true when ixList is empty, the mode is 0 or the group id is 0, even with numbers
    // present; val 0 alone does not make a group empty.
    QVERIFY(RWChooseTopicRet().isEmpty());
    QVERIFY(!group({1, 2}, {1, 2}, 1, 0).isEmpty());
    QVERIFY(group({1, 2}, {}, 1, 0).isEmpty());
    QVERIFY(group({1, 2}, {1, 2}, 0, 0).isEmpty());
    RWChooseTopicRet noId = group({1, 2}, {1, 2}, 1, 0);
    noId.chooseTopicGroup = 0;
    QVERIFY(noId.isEmpty());
}

void TestChooseTopic::genImageStacksRegionsInOrder()
{
    QTemporaryDir dir;
    const QString red = writePage(dir, "p0.png", Qt::red);
    const QString blue = writePage(dir, "p1.png", Qt::blue);
    RWChooseTopicRet ret = group({1, 2}, {1, 2}, 1, 0);
    ret.regions = {roi(0, QRectF(10, 10, 40, 20)), roi(1, QRectF(0, 0, 60, 30))};

    // Pages are passed as a comma-separated path list indexed by pageIndex, and a trailing comma
    // is accepted. Each rect is scaled by 0.5 before cropping, so 40x20 becomes 20x10 and 60x30
    // becomes 30x15. Stacked, they give 30x25.
    ret.genImage(red + "," + blue + ",", 0.5);
    const QImage image = ret.image.toImage();
    QCOMPARE(image.size(), QSize(30, 25));
    QCOMPARE(QColor(image.pixel(5, 5)), QColor(Qt::red));
    // Row 20 lies in the second crop, which starts at row 10.
    QCOMPARE(QColor(image.pixel(5, 20)), QColor(Qt::blue));
    // The narrower crop is padded with white.
    QCOMPARE(QColor(image.pixel(25, 5)), QColor(Qt::white));
}

void TestChooseTopic::genImageSkipsRegionsWithoutPage()
{
    QTemporaryDir dir;
    const QString red = writePage(dir, "p0.png", Qt::red);
    const QString blue = writePage(dir, "p1.png", Qt::blue);
    RWChooseTopicRet ret = group({1, 2}, {1, 2}, 1, 0);
    // Regions with pageIndex -1 or 2, where only pages 0 and 1 exist, are skipped, so only the
    // 20x10 blue crop remains.
    ret.regions = {roi(-1, QRectF(0, 0, 10, 10)), roi(1, QRectF(0, 0, 20, 10)), roi(2, QRectF(0, 0, 10, 10))};

    ret.genImage(red + "," + blue, 1.0);
    const QImage image = ret.image.toImage();
    QCOMPARE(image.size(), QSize(20, 10));
    QCOMPARE(QColor(image.pixel(1, 1)), QColor(Qt::blue));
}

void TestChooseTopic::genImageWithoutAnyPageKeepsImage()
{
    QTemporaryDir dir;
    const QString red = writePage(dir, "p0.png", Qt::red);
    const QString blue = writePage(dir, "p1.png", Qt::blue);
    RWChooseTopicRet ret = group({1, 2}, {1, 2}, 1, 0);
    ret.regions = {roi(2, QRectF(0, 0, 10, 10))};
    ret.genImage(red + "," + blue, 1.0);
    // When no region maps to a page, genImage leaves the image as it was: null at first, then the
    // earlier 5x5 pixmap.
    QVERIFY(ret.image.isNull());

    QPixmap earlier(5, 5);
    earlier.fill(Qt::green);
    ret.image = earlier;
    ret.regions = {roi(-1, QRectF(0, 0, 10, 10))};
    ret.genImage(red, 1.0);
    QCOMPARE(ret.image.size(), QSize(5, 5));
}

void TestChooseTopic::exceptList_data()
{
    // Error text is the fixed prefix, padded with 29 spaces and "-- > ", followed by the failed
    // check.
    const QString prefix = QStringLiteral("RWChooseTopicExcept::operator=(QJsonObject &object)")
        + QString(29, QLatin1Char(' ')) + QStringLiteral("-- > ");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QVector<int>>("groups");
    QTest::addColumn<QVector<int>>("vals");
    QTest::addColumn<QStringList>("errors");
    QTest::newRow("two groups") << QByteArray(R"([{"chooseTopicGroup":1,"val":3},{"chooseTopicGroup":4,"val":0}])")
                                << QVector<int>{1, 4} << QVector<int>{3, 0} << QStringList{"", ""};
    // An entry missing val keeps group 0 as well, although chooseTopicGroup was present.
    QTest::newRow("no val") << QByteArray(R"([{"chooseTopicGroup":2}])") << QVector<int>{0} << QVector<int>{0}
                            << QStringList{prefix + "!object.contains(\"val\")"};
    // A non-object element such as 5 still yields an entry, with the chooseTopicGroup error.
    QTest::newRow("no group") << QByteArray(R"([{"val":2},5])") << QVector<int>{0, 0} << QVector<int>{0, 0}
                              << QStringList{prefix + "!object.contains(\"chooseTopicGroup\")",
                                             prefix + "!object.contains(\"chooseTopicGroup\")"};
    // Unparsable text and a top-level object both yield an empty list.
    QTest::newRow("not JSON") << QByteArray("[{") << QVector<int>() << QVector<int>() << QStringList();
    QTest::newRow("an object") << QByteArray(R"({"chooseTopicGroup":1,"val":3})") << QVector<int>() << QVector<int>()
                               << QStringList();
}

void TestChooseTopic::exceptList()
{
    QFETCH(QByteArray, json);
    QFETCH(QVector<int>, groups);
    QFETCH(QVector<int>, vals);
    QFETCH(QStringList, errors);
    const QList<RWChooseTopicExcept> list = RWChooseTopicExcept::listFromJson(json);
    QCOMPARE(list.size(), groups.size());
    for (int i = 0; i < list.size(); ++i) {
        QCOMPARE(list.at(i).chooseTopicGroup, groups.at(i));
        QCOMPARE(list.at(i).val, vals.at(i));
        QCOMPARE(list.at(i).errorText, errors.at(i));
    }
}

QTEST_MAIN(TestChooseTopic)
#include "tst_score_choosetopic.moc"
