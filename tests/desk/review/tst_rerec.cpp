#include "CustomItem.h"
#include "DbVocabulary.h"
#include "DeskGlobalData.h"
#include "DeskTest.h"
#include "FrameDrag.h"
#include "JVMainWindows.h"
#include "PageFixture.h"
#include "PeerWindow.h"
#include "RWGraphicsView.h"
#include "RWPageRectItem.h"
#include "RWRectItem.h"
#include "ReRecBlock.h"
#include "ReviewFixture.h"
#include "SheetImages.h"
#include "WindowProtocol.h"
#include "RwOmr.h"
#include "ui_MainWindows.h"

#include <QImage>
#include <QLineF>
#include <QSignalSpy>
#include <QtEndian>

using namespace ReviewFixture;
using PageFixture::savedImage;

namespace {

const QString kSelectFirst = QStringLiteral("请选择学生，并将四角的定位点框移动到正确位置!");

int32_t wordAt(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

// The engine on the request's frames, handed over as the server does:
// corner k of page p is its frame 4p + k.
int recognise(const ReRecBlock &sent, const QStringList &paths, RwOmrResult &result)
{
    RwOmrAnchorFrame frames[RwOmrFrameCount];
    for (int p = 0; p < ReRecBlock::kPages; ++p) {
        for (int k = 0; k < ReRecBlock::kCorners; ++k) {
            const AnchorRect &a = sent.anchor(k, p);
            frames[4 * p + k].x = a.x;
            frames[4 * p + k].y = a.y;
            frames[4 * p + k].width = a.width;
            frames[4 * p + k].height = a.height;
        }
    }
    const QByteArray card = TestFiles::read(QStringLiteral(SHEET_SOURCE_DIR "/tests/fixtures/answercard.json"));
    const QByteArray pathList = (paths.join(QLatin1Char(',')) + QLatin1Char(',')).toLocal8Bit();
    return RwOmrSpecDo(pathList.constData(), card.constData(), frames, &result);
}

// What the engine reads on the block's frames: the code, the admission
// number and the marks of `questions` (ix).
QString reading(const ReRecBlock &sent, const QStringList &paths, const QVector<int> &questions)
{
    RwOmrResult result;
    const int code = recognise(sent, paths, result);
    QString text = QString::number(code) + QLatin1Char(' ') + QString::fromLocal8Bit(result.studentId);
    for (int ix : questions)
        text += QLatin1Char(' ') + QString::number(result.questions[ix - 1].val);
    return text;
}

// Two corners swapped on both pages: top-right with bottom-left, then
// top-left with top-right. Neither reads what the right order reads.
void checkSwappedCornersMisread(const ReRecBlock &block, const QStringList &paths, const QVector<int> &questions)
{
    const QString right = reading(block, paths, questions);
    for (const auto &swap : {std::make_pair(1, 3), std::make_pair(0, 1)}) {
        ReRecBlock swapped = block;
        for (int p = 0; p < 2; ++p)
            std::swap(swapped.anchor(swap.first, p), swapped.anchor(swap.second, p));
        QVERIFY2(reading(swapped, paths, questions) != right,
                 qPrintable(QStringLiteral("corners %1 and %2 swapped").arg(swap.first).arg(swap.second)));
    }
}

// The block the peer received last.
ReRecBlock received(const PeerWindow &server)
{
    ReRecBlock block;
    if (!server.frames().isEmpty())
        ReRecBlock::fromBytes(server.frames().last().data, block);
    return block;
}

// A sheet scanned a little off the paper's place: its anchors do not lie
// where the card puts them on the page, as on every real scan.
SheetSpec scannedOff(const QString &admissionNumber)
{
    SheetSpec spec;
    spec.admissionNumber = admissionNumber;
    spec.shift = QPointF(14, -11);
    spec.skewDegrees = 0.4;
    return spec;
}

// The place of corner k's anchor on a page image of `image` size, as the
// card gives it: where a frame left alone stands.
QPointF cardPlace(const SheetImages &images, const QSize &image, int corner)
{
    const veduzu::CardPage &page = images.layout().pages.first();
    const QPointF centre = page.anchors[corner].center();
    return QPointF(centre.x() * image.width() / page.size.width(), centre.y() * image.height() / page.size.height());
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void framesPlacedByMeaning();
    void blockCarriesEveryFrameAtItsPlace_data();
    void blockCarriesEveryFrameAtItsPlace();
    void secondPageCopiedOnlyWhenNeverPlaced_data();
    void secondPageCopiedOnlyWhenNeverPlaced();
    void guidTextIsBounded();
    void nothingSentWithoutAnItem();
    void noServerEndsTheWait_data();
    void noServerEndsTheWait();
    void answerReloadsOnSuccessOnly();
    void framesOnASheetWithoutAnchors();
    void handFramesOnASheetWithoutAnchors();

private:
    static void setMode(int sheetCount, int answerSheetType);
    static QPushButton *requestButton(JVMainWindows &w, const QString &name);
};

void MainWindowTest::init()
{
    GlobalData::g_pReRecBlock->guid = QByteArrayLiteral("0f0e0d0c-0b0a-0908-0706-050403020100");
}

void MainWindowTest::cleanup()
{
    *GlobalData::g_pReRecBlock = ReRecBlock();
    setMode(1, 1);
}

void MainWindowTest::setMode(int sheetCount, int answerSheetType)
{
    GlobalData::g_iSheetCount = sheetCount;
    GlobalData::g_iAnswerSheetType = answerSheetType;
}

QPushButton *MainWindowTest::requestButton(JVMainWindows &w, const QString &name)
{
    for (QPushButton *button : {w.ui->btn_ReRec, w.ui->btn_ReRec_2, w.ui->btnHandReRec}) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

// Without a card to say where its anchors are: each corner by its meaning
// 50 pixels in from the corners of a 1000 x 1400 page, and an unreadable
// file as a page of no size.
void MainWindowTest::framesPlacedByMeaning()
{
    DeskDb db;
    subjectInfo().clear();
    JVMainWindows w;
    for (CustomItem *frame : w.m_RectItems)
        frame->setRect(0, 0, 50, 50);
    const QString page = savedImage(QStringLiteral("page.png"), 1000, 1400);
    w.resetRectsPos(page, true);
    const QList<QPointF> placed{QPointF(50, 50), QPointF(900, 50), QPointF(900, 1300), QPointF(50, 1300)};
    for (int k = 0; k < 4; ++k) {
        QCOMPARE(w.m_RectItems[std::size_t(2 * k + 1)]->pos(), placed.at(k));
        QCOMPARE(w.m_RectItems[std::size_t(2 * k)]->pos(), QPointF(0, 0));
    }

    w.resetRectsPos(QStringLiteral("nowhere.png"), false);
    const QList<QPointF> empty{QPointF(50, 50), QPointF(-100, 50), QPointF(-100, -100), QPointF(50, -100)};
    for (int k = 0; k < 4; ++k)
        QCOMPARE(w.m_RectItems[std::size_t(2 * k)]->pos(), empty.at(k));
}

void MainWindowTest::blockCarriesEveryFrameAtItsPlace_data()
{
    QTest::addColumn<int>("sheetCount");
    QTest::addColumn<int>("answerSheetType");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("message");

    QTest::newRow("normal mode") << 1 << 1 << QStringLiteral("btn_ReRec") << int(WindowProtocol::ToServer::ReRec);
    QTest::newRow("sheet mode, normal frames")
        << 2 << 1 << QStringLiteral("btn_ReRec") << int(WindowProtocol::ToServer::ReRecSheets);
    QTest::newRow("hand mode") << 1 << 4 << QStringLiteral("btnHandReRec") << int(WindowProtocol::ToServer::ReRec);
    QTest::newRow("sheet mode, page frames")
        << 2 << 4 << QStringLiteral("btn_ReRec_2") << int(WindowProtocol::ToServer::ReRecSheets);
}

// Frame 2k + p of the window, whichever kind, lands at byte 124 + 32k + 16p
// with its position and size truncated; the guid follows zeroed bytes.
void MainWindowTest::blockCarriesEveryFrameAtItsPlace()
{
    QFETCH(int, sheetCount);
    QFETCH(int, answerSheetType);
    QFETCH(QString, button);
    QFETCH(int, message);

    DeskDb db;
    setMode(sheetCount, answerSheetType);
    JVMainWindows w;
    // Every frame apart from the others: x 100 + 40n + 0.9, y 45.2 + 30n.
    QVector<QRectF> expected(8);
    const bool pageFrames = button != QLatin1String("btn_ReRec");
    if (pageFrames) {
        w.setPageImages(QStringList{savedImage(QStringLiteral("a.png"), 600, 800), savedImage(QStringLiteral("b.png"), 600, 800)});
        QCOMPARE(w.m_HandPageRectItems.size(), 2);
    }
    for (int n = 0; n < 8; ++n) {
        const QRectF frame(100 + 40 * n + 0.9, 45.2 + 30 * n, 20 + n + 0.7, 30 + n);
        expected[n] = frame;
        const int k = n / 2;
        const int p = n % 2;
        if (pageFrames) {
            w.m_HandPageRectItems.at(p)->anchors.at(k)->setRect(frame);
        } else {
            w.m_RectItems[std::size_t(n)]->setPos(frame.topLeft());
            w.m_RectItems[std::size_t(n)]->setRect(QRectF(QPointF(0, 0), frame.size()));
        }
    }

    PeerWindow server(WindowProtocol::serverTitle());
    QVERIFY2(server.isListening(), qPrintable(server.errorString()));
    QSignalSpy waits(&w, &JVMainWindows::sing_ShowWaitForm);
    requestButton(w, button)->click();

    const QList<PeerWindow::Frame> frames = server.frames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().number, message);
    const QByteArray bytes = frames.first().data;
    QCOMPARE(bytes.size(), 252);
    QCOMPARE(bytes.left(24), QByteArray(24, '\0'));
    QCOMPARE(bytes.mid(24, 37), GlobalData::g_pReRecBlock->guid + '\0');
    for (int n = 0; n < 8; ++n) {
        const int at = 124 + 32 * (n / 2) + 16 * (n % 2);
        const QRectF &frame = expected.at(n);
        QCOMPARE(wordAt(bytes, at), int32_t(frame.x()));
        QCOMPARE(wordAt(bytes, at + 4), int32_t(frame.y()));
        QCOMPARE(wordAt(bytes, at + 8), int32_t(frame.width()));
        QCOMPARE(wordAt(bytes, at + 12), int32_t(frame.height()));
    }
    QCOMPARE(wordAt(bytes, 124), 100);
    QCOMPARE(wordAt(bytes, 128), 45);
    QCOMPARE(waits.size(), 1);
    QCOMPARE(waits.first().at(2).toString(), QStringLiteral("正在处理..."));
    // The request waits for the answer with its buttons off; a page-frame
    // request leaves the sheet tab's button alone.
    if (pageFrames) {
        QVERIFY(!w.ui->btnHandReRec->isEnabled());
        QVERIFY(w.ui->btn_ReRec_2->isEnabled());
    } else {
        QVERIFY(!w.ui->btn_ReRec->isEnabled());
        QVERIFY(!w.ui->btn_ReRec_2->isEnabled());
    }
}

void MainWindowTest::secondPageCopiedOnlyWhenNeverPlaced_data()
{
    QTest::addColumn<double>("bottomRightX");
    QTest::addColumn<bool>("copied");
    QTest::newRow("x 49.9: never placed") << 49.9 << true;
    QTest::newRow("x 50.0: placed") << 50.0 << false;
}

void MainWindowTest::secondPageCopiedOnlyWhenNeverPlaced()
{
    QFETCH(double, bottomRightX);
    QFETCH(bool, copied);

    DeskDb db;
    JVMainWindows w;
    for (int n = 0; n < 8; ++n)
        w.m_RectItems[std::size_t(n)]->setPos(300 + 10 * n, 400 + 10 * n);
    w.m_RectItems[5]->setX(bottomRightX);
    PeerWindow server(WindowProtocol::serverTitle());
    w.ui->btn_ReRec->click();

    QCOMPARE(server.frames().size(), 1);
    const ReRecBlock block = received(server);
    for (int k = 0; k < 4; ++k) {
        const QPointF own = w.m_RectItems[std::size_t(2 * k + 1)]->pos();
        const QPointF front = w.m_RectItems[std::size_t(2 * k)]->pos();
        QCOMPARE(own == front, copied);
        QCOMPARE(block.anchor(k, 1).x, int32_t(own.x()));
        QCOMPARE(block.anchor(k, 1).y, int32_t(own.y()));
    }
}

// A guid longer than the field sends its first 99 bytes and a zero.
void MainWindowTest::guidTextIsBounded()
{
    DeskDb db;
    JVMainWindows w;
    GlobalData::g_pReRecBlock->guid = QByteArray(120, 'g');
    PeerWindow server(WindowProtocol::serverTitle());
    w.ui->btn_ReRec->click();
    QCOMPARE(server.frames().size(), 1);
    const QByteArray text = server.frames().first().data.mid(24, 100);
    QCOMPARE(text.left(99), QByteArray(99, 'g'));
    QCOMPARE(text.at(99), '\0');
}

// No item on display, or fewer than two page frames: the notice, the
// buttons back, nothing sent.
void MainWindowTest::nothingSentWithoutAnItem()
{
    DeskDb db;
    JVMainWindows w;
    PeerWindow server(WindowProtocol::serverTitle());
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);

    GlobalData::g_pReRecBlock->guid.clear();
    w.ui->btn_ReRec->click();
    w.setPageImages(QStringList{savedImage(QStringLiteral("a.png"), 600, 800), savedImage(QStringLiteral("b.png"), 600, 800)});
    w.ui->btnHandReRec->click();
    init();
    w.setPageImages(QStringList{savedImage(QStringLiteral("a.png"), 600, 800)});
    w.ui->btnHandReRec->click();

    QCOMPARE(notices.size(), 3);
    for (const QList<QVariant> &notice : qAsConst(notices)) {
        QCOMPARE(notice.at(0).toInt(), 5);
        QCOMPARE(notice.at(1).toString(), kSelectFirst);
    }
    for (QPushButton *button : {w.ui->btn_ReRec, w.ui->btn_ReRec_2, w.ui->btnHandReRec})
        QVERIFY(button->isEnabled());
    QVERIFY(server.frames().isEmpty());
}

void MainWindowTest::noServerEndsTheWait_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("normal frames") << QStringLiteral("btn_ReRec");
    QTest::newRow("hand page frames") << QStringLiteral("btnHandReRec");
    QTest::newRow("sheet page frames") << QStringLiteral("btn_ReRec_2");
}

