/*
 * Checks that a student record cuts the right regions out of scanned pages for subjective,
 * objective and choose-topic exceptions. Each test paints coloured boxes onto blank page images at
 * template positions scaled by kZoom. It writes the pages to a temporary folder and passes their
 * paths as one comma-separated list to the record's generators, then checks each crop by its size
 * and colour. Further tests cover pages left out of the list, results cached by paths, and card
 * geometry far out of range.
 */
#include "StudentFixture.h"

#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

using namespace CardFixture;
using namespace StudentFixture;

// Crops for the review from generated page images of the fixture card,
// scanned at half the template's resolution.
class TestStudentImages : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void subjectExceptInfos();
    void subjectExceptOnMissingPage();
    void objectExceptImages();
    void objectExceptEdges();
    void objectExceptOnMissingPage();
    void chooseTopicExceptInfos();
    void brokenGeometry_data();
    void brokenGeometry();

private:
    // Paints each box in its colour onto a white page of fixed size and saves it as pageN.png, so
    // calling it again with the same page number overwrites that file and returns the same path.
    QString writePage(int page, const QList<QPair<QRect, QColor>> &boxes);
    QString pagePaths();

    // One temporary folder for the whole test object: page files from an earlier test stay there
    // until they are overwritten under the same names.
    QTemporaryDir m_dir;
};

namespace {

// Zoom of the scanned pages relative to the template; tests set it as the record's zoomparam so
// the expected crops come out at this scale.
const double kZoom = 0.5;

// Converts a template rectangle to page pixels through PageRoi's own scaling, so the painted boxes
// sit where the code under test crops; at 0.5 a 1080 by 780 box becomes 540 by 390.
QRect scaled(double left, double top, double width, double height)
{
    return PageRoi{0, QRectF(left, top, width, height)}.scaledRect(kZoom);
}

bool isFilled(const QImage &image, const QColor &color)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Any pixel of another colour, such as a white margin left by a crop that is too
            // large, fails the check.
            if (QColor(image.pixel(x, y)) != color)
                return false;
        }
    }
    // A null image has no pixels, so the loops pass it; this check keeps it from counting as
    // filled.
    return !image.isNull();
}

} // namespace

QString TestStudentImages::writePage(int page, const QList<QPair<QRect, QColor>> &boxes)
{
    QImage image(620, 877, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (const auto &box : boxes)
        painter.fillRect(box.first, box.second);
    painter.end();
    const QString path = m_dir.filePath(QStringLiteral("page%1.png").arg(page));
    image.save(path);
    return path;
}

QString TestStudentImages::pagePaths()
{
    // Page 0 holds the blue subjective box and the gray objective block; page 1 holds red, yellow
    // and green boxes. No two boxes overlap, so a crop that strays picks up white.
    const QString front = writePage(0, {{scaled(80, 870, 1080, 780), Qt::blue}, {scaled(100, 420, 320, 210), Qt::gray}});
    const QString back = writePage(1, {{scaled(80, 1140, 1080, 260), Qt::red}, {scaled(80, 1420, 1080, 260), Qt::yellow},
                                       {scaled(80, 600, 1080, 500), Qt::green}});
    // The text is "front,back," with a trailing comma, so section(',', 0, 0) yields the front page
    // alone.
    return front + QLatin1Char(',') + back + QLatin1Char(',');
}

void TestStudentImages::init()
{
    QVERIFY(m_dir.isValid());
    // install() with no argument runs before each test, so a card that an earlier test modified
    // and installed does not carry over.
    QVERIFY(install());
}

void TestStudentImages::subjectExceptInfos()
{
    RWStudentInfo &student = freshStudent();
    student.zoomparam = float(kZoom);
    const QByteArray errorData = R"([
        {"ix":17,"num":17,"blockIndex":1,"score":3,"type":"AnswerQuestion","isException":true},
        {"ix":17,"num":17,"blockIndex":2,"score":12,"type":"AnswerQuestion","isException":true},
        {"ix":13,"num":13,"score":11,"type":"AnswerQuestion"},
        {"ix":99,"num":99,"score":1,"type":"AnswerQuestion"}])";
    // Question 17 appears twice, once per block index, and each entry yields its own item in input
    // order; 13 and 99 carry no block index.
    const QVector<AnswerQuestionInfo> items = student.genSubjectExceptInfos(errorData, pagePaths());
    QCOMPARE(items.size(), 4);

    QCOMPARE(items[0].blockIndex, QStringLiteral("1"));
    QCOMPARE(items[0].score, 3.0f);
    QVERIFY(items[0].isException);
    QCOMPARE(items[0].valStr, QStringLiteral("解答题"));
    QCOMPARE(items[0].fullScore, 5.0f);
    // The red box on page 1 is 1080 by 260 in template units, which is 540 by 130 at zoom 0.5.
    QCOMPARE(items[0].image.size(), QSize(540, 130));
    QVERIFY(isFilled(items[0].image, Qt::red));

    QCOMPARE(items[1].valStr, QStringLiteral("作文题"));
    QVERIFY(isFilled(items[1].image, Qt::yellow));
    QCOMPARE(items[2].fullScore, 10.0f);
    QCOMPARE(items[2].image.size(), QSize(540, 390));
    QVERIFY(isFilled(items[2].image, Qt::blue));

    // Question 99 has no place on the card, yet it still gets an item, with an unknown type label,
    // full score -1 and a null image.
    QCOMPARE(items[3].valStr, QStringLiteral("未知"));
    QCOMPARE(items[3].fullScore, -1.0f);
    QVERIFY(items[3].image.isNull());

    // Unparsable error data gives no items at all rather than a partial list.
    QVERIFY(student.genSubjectExceptInfos("[{", pagePaths()).isEmpty());
}

