/*
 * Tests the full-screen viewer of a student's scanned pages, using pages rendered once in
 * initTestCase into a temporary folder. Each test builds a viewer, passes a record to ShowStuImage
 * and then calls the paging, turning and zoom slots directly. It reads back the page counter, the
 * state label and the picture in the view's scene. shown and turned compare that picture with the
 * source page turned by the same angle, so the tests check exact pixels. The layout is checked
 * against the primary screen's size.
 */
#include "DeskTest.h"
#include "JVShowDetailImage.h"
#include "RWGraphicsView.h"
#include "SheetImages.h"

#include <QGraphicsPixmapItem>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

namespace {

QLabel *label(JVShowDetailImage &viewer, const char *name)
{
    // Returns null when the viewer has no label of that name.
    return viewer.findChild<QLabel *>(QLatin1String(name));
}

// What the view shows: the one picture of its scene.
QImage shown(JVShowDetailImage &viewer)
{
    // Returns the first pixmap item in the scene. An empty scene gives a null image, which the
    // missing-page test checks for.
    for (QGraphicsItem *item : viewer.findChild<RWGraphicsView *>()->scene()->items()) {
        if (auto *picture = qgraphicsitem_cast<QGraphicsPixmapItem *>(item))
            return picture->pixmap().toImage();
    }
    return QImage();
}

QImage turned(const QString &path, int degrees)
{
    QTransform turn;
    turn.rotate(degrees);
    // Passing the turned page through QPixmap brings the expected image into the view pixmap's
    // form, so QCOMPARE can compare whole images.
    return QPixmap::fromImage(QImage(path).transformed(turn, Qt::FastTransformation)).toImage();
}

ScanRecordInfo record(const QStringList &paths)
{
    ScanRecordInfo info;
    info.stuSysId = QStringLiteral("20260001");
    info.stuName = QStringLiteral("张三");
    info.imagePaths = paths;
    // Error row code and state of -1 mean there is no error row, which the state rows below read
    // as 不需要处理 when errorCode is 0.
    info.errorRowErrorCode = -1;
    info.errorRowState = -1;
    return info;
}

} // namespace

// The full-screen viewer of a student's raw pages: paging and turning, the
// state text, its layout over the screen, and what it shows for missing pages.
class TestImageViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pagesAndTurns();
    void stateTexts_data();
    void stateTexts();
    void captions();
    void coversTheScreen();
    void missingPagesShowAnEmptyView();
    void screenshots();

private:
    // Owns the rendered page files for the whole test case; they are removed along with this
    // object.
    QTemporaryDir m_dir;
    QStringList m_pages;
};

void TestImageViewer::initTestCase()
{
    const SheetImages images;
    SheetSpec spec;
    spec.admissionNumber = QStringLiteral("20260001");
    spec.mark(1, 0);
    // Sheet "a" contributes all of its pages and sheet "b", with a second mark, only its first.
    // That gives three pages: two from "a" and one from "b".
    m_pages = images.render(spec, m_dir.path(), QStringLiteral("a")).paths;
    spec.mark(2, 1);
    m_pages += images.render(spec, m_dir.path(), QStringLiteral("b")).paths.first();
    QCOMPARE(m_pages.size(), 3);
}

void TestImageViewer::pagesAndTurns()
{
    JVShowDetailImage viewer;
    QLabel *counter = viewer.findChild<QLabel *>(QStringLiteral("pageLabel"));
    viewer.ShowStuImage(record(m_pages));
    // ShowStuImage loads the record without showing the window.
    QVERIFY(!viewer.isVisible());
    QCOMPARE(counter->text(), QStringLiteral("第1页/共3页"));
    QCOMPARE(shown(viewer), turned(m_pages.at(0), 0));

    // Going back from the first page stays on page 1, so paging stops at the ends instead of
    // wrapping.
    viewer.OnPreImage();
    QCOMPARE(counter->text(), QStringLiteral("第1页/共3页"));
    viewer.OnNextImage();
    viewer.OnNextImage();
    QCOMPARE(counter->text(), QStringLiteral("第3页/共3页"));
    viewer.OnRotate();
    // One turn is 90 degrees clockwise from upright.
    QCOMPARE(shown(viewer), turned(m_pages.at(2), 90));
    // On the last page "next" only forgets the turn; the page keeps showing it.
    viewer.OnNextImage();
    QCOMPARE(counter->text(), QStringLiteral("第3页/共3页"));
    QCOMPARE(shown(viewer), turned(m_pages.at(2), 90));
    // Because the last "next" reset the turn to 0, this turn shows 90 again. Three more make 360,
    // and the page comes back upright.
    viewer.OnRotate();
    QCOMPARE(shown(viewer), turned(m_pages.at(2), 90));
    for (int turn = 0; turn < 3; ++turn)
        viewer.OnRotate();
    QCOMPARE(shown(viewer), turned(m_pages.at(2), 0));

    viewer.OnRotate();
    // A page change drops the turn, so the earlier page shows upright.
    viewer.OnPreImage();
    QCOMPARE(counter->text(), QStringLiteral("第2页/共3页"));
    QCOMPARE(shown(viewer), turned(m_pages.at(1), 0));
    // A new record starts on its first page, unturned.
    viewer.OnRotate();
    viewer.ShowStuImage(record(m_pages));
    QCOMPARE(shown(viewer), turned(m_pages.at(0), 0));
}