// No scan server: the wait form closes, the buttons come back and the
// operator is told, instead of a wait for an answer that cannot come.
void MainWindowTest::noServerEndsTheWait()
{
    QFETCH(QString, button);
    DeskDb db;
    JVMainWindows w;
    w.setPageImages(QStringList{savedImage(QStringLiteral("a.png"), 600, 800), savedImage(QStringLiteral("b.png"), 600, 800)});
    QSignalSpy closes(&w, &JVMainWindows::sing_CloseWaitForm);
    QSignalSpy notices(&w, &JVMainWindows::sing_ShowPopWindows);

    requestButton(w, button)->click();

    QCOMPARE(closes.size(), 1);
    QCOMPARE(notices.size(), 1);
    QCOMPARE(notices.first().at(1).toString(), DeskGlobalData::scanServiceDownText());
    for (QPushButton *b : {w.ui->btn_ReRec, w.ui->btn_ReRec_2, w.ui->btnHandReRec})
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
}

// The server's answer: buttons back either way; the lists reloaded with the
// unacceptable-image category reopened only on success.
void MainWindowTest::answerReloadsOnSuccessOnly()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    QVERIFY(DataFixture::addPage(page(QStringLiteral("20260001"), 0, 2, JV_ERR_IMAGE)));
    QVERIFY(DataFixture::addErrorRow(errorRow(QStringLiteral("20260001"), JV_ERR_IMAGE)));
    JVMainWindows w;
    for (QPushButton *button : {w.ui->btn_ReRec, w.ui->btn_ReRec_2, w.ui->btnHandReRec})
        button->setEnabled(false);
    w.m_iCurToolIndex = 1;

    w.resetState(false);
    for (QPushButton *button : {w.ui->btn_ReRec, w.ui->btn_ReRec_2, w.ui->btnHandReRec})
        QVERIFY(button->isEnabled());
    QVERIFY(w.m_ErrorInfoList[3].isEmpty());
    QCOMPARE(w.m_iCurToolIndex, 1);

    w.m_iCurItemIndex = -1;
    w.resetState(true);
    QCOMPARE(w.m_ErrorInfoList[3].size(), 1);
    QCOMPARE(w.m_iCurToolIndex, 3);
    QCOMPARE(w.m_iCurItemIndex, 0);
}