void TestStudentImages::subjectExceptOnMissingPage()
{
    // Question 13 split over both pages: its part on the missing page is left out.
    QJsonObject root = card();
    QJsonObject lower = valueAt(root, sectionPath(1, 2)).toObject();
    // Points branch 0 of section (1, 2) at question 13 with block index 0, so 13 gets a part on
    // page 1 besides its box on page 0.
    lower = setAt(lower, {QStringLiteral("contents"), QStringLiteral("branch"), 0, QStringLiteral("ixList")}, QJsonArray{13});
    lower = setAt(lower, {QStringLiteral("contents"), QStringLiteral("branch"), 0, QStringLiteral("blockIndex")}, 0);
    root = setAt(root, sectionPath(1, 2), lower);
    QVERIFY(install(toBytes(root)));

    RWStudentInfo &student = freshStudent();
    student.zoomparam = float(kZoom);
    const QString paths = pagePaths();
    const QByteArray errorData = R"([{"ix":13,"num":13,"score":11,"type":"AnswerQuestion"}])";

    QImage both = student.genSubjectExceptInfos(errorData, paths).at(0).image;
    // Parts are stacked top to bottom at full width: 390 rows of blue from page 0, then 130 rows
    // of red from page 1, so row 400 is red.
    QCOMPARE(both.size(), QSize(540, 390 + 130));
    QCOMPARE(QColor(both.pixel(10, 10)), QColor(Qt::blue));
    QCOMPARE(QColor(both.pixel(10, 400)), QColor(Qt::red));

    // With only the front path, the page-1 part is dropped and the image keeps just the front
    // part.
    const QImage front = student.genSubjectExceptInfos(errorData, paths.section(QLatin1Char(','), 0, 0)).at(0).image;
    QCOMPARE(front.size(), QSize(540, 390));
    QVERIFY(isFilled(front, Qt::blue));
}