void TestImageViewer::stateTexts_data()
{
    QTest::addColumn<int>("rowCode");
    QTest::addColumn<int>("rowState");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<QString>("text");
    // Rows pair the error row's code and state with the record's own errorCode. State 2 reads 已处理.
    // With no error row, errorCode 0 reads 不需要处理 and 8 or -1 reads 未处理. Code 2 has no text, so the
    // label is left empty.
    QTest::newRow("image") << 1 << 1 << 0 << "未处理";
    QTest::newRow("number unread, handled") << 3 << 2 << 0 << "已处理";
    QTest::newRow("number twice") << 5 << 1 << 0 << "未处理";
    QTest::newRow("absent handled") << 4 << 2 << 0 << "已处理";
    QTest::newRow("optional handled") << 9 << 2 << 0 << "已处理";
    QTest::newRow("page missing handled") << 8 << 2 << 0 << "已处理";
    QTest::newRow("normal") << -1 << -1 << 0 << "不需要处理";
    QTest::newRow("page missing, no row") << -1 << -1 << 8 << "未处理";
    QTest::newRow("not scanned") << -1 << -1 << -1 << "未处理";
    QTest::newRow("unknown code") << 2 << 1 << 0 << "";
}

void TestImageViewer::stateTexts()
{
    QFETCH(int, rowCode);
    QFETCH(int, rowState);
    QFETCH(int, errorCode);
    JVShowDetailImage viewer;
    // Another state first, so a text kept from it would show.
    viewer.ShowStuImage(record(m_pages));
    QCOMPARE(label(viewer, "label_PageState")->text(), QStringLiteral("不需要处理"));

    ScanRecordInfo info = record(m_pages);
    info.errorRowErrorCode = rowCode;
    info.errorRowState = rowState;
    info.errorCode = errorCode;
    viewer.ShowStuImage(info);
    // QTEST compares against the row's "text" column, which this function never fetches itself.
    QTEST(label(viewer, "label_PageState")->text(), "text");
}