// A sheet that lost its four anchors: the frames start on the places the
// card gives its anchors on each page. Sent as the console packs them and
// read as the server hands them to the engine, frames left there hold no
// anchor and the engine refuses to guess, and the refusal names the page
// that kept them when the other's were placed; dragged onto where the
// anchors were printed, they read the sheet's marks, and two corners
// swapped do not.
void MainWindowTest::framesOnASheetWithoutAnchors()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Normal));
    SheetImages images;
    SheetSpec spec = scannedOff(QStringLiteral("20260005"));
    spec.droppedAnchors = 0xF;
    const QVector<int> options{2, 3, 0, 1, 2};
    for (int ix = 1; ix <= options.size(); ++ix)
        spec.mark(ix, options.at(ix - 1));
    const SheetImages::Sheet sheet = images.render(spec, QDir::currentPath(), QStringLiteral("stu5"));
    QCOMPARE(sheet.paths.size(), 2);

    JVMainWindows w;
    w.resize(1080, 710);
    w.show();
    StuScanInfo item;
    item.m_guid = QStringLiteral("guid-5");
    item.m_sysid = QStringLiteral("20260005");
    item.m_errorCode = JV_ERR_IMAGE;
    item.m_imagePaths = sheet.paths;
    w.m_ErrorInfoList[3].append(item);
    w.m_iCurToolIndex = 3;
    w.ShowErrorItem(3, 0);
    QCOMPARE(w.m_CurImageList, sheet.paths);

    const QSize pageSize = QImage(sheet.paths.first()).size();
    for (int n = 0; n < 8; ++n) {
        const CustomItem *frame = w.m_RectItems[std::size_t(n)];
        const QPointF centre = frame->pos() + QPointF(frame->rect().width() / 2, frame->rect().height() / 2);
        QVERIFY2(QLineF(centre, cardPlace(images, pageSize, n / 2)).length() <= 0.5, qPrintable(QString::number(n)));
    }
    PeerWindow server(WindowProtocol::serverTitle());
    w.ui->btn_ReRec->click();
    QCOMPARE(server.frames().size(), 1);
    RwOmrResult refused;
    QCOMPARE(recognise(received(server), sheet.paths, refused), int(RwOmrAnchorsMissing));
    // The server's failure answer.
    w.resetState(false);
    const QString unmoved = QStringLiteral("重新识别失败，%1识别框未移动且无定位块，移到定位块或其应印处即可!");
    QCOMPARE(w.reRecFailedText(), unmoved.arg(QString()));

    // The front's frames placed, the back's left: the back is refused, and named.
    const auto anchorCentre = [&](int page, int corner) {
        return sheet.toPixels.map(images.layout().pages[std::size_t(page)].anchors[std::size_t(corner)].center());
    };
    for (int k = 0; k < 4; ++k) {
        const double moved = FrameDrag::dragFrame(w.m_pImageView, w.m_RectItems[std::size_t(2 * k)], anchorCentre(0, k));
        QVERIFY2(moved > 5, qPrintable(QString::number(moved)));
    }
    w.ui->btn_ReRec->click();
    QCOMPARE(server.frames().size(), 2);
    QCOMPARE(recognise(received(server), sheet.paths, refused), int(RwOmrAnchorsMissing));
    w.resetState(false);
    QCOMPARE(w.reRecFailedText(), unmoved.arg(QStringLiteral("反面")));

    w.OnShowNextImage();
    QCOMPARE(w.m_iCurImageIndex, 1);
    for (int k = 0; k < 4; ++k) {
        const double moved = FrameDrag::dragFrame(w.m_pImageView, w.m_RectItems[std::size_t(2 * k + 1)], anchorCentre(1, k));
        QVERIFY2(moved > 5, qPrintable(QString::number(moved)));
    }
    w.ui->btn_ReRec->click();
    QCOMPARE(server.frames().size(), 3);
    const ReRecBlock block = received(server);
    QCOMPARE(block.guidFromText(), QStringLiteral("guid-5"));

    RwOmrResult result;
    QCOMPARE(recognise(block, sheet.paths, result), int(RwOmrOk));
    QCOMPARE(QString::fromLocal8Bit(result.studentId), spec.admissionNumber);
    for (int ix = 1; ix <= options.size(); ++ix)
        QCOMPARE(result.questions[ix - 1].val, 1 << options.at(ix - 1));

    checkSwappedCornersMisread(block, sheet.paths, {1, 2, 3, 4, 5});
}