void TestStudentImages::objectExceptImages()
{
    RWStudentInfo &student = freshStudent();
    QVERIFY(student.fromJson(serverAnswerInfo()));
    student.zoomparam = float(kZoom);
    // Questions 2 and 3 share the first block, 8 is in the second, 10 in the third.
    student.setObjectExcept(student.getObjectExceptJson(true));
    const QString paths = pagePaths();
    // Feeding back the record's own exception list gives one image per block rather than one per
    // question.
    const QVector<QPixmap> images = student.genObjectExceptImages(paths);
    QCOMPARE(images.size(), 3);

    // Block (100, 420, 320, 210) at zoom 0.5, widened by half a column
    // (colOffset 60) to the left and one row (rowOffset 36) in height.
    const QImage first = images[0].toImage();
    // The 160 by 105 block gains 15 white columns on each side and 18 rows below, giving 190 by
    // 123: gray runs from column 15 to column 174 and down to row 104.
    QCOMPARE(first.size(), QSize(190, 123));
    QCOMPARE(QColor(first.pixel(0, 0)), QColor(Qt::white));
    QCOMPARE(QColor(first.pixel(15, 0)), QColor(Qt::gray));
    QCOMPARE(QColor(first.pixel(174, 104)), QColor(Qt::gray));
    QCOMPARE(QColor(first.pixel(175, 104)), QColor(Qt::white));
    // The third block is 200 template units wide: 100 plus 30 gives 130, and 105 plus 18 gives 123
    // high.
    QCOMPARE(images[2].size(), QSize(130, 123));

    // The same paths give the cached images, without reading the pages.
    for (const QString &path : paths.split(QLatin1Char(','), Qt::SkipEmptyParts))
        QVERIFY(QFile::remove(path));
    const QVector<QPixmap> again = student.genObjectExceptImages(paths);
    QCOMPARE(again.size(), 3);
    // With the page files gone, an equal cacheKey shows that the very pixmaps from the first call
    // came back.
    QCOMPARE(again[0].cacheKey(), images[0].cacheKey());

    // A new exception list is cut anew, from the same paths.
    pagePaths();
    student.setObjectExcept(R"([{"ix":8,"num":8,"val":0,"type":"MultiChoice"}])");
    // Only question 8's block remains, so there is one image.
    QCOMPARE(student.genObjectExceptImages(paths).size(), 1);
}

void TestStudentImages::objectExceptEdges()
{
    QJsonObject root = card();
    // A block at the page's left edge cannot be widened; one read upward
    // is widened by a row above it.
    root = setAt(root, blockPath(0, 0, 1) << QStringLiteral("position"), rect(420, 0, 320, 210));
    root = setAt(root, blockPath(0, 0, 2) << QStringLiteral("orientation"), 1);
    QVERIFY(install(toBytes(root)));
    RWStudentInfo &student = freshStudent();
    QVERIFY(student.fromJson(serverAnswerInfo()));
    student.zoomparam = float(kZoom);
    student.setObjectExcept(R"([{"ix":8,"num":8,"val":0,"type":"MultiChoice"},{"ix":10,"num":10,"val":3,"type":"Judge"}])");
    const QString paths = pagePaths();
    const QVector<QPixmap> images = student.genObjectExceptImages(paths);
    QCOMPARE(images.size(), 2);
    // The edge block keeps its plain 160 by 105 size: no columns and no row are added.
    QCOMPARE(images[0].size(), QSize(160, 105));

    // Judge block (820, 420, 200, 210): top 210 - 18, left 410 - 15.
    const QImage judge = images[1].toImage();
    QCOMPARE(judge.size(), QSize(130, 123));
    const QImage page = QImage(paths.section(QLatin1Char(','), 0, 0));
    // The judge crop must match the page pixel for pixel at (395, 192), which shows the extra row
    // went above the block instead of below it.
    QCOMPARE(judge, page.copy(QRect(395, 192, 130, 123)));
}

void TestStudentImages::objectExceptOnMissingPage()
{
    // The objective section moves to the second page of the sheet.
    QJsonObject root = setAt(card(), pagePath(0) << QStringLiteral("pageIndex"), 1);
    root = setAt(root, pagePath(1) << QStringLiteral("pageIndex"), 0);
    QVERIFY(install(toBytes(root)));
    RWStudentInfo &student = freshStudent();
    QVERIFY(student.fromJson(serverAnswerInfo()));
    student.zoomparam = float(kZoom);
    student.setObjectExcept(student.getObjectExceptJson(true));
    const QString paths = pagePaths();

    // With only the front path, the objective page is absent and no image is produced.
    QVERIFY(student.genObjectExceptImages(paths.section(QLatin1Char(','), 0, 0)).isEmpty());
    const QVector<QPixmap> images = student.genObjectExceptImages(paths);
    QCOMPARE(images.size(), 3);
    // Page 1 has no gray box at this place, so white at column 15 shows the crop came from the
    // second path.
    QCOMPARE(QColor(images[0].toImage().pixel(15, 0)), QColor(Qt::white));
    QVERIFY(student.genObjectExceptImages(QString()).isEmpty());
}