void TestImageViewer::captions()
{
    JVShowDetailImage viewer;
    // Name, title, frameless flag and application modality are set before any record is shown, and
    // the viewer is a top-level window with no parent.
    QCOMPARE(viewer.objectName(), QStringLiteral("ShowDetailImage"));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Form"));
    QVERIFY(!viewer.parent());
    QVERIFY(viewer.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(viewer.windowModality(), Qt::ApplicationModal);
    QCOMPARE(label(viewer, "label")->text(), QStringLiteral("准考证号："));
    QCOMPARE(label(viewer, "label_2")->text(), QStringLiteral("姓名："));
    QCOMPARE(label(viewer, "label_3")->text(), QStringLiteral("答题卡状态："));
    QCOMPARE(label(viewer, "label_top")->text(), QStringLiteral("     查看原卷"));
    QVERIFY(label(viewer, "label_SysNum")->text().isEmpty());
    viewer.ShowStuImage(record(m_pages));
    QCOMPARE(label(viewer, "label_SysNum")->text(), QStringLiteral("20260001"));
    QCOMPARE(label(viewer, "label_StuNum")->text(), QStringLiteral("张三"));
}

void TestImageViewer::coversTheScreen()
{
    // The expected layout depends only on the screen size W by H. For example, on 1920 by 1080 the
    // counter sits at (910, 1025) and the view is 1838 by 928.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const int W = screen.width();
    const int H = screen.height();
    JVShowDetailImage viewer;
    const auto check = [&] {
        QCOMPARE(viewer.geometry(), QRect(0, 0, W, H));
        QCOMPARE(label(viewer, "label_top")->geometry(), QRect(0, 0, W, 40));
        QCOMPARE(viewer.findChild<QPushButton *>(QStringLiteral("Btn_close"))->geometry(), QRect(W - 50, 10, 26, 26));
        QCOMPARE(viewer.findChild<QLabel *>(QStringLiteral("pageLabel"))->geometry(),
                 QRect((W - 100) / 2, H - 55, 100, 40));
        QCOMPARE(viewer.findChild<QWidget *>(QStringLiteral("widget"))->geometry(), QRect(40, 90, W - 80, H - 150));
        QCOMPARE(viewer.findChild<RWGraphicsView *>()->geometry(), QRect(1, 1, W - 82, H - 152));
        QCOMPARE(viewer.findChild<QPushButton *>(QStringLiteral("btnPre"))->geometry(),
                 QRect(10, (H - 150) / 2, 26, 150));
        QCOMPARE(viewer.findChild<QPushButton *>(QStringLiteral("btnNext"))->geometry(),
                 QRect(W - 36, (H - 150) / 2, 26, 150));
        QCOMPARE(viewer.findChild<QWidget *>(QStringLiteral("toolStrip"))->geometry(), QRect(W - 225, 2, 142, 47));
    };
    check();
    viewer.ShowStuImage(record(m_pages));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // A move and resize of the shown window must not last: once events run, the viewer covers the
    // whole screen again with the same layout.
    viewer.setGeometry(80, 45, 850, 680);
    QCoreApplication::processEvents();
    check();
    viewer.findChild<QPushButton *>(QStringLiteral("Btn_close"))->click();
    QVERIFY(!viewer.isVisible());
}

void TestImageViewer::missingPagesShowAnEmptyView()
{
    JVShowDetailImage viewer;
    QLabel *counter = viewer.findChild<QLabel *>(QStringLiteral("pageLabel"));
    // A path naming no file still counts as one page, but the scene gets no picture.
    ScanRecordInfo missing = record({m_dir.filePath(QStringLiteral("gone.png"))});
    viewer.ShowStuImage(missing);
    QVERIFY(shown(viewer).isNull());
    QCOMPARE(counter->text(), QStringLiteral("第1页/共1页"));
    QCOMPARE(label(viewer, "label_PageState")->text(), QStringLiteral("不需要处理"));

    // An empty path list reads 第1页/共0页, and errorCode 8 with no error row reads 未处理.
    ScanRecordInfo none = record({});
    none.stuSysId = QStringLiteral("20260002");
    none.errorCode = 8;
    viewer.ShowStuImage(none);
    QVERIFY(shown(viewer).isNull());
    QCOMPARE(counter->text(), QStringLiteral("第1页/共0页"));
    QCOMPARE(label(viewer, "label_SysNum")->text(), QStringLiteral("20260002"));
    QCOMPARE(label(viewer, "label_PageState")->text(), QStringLiteral("未处理"));
    // Zooming and turning with no picture must leave the view's transform at identity.
    viewer.OnBig();
    viewer.OnRotate();
    QVERIFY(viewer.findChild<RWGraphicsView *>()->transform().isIdentity());
}

void TestImageViewer::screenshots()
{
    JVShowDetailImage viewer;
    // The two screenshots show two pages with an error row of code 6, state 1: first page 1, then
    // page 2 turned once.
    ScanRecordInfo info = record(m_pages.mid(0, 2));
    info.errorRowErrorCode = 6;
    info.errorRowState = 1;
    viewer.ShowStuImage(info);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(DeskTest::screenshot(&viewer, QStringLiteral("shell"), QStringLiteral("imageviewer_page1.png")));
    viewer.OnNextImage();
    viewer.OnRotate();
    QVERIFY(DeskTest::screenshot(&viewer, QStringLiteral("shell"), QStringLiteral("imageviewer_rotated.png")));
}

DESK_TEST_MAIN(TestImageViewer)
#include "tst_imageviewer.moc"