// The page frames of hand marking start on the card's places too; anchor k
// of frame p reaches the engine as its corner k of page p.
void MainWindowTest::handFramesOnASheetWithoutAnchors()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    SheetImages images;
    SheetSpec spec = scannedOff(QStringLiteral("20260008"));
    spec.droppedAnchors = 0xF;
    spec.mark(9, 0);
    const SheetImages::Sheet sheet = images.render(spec, QDir::currentPath(), QStringLiteral("stu8"));
    JVMainWindows w;
    // The unacceptable-image category shows the page frames.
    w.m_iHandToolIndex = 3;
    w.setPageImages(sheet.paths);
    w.onNextPage();
    QCOMPARE(w.m_HandPageRectItems.size(), 2);
    const QSize pageSize = QImage(sheet.paths.first()).size();
    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < 4; ++k) {
            const QRectF anchor = w.m_HandPageRectItems.at(p)->anchors.at(k)->itemRect();
            QVERIFY2(QLineF(anchor.center(), cardPlace(images, pageSize, k)).length() <= 0.5,
                     qPrintable(QStringLiteral("page %1 corner %2").arg(p).arg(k)));
        }
    }
    PeerWindow server(WindowProtocol::serverTitle());
    w.ui->btnHandReRec->click();
    QCOMPARE(server.frames().size(), 1);
    RwOmrResult refused;
    QCOMPARE(recognise(received(server), sheet.paths, refused), int(RwOmrAnchorsMissing));
    w.resetState(false);

    for (int p = 0; p < 2; ++p) {
        for (int k = 0; k < 4; ++k) {
            const QPointF c =
                sheet.toPixels.map(images.layout().pages[std::size_t(p)].anchors[std::size_t(k)].center());
            w.m_HandPageRectItems.at(p)->anchors.at(k)->setRect(QRectF(c - QPointF(40, 40), QSizeF(80, 80)));
        }
    }
    w.ui->btnHandReRec->click();
    QCOMPARE(server.frames().size(), 2);
    const ReRecBlock block = received(server);
    RwOmrResult result;
    QCOMPARE(recognise(block, sheet.paths, result), int(RwOmrOk));
    QCOMPARE(QString::fromLocal8Bit(result.studentId), spec.admissionNumber);
    QCOMPARE(result.questions[8].val, 1);
    checkSwappedCornersMisread(block, sheet.paths, {9});
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_rerec.moc"