void TestStudentImages::chooseTopicExceptInfos()
{
    RWStudentInfo &student = freshStudent();
    student.zoomparam = float(kZoom);
    // Records value 3 for group 1; group 7 and the entry without a group yield no result below.
    QVERIFY(student.updateChooseTopicVal(1, 3));
    const QByteArray excepts = R"([{"chooseTopicGroup":1,"val":3},{"chooseTopicGroup":7,"val":1},{"val":1}])";
    const QString paths = pagePaths();

    const QVector<RWChooseTopicRet> rets = student.genChooseTopicExceptInfos(excepts, paths);
    QCOMPARE(rets.size(), 1);
    QCOMPARE(rets[0].val, 3);
    // Group 1 covers questions 15 and 16, and its crop is the green box: 1080 by 500 at 0.5 is 540
    // by 250.
    QCOMPARE(rets[0].numList, QVector<int>({15, 16}));
    QCOMPARE(rets[0].image.size(), QSize(540, 250));
    QVERIFY(isFilled(rets[0].image.toImage(), Qt::green));
    QCOMPARE(student.getChooseTopicExceptImages().size(), 1);
    // The image is kept in a separate list for getChooseTopicExceptImages, while the stored record
    // holds none.
    QVERIFY(student.chooseTopicRets[0].image.isNull());

    // Same keys: the cache, even after the record changed.
    QVERIFY(student.updateChooseTopicVal(1, 1));
    // The exceptions and paths match the previous call, so the cached result with value 3 comes
    // back although the record now holds 1.
    QCOMPARE(student.genChooseTopicExceptInfos(excepts, paths)[0].val, 3);
    // One extra comma changes the path text, which forces a fresh result that reads value 1.
    QCOMPARE(student.genChooseTopicExceptInfos(excepts, paths + QLatin1Char(','))[0].val, 1);
    QVERIFY(student.genChooseTopicExceptInfos("[", paths).isEmpty());
    // A failed parse also empties the image list kept from earlier calls.
    QVERIFY(student.getChooseTopicExceptImages().isEmpty());
}

void TestStudentImages::brokenGeometry_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<float>("zoom");
    // ±1e300 overflows any integer pixel, 3e9 exceeds int even at zoom 1, and the zoom rows push
    // an ordinary 100 far out of range or below zero.
    QTest::newRow("huge") << 1e300 << 0.5f;
    QTest::newRow("huge negative") << -1e300 << 0.5f;
    QTest::newRow("beyond int") << 3e9 << 1.0f;
    QTest::newRow("huge zoom") << 100.0 << 1e30f;
    QTest::newRow("negative zoom") << 100.0 << -2.0f;
}

void TestStudentImages::brokenGeometry()
{
    QFETCH(double, value);
    QFETCH(float, zoom);
    // A broken card or zoom crops nothing sensible, but never crashes.
    QJsonObject root = card();
    // The first objective block, which holds question 2, gets the row's value for its rectangle
    // and its row offset.
    root = setAt(root, blockPath(0, 0, 0) << QStringLiteral("position"), rect(value, value, value, value));
    root = setAt(root, blockPath(0, 0, 0) << QStringLiteral("rowOffset"), value);
    root = setAt(root, sectionPath(0, 2) << QStringLiteral("contents") << QStringLiteral("position"), rect(value, value, value, value));
    // This section box is broken only in left and width, keeping a normal top and height.
    root = setAt(root, sectionPath(1, 1) << QStringLiteral("contents") << QStringLiteral("position"), rect(value, 0, value, 10));
    QVERIFY(install(toBytes(root)));
    RWStudentInfo &student = freshStudent();
    student.zoomparam = zoom;
    const QString paths = pagePaths();
    student.setObjectExcept(R"([{"ix":2,"num":2,"val":0,"type":"SingleChoice"}])");
    // Each generator must still return one entry for one request, whatever the crop turned out to
    // be.
    QCOMPARE(student.genObjectExceptImages(paths).size(), 1);
    QCOMPARE(student.genSubjectExceptInfos(R"([{"ix":13,"num":13}])", paths).size(), 1);
    QVERIFY(student.updateChooseTopicVal(1, 3));
    QCOMPARE(student.genChooseTopicExceptInfos(student.getChooseTopicExceptJson(true), paths).size(), 1);
}

QTEST_MAIN(TestStudentImages)
#include "tst_student_images.moc"
