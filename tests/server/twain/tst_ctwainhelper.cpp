/*
 * Tests the TWAIN helper against a folder-fed source set up in a temporary program folder, and
 * also tests the conversion of packed DIBs into BMP and PNG page files. Each job test writes page
 * images and an ini for the source, then calls Init, SelectSourceByName and Acquire in that order.
 * Pages then arrive through the event loop: the window receiver passes window messages to
 * CTwainHelper::ProcessMessage, which reports to recordingCallback. The callback records each code
 * and pending count in the shared Recorder and stores or releases the way a scan job does. The DIB
 * tests build packed DIBs by hand with makeDib.
 */
#include "CTwainHelper.h"
#include "GlobalData.h"
#include "PackedDib.h"
#include "PageFile.h"
#include "RWZadeVudiConf.h"
#include "ServerGlobalData.h"
#include "TwainFixture.h"
#include "WindowMessage.h"
#include "WindowReceiver.h"

#include <QImageReader>
#include <QtEndian>
#include <QtTest>

#include <dlfcn.h>

namespace {

// What the image callback saw, and how it stores images: the way the scan
// job does, releasing the scanner when the job ends or a store fails.
struct Recorder
{
    // One entry per callback, in arrival order: the code and the pending count.
    QList<QPair<unsigned, int>> calls;
    QString folder;
    // True stores through TransferNativeToPng; false stores through TransferToFile with a .bmp
    // name.
    bool png = true;
    // Compared with calls.size() after the append, so it counts every callback, not only images.
    // Zero never matches, because the size is at least 1 by then.
    int failAt = 0; // store fails at this image
    // Its size plus one numbers the next file, so a failed store does not use up a number.
    QStringList stored;
};
// The callback is a plain function, so it reaches the test's recorder through this pointer, which
// init sets and cleanup clears.
Recorder *g_recorder = nullptr;

// Example: with failAt 2 and three pages, the first call stores 1.png and the second releases
// without storing. After that no further call comes, so calls holds two entries.
void recordingCallback(int, unsigned code, int pendingCount, const char *)
{
    Recorder &r = *g_recorder;
    r.calls.append({code, pendingCount});
    if (code == 1001) {
        // The first store goes to folder/1.png or folder/1.bmp, because stored is still empty.
        const QString path = QStringLiteral("%1/%2.%3").arg(r.folder).arg(r.stored.size() + 1).arg(r.png ? "png" : "bmp");
        // Releasing here, instead of transferring, stands in for a store that fails.
        if (r.calls.size() == r.failAt) {
            CTwainHelper::Release();
            return;
        }
        // A transfer that returns false ends the job, just like a forced failure.
        const bool ok = r.png ? CTwainHelper::TransferNativeToPng(path.toUtf8()) : CTwainHelper::TransferToFile(path);
        if (ok)
            r.stored << path;
        else
            CTwainHelper::Release();
    } else {
        // Every code other than 1001 ends the job; the tests see 1002 after the last page and 1003
        // on a close request.
        CTwainHelper::Release();
    }
}

// A packed DIB made by hand, for the layouts a source may deliver.
QByteArray makeDib(const QImage &image, int bitCount, int headerSize, bool topDown, bool sizeImage, int colours)
{
    const int w = image.width();
    const int h = image.height();
    // Rows are padded to whole 4-byte words. For example, 1 bit at width 53 gives (53+31)/32*4 = 8
    // bytes, and 24 bits at width 35 gives (840+31)/32*4 = 108 bytes.
    const int stride = (bitCount * w + 31) / 32 * 4;
    // These are the 40 bytes of a BITMAPINFOHEADER. The compression field and the resolution
    // fields stay zero, so the pixels are uncompressed.
    char fields[40] = {};
    qToLittleEndian<quint32>(quint32(headerSize), fields);
    qToLittleEndian<qint32>(w, fields + 4);
    // A negative height marks a DIB stored top row first.
    qToLittleEndian<qint32>(topDown ? -h : h, fields + 8);
    qToLittleEndian<quint16>(1, fields + 12);
    qToLittleEndian<quint16>(quint16(bitCount), fields + 14);
    // Zero is allowed for uncompressed DIBs, so the reader has to derive the image size from the
    // stride.
    qToLittleEndian<quint32>(sizeImage ? quint32(stride * h) : 0, fields + 20);
    qToLittleEndian<quint32>(quint32(colours), fields + 32);
    // A larger headerSize is padded with zeros (108 adds 68 bytes), so the colour table starts
    // right after the declared header.
    const QByteArray header = QByteArray(fields, 40) + QByteArray(headerSize - 40, '\0');
    // The colours-used count wins when given. Otherwise the table has 2, 16 or 256 entries for 1,
    // 4 or 8 bits, and 24-bit images have no table.
    const int entries = bitCount <= 8 ? (colours ? colours : 1 << bitCount) : 0;
    QByteArray table;
    for (int i = 0; i < entries; ++i) {
        // A grey ramp: 0 and 255 for 1 bit, steps of 17 for 4 bits (15*17 = 255), and the identity
        // for 8 bits.
        const int v = bitCount == 1 ? i * 255 : bitCount == 4 ? i * 17 : i;
        table.append(char(v)).append(char(v)).append(char(v)).append('\0');
    }
    QByteArray pixels(stride * h, '\0');
    for (int y = 0; y < h; ++y) {
        // Bottom-up DIBs store the last image row first.
        uchar *row = reinterpret_cast<uchar *>(pixels.data()) + (topDown ? y : h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) {
            const int grey = qGray(image.pixel(x, y));
            // DIB colour bytes are in blue, green, red order.
            if (bitCount == 24) {
                const QRgb c = image.pixel(x, y);
                row[x * 3] = uchar(qBlue(c));
                row[x * 3 + 1] = uchar(qGreen(c));
                row[x * 3 + 2] = uchar(qRed(c));
            } else if (bitCount == 8) {
                row[x] = uchar(grey);
            } else if (bitCount == 4) {
                // The grey is rounded down to one of the 16 ramp steps, and even x fills the high
                // nibble. For example, grey 200 at x 0 puts 11 into the top four bits.
                row[x / 2] |= uchar((grey / 17) << (x % 2 ? 0 : 4));
            } else if (grey > 127) {
                row[x / 8] |= uchar(0x80 >> (x % 8));
            }
        }
    }
    // There is no 14-byte file header; this is the packed form a source hands over.
    return header + table + pixels;
}

} // namespace

class TstCTwainHelper : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initWithoutWindowKeepsTheCallback();
    void selectsSourcesByExactName();
    void capabilitiesInOrder_data();
    void capabilitiesInOrder();
    void nativeJobStoresTheSourcesPixels();
    void fileJobWritesBmp();
    void failedStoreStopsTheLoop();
    void overlongFilePathIsRefused();
    void closeRequestGives1003();
    void refusedOpenReleasesEverything();
    void staleEventsAfterReleaseAreIgnored();
    void dibLayouts_data();
    void dibLayouts();
    void paletteDibKeepsItsColours();

private:
    void startJob(int transferCount = 0);
    void runUntilCalls(int count);

    // Created anew in init for each test and deleted in cleanup.
    WindowReceiver *m_window = nullptr;
    Recorder m_recorder;
    // Shared by all tests of the object. Names restart at 1 in each test, so later files replace
    // earlier ones.
    QTemporaryDir m_out;
};

void TstCTwainHelper::init()
{
    // Only events of the window message type reach the helper.
    m_window = new WindowReceiver(this);
    m_window->setDispatch([](const QByteArray &type, void *message, long *) {
        if (type == WindowMessage::eventType())
            CTwainHelper::ProcessMessage(static_cast<WindowMessage *>(message));
        return true;
    });
    // The reset clears the folder, so the folder is set again afterwards.
    m_recorder = Recorder();
    m_recorder.folder = m_out.path();
    g_recorder = &m_recorder;
    // These globals and the conf settings are changed by capabilitiesInOrder rows, so each test
    // starts from the same values.
    GlobalData::setShowScanDrive(QString());
    GlobalData::g_iAnswerSheetType = 1;
    GlobalData::g_bReadRed = false;
    RWZadeVudiConf::instance()->setDefaults();
}

void TstCTwainHelper::cleanup()
{
    // Ends any job a test left open before its window goes away.
    CTwainHelper::Release();
    delete m_window;
    m_window = nullptr;
    g_recorder = nullptr;
}

void TstCTwainHelper::startJob(int transferCount)
{
    // Job tests need a window and this callback, and a source selected before Acquire.
    QVERIFY(CTwainHelper::Init(m_window, recordingCallback));
    QVERIFY(CTwainHelper::SelectSourceByName("Feeder"));
    QVERIFY(CTwainHelper::Acquire(true, 1, transferCount));
}

void TstCTwainHelper::runUntilCalls(int count)
{
    // Keeps the event loop running for up to 5 s, which is where the pages are delivered.
    QTRY_VERIFY_WITH_TIMEOUT(m_recorder.calls.size() >= count, 5000);
    // The wait continues a little longer so that a stray extra callback shows up in the exact
    // comparisons that follow.
    QTest::qWait(30); // nothing more should come
}

void TstCTwainHelper::initWithoutWindowKeepsTheCallback()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    QVERIFY(greyPage(1).save(folder.pagePath("1.png")));
    // Init without a window fails and leaves the helper unbound.
    QVERIFY(!CTwainHelper::Init(nullptr, recordingCallback));
    QVERIFY(!CTwainHelper::isBound());
    // This Init passes no callback, yet calls still reach recordingCallback, so the earlier
    // callback has been kept.
    QVERIFY(CTwainHelper::Init(m_window, nullptr));
    QVERIFY(CTwainHelper::SelectSourceByName("Feeder"));
    QVERIFY(CTwainHelper::Acquire(true, 1, 0));
    runUntilCalls(2);
    QCOMPARE(m_recorder.calls.first().first, 1001u);
}

void TstCTwainHelper::selectsSourcesByExactName()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n[Other]\nFolder=pages\n");
    QVERIFY(CTwainHelper::Init(m_window, recordingCallback));
    QList<TW_IDENTITY> sources;
    // Sources are listed in the order of the ini, so Other is second.
    QVERIFY(CTwainHelper::EnumSources(sources));
    QCOMPARE(sources.size(), 2);
    QCOMPARE(QByteArray(sources[1].ProductName), QByteArray("Other"));
    QVERIFY(CTwainHelper::SelectSourceByName("Other"));
    // A missing name fails and keeps the earlier choice.
    QVERIFY(!CTwainHelper::SelectSourceByName("feeder"));
    QCOMPARE(QByteArray(CTwainHelper::currentSource().ProductName), QByteArray("Other"));
    QVERIFY(CTwainHelper::SelectSourceByName("Feeder"));
    QCOMPARE(QByteArray(CTwainHelper::currentSource().ProductName), QByteArray("Feeder"));
}

void TstCTwainHelper::capabilitiesInOrder_data()
{
    QTest::addColumn<int>("paperType");
    QTest::addColumn<int>("transferCount");
    QTest::addColumn<int>("sheetType");
    QTest::addColumn<bool>("readRed");
    QTest::addColumn<bool>("png");
    QTest::addColumn<QString>("showUi");
    QTest::addColumn<QStringList>("expected");

    // Builds the expected journal. The parameters vary per row: pixel type, transfer mechanism,
    // dpi, paper size, transfer count and whether the UI is shown.
    auto lines = [](const char *pixel, const char *mech, const char *dpi, const char *size, const char *count,
                    const char *ui) {
        QStringList l = {"open Feeder", "set 0x1013 4 1", QStringLiteral("set 0x0101 4 %1").arg(pixel),
                         QStringLiteral("set 0x0103 4 %1").arg(mech), "set 0x1010 4 1",
                         QStringLiteral("set 0x1118 7 %1").arg(dpi), "set 0x1151 4 1", "set 0x1134 2 -2",
                         "set 0x103f 4 0"};
        // An empty size string drops the size line altogether.
        if (*size)
            l << QStringLiteral("set 0x1122 4 %1").arg(size);
        // The scanner's time-out: conf.json gives none, the default holds.
        l << QStringLiteral("set 0x0001 1 %1").arg(count) << "set 0x8001 5 90000"
          << QStringLiteral("enable %1 1").arg(ui);
        return l;
    };
    // Mapping in these rows: paper 0 and 2 give size 11, 1 gives 1, 3 gives 6, and 7 gives none.
    // PNG gives mechanism 0 and BMP gives 1. Sheet type 3 gives 200 dpi. Sheet type 4 with red
    // reading gives pixel type 2. A transfer count of 0 becomes -1. Only the lowercase "true"
    // shows the UI; "TRUE" gives 0.
    QTest::newRow("A3, all pages, png") << 0 << 0 << 1 << false << true << "" << lines("1", "0", "150", "11", "-1", "0");
    QTest::newRow("A4, 4 pages, bmp") << 1 << 4 << 1 << false << false << "true" << lines("1", "1", "150", "1", "4", "1");
    QTest::newRow("8K, third dpi") << 2 << 2 << 3 << false << true << "TRUE" << lines("1", "0", "200", "11", "2", "0");
    QTest::newRow("16K") << 3 << 0 << 1 << false << true << "" << lines("1", "0", "150", "6", "-1", "0");
    QTest::newRow("other paper: no size") << 7 << 0 << 1 << false << true << "" << lines("1", "0", "150", "", "-1", "0");
    QTest::newRow("hand marking in red") << 1 << 0 << 4 << true << true << "" << lines("2", "0", "150", "1", "-1", "0");
    QTest::newRow("hand marking, no red") << 1 << 0 << 4 << false << true << "" << lines("1", "0", "150", "1", "-1", "0");
}

void TstCTwainHelper::capabilitiesInOrder()
{
    QFETCH(int, paperType);
    QFETCH(int, transferCount);
    QFETCH(int, sheetType);
    QFETCH(bool, readRed);
    QFETCH(bool, png);
    QFETCH(QString, showUi);
    QFETCH(QStringList, expected);

    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    GlobalData::g_iAnswerSheetType = sheetType;
    GlobalData::g_bReadRed = readRed;
    GlobalData::setShowScanDrive(showUi);
    RWZadeVudiConf::instance()->setScanConfig(png ? R"({"data":{"isSupportPngImg":"true"}})"
                                                  : R"({"data":{"isSupportPngImg":"false"}})");
    QVERIFY(CTwainHelper::Init(m_window, recordingCallback));
    QVERIFY(CTwainHelper::SelectSourceByName("Feeder"));
    QVERIFY(CTwainHelper::Acquire(true, paperType, transferCount));
    // Comparing the whole journal fixes the order of the settings as well as their values.
    QCOMPARE(folder.journal(), expected);
}

void TstCTwainHelper::nativeJobStoresTheSourcesPixels()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    QImage mono(53, 21, QImage::Format_Mono);
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x)
            mono.setPixel(x, y, (x + 2 * y) % 5 != 0);
    QImage colour(23, 17, QImage::Format_RGB888);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb(x * 11, y * 15, (x * y) & 0xff));
    const QList<QImage> pages = {greyPage(1), mono, colour};
    // Stored with the source's depth (8-bit grey, 1-bit, 24-bit colour) and
    // resolution (the feeder's default, 300 dpi).
    const QList<QImage::Format> stored = {QImage::Format_Grayscale8, QImage::Format_Mono, QImage::Format_RGB32};
    for (int i = 0; i < pages.size(); ++i)
        QVERIFY(pages[i].save(folder.pagePath(QString::number(i) + ".png")));

    // Checks both row orders of the source.
    for (bool topDown : {false, true}) {
        folder.writeSources(topDown ? "[Feeder]\nFolder=pages\nTopDown=true\n" : "[Feeder]\nFolder=pages\n");
        // Removing the state file puts the pages back into the feeder's tray.
        QFile::remove(folder.path("twain_sources.state"));
        m_recorder.calls.clear();
        m_recorder.stored.clear();
        startJob();
        // Acquire returns before any page has been delivered.
        QVERIFY(m_recorder.calls.isEmpty()); // pages come from the event loop, not from Acquire
        runUntilCalls(4);
        // Three pages report pending counts 0, 2 and 1, and then 1002 ends the job.
        QCOMPARE(m_recorder.calls, (QList<QPair<unsigned, int>>{{1001u, 0}, {1001u, 2}, {1001u, 1}, {1002u, 0}}));
        QCOMPARE(m_recorder.stored.size(), 3);
        for (int i = 0; i < pages.size(); ++i) {
            QVERIFY2(samePixels(QImage(m_recorder.stored[i], "PNG"), pages[i]), qPrintable(m_recorder.stored[i]));
            QCOMPARE(QImageReader(m_recorder.stored[i], "PNG").imageFormat(), stored[i]);
            // 300 dpi is 300/0.0254, about 11811 dots per metre; the tolerance of 1 allows for
            // rounding.
            QVERIFY(qAbs(QImage(m_recorder.stored[i]).dotsPerMeterX() - 300 / 0.0254) <= 1);
        }
        // The 1002 callback released the helper.
        QVERIFY(!CTwainHelper::isBound());
    }
}

void TstCTwainHelper::fileJobWritesBmp()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    for (int i = 1; i <= 2; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(QString::number(i) + ".png")));
    // The conf turns PNG off, and the recorder stores through TransferToFile.
    RWZadeVudiConf::instance()->setScanConfig(R"({"data":{"isSupportPngImg":"false"}})");
    m_recorder.png = false;
    startJob();
    runUntilCalls(3);
    QCOMPARE(m_recorder.stored.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QVERIFY(m_recorder.stored[i].endsWith(".bmp"));
        QVERIFY(samePixels(QImage(m_recorder.stored[i], "BMP"), greyPage(i + 1)));
    }
    QCOMPARE(m_recorder.calls.last().first, 1002u);
}

void TstCTwainHelper::failedStoreStopsTheLoop()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    for (int i = 1; i <= 3; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(QString::number(i) + ".png")));
    // The second callback releases instead of storing, so the third page never arrives.
    m_recorder.failAt = 2;
    startJob();
    runUntilCalls(2);
    QCOMPARE(m_recorder.calls, (QList<QPair<unsigned, int>>{{1001u, 0}, {1001u, 2}}));
    QVERIFY(!CTwainHelper::isBound());
}

void TstCTwainHelper::overlongFilePathIsRefused()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    QVERIFY(greyPage(1).save(folder.pagePath("1.png")));
    RWZadeVudiConf::instance()->setScanConfig(R"({"data":{"isSupportPngImg":"false"}})");
    QTemporaryDir out;
    // Cut at 255 bytes this would name a file in `out`.
    m_recorder.folder = out.path() + QLatin1Char('/') + QString(300, QLatin1Char('x'));
    // A BMP store is what takes the file path here.
    m_recorder.png = false;
    startJob();
    runUntilCalls(1);
    QCOMPARE(m_recorder.calls, (QList<QPair<unsigned, int>>{{1001u, 0}}));
    QVERIFY(m_recorder.stored.isEmpty());
    // Nothing was written into out under a shortened name.
    QVERIFY(QDir(out.path()).entryList(QDir::Files).isEmpty());
}

void TstCTwainHelper::closeRequestGives1003()
{
    // The source asks to close before giving any page, which produces a single 1003.
    TwainProgramFolder folder("[Feeder]\nFolder=pages\nCloseRequest=true\n");
    QVERIFY(greyPage(1).save(folder.pagePath("1.png")));
    startJob();
    runUntilCalls(1);
    QCOMPARE(m_recorder.calls, (QList<QPair<unsigned, int>>{{1003u, 0}}));
}

void TstCTwainHelper::refusedOpenReleasesEverything()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\nRefuseOpen=true\n");
    QVERIFY(CTwainHelper::Init(m_window, recordingCallback));
    QVERIFY(CTwainHelper::SelectSourceByName("Feeder"));
    QVERIFY(!CTwainHelper::Acquire(true, 1, 0));
    QVERIFY(!CTwainHelper::isBound());
    // With RTLD_NOLOAD, dlopen returns null when the library is not already loaded, so a null
    // result shows that the failed Acquire also unloaded it.
    const QByteArray library = QFile::encodeName(folder.path(CTwainHelper::libraryName()));
    QVERIFY(!dlopen(library.constData(), RTLD_NOW | RTLD_NOLOAD));
}

void TstCTwainHelper::staleEventsAfterReleaseAreIgnored()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    for (int i = 1; i <= 3; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(QString::number(i) + ".png")));
    // One page, then release inside the loop: the source's close request is still queued.
    startJob(1);
    runUntilCalls(2);
    QCOMPARE(m_recorder.calls.last().first, 1002u);
    startJob(1);
    QTRY_COMPARE(m_recorder.calls.size(), 4);
    QTest::qWait(50);
    // Exactly four calls: nothing from the first job's queued close request reaches the second
    // job.
    QCOMPARE(m_recorder.calls, (QList<QPair<unsigned, int>>{{1001u, 0}, {1002u, 0}, {1001u, 0}, {1002u, 0}}));
    QCOMPARE(m_recorder.stored.size(), 2);
    // Scanned duplex, the first job's sheet left the tray whole with its front.
    QVERIFY(samePixels(QImage(m_recorder.stored[1]), greyPage(3)));
}

void TstCTwainHelper::dibLayouts_data()
{
    QTest::addColumn<int>("bitCount");
    QTest::addColumn<int>("headerSize");
    QTest::addColumn<bool>("topDown");
    QTest::addColumn<bool>("sizeImage");
    QTest::addColumn<int>("colours");

    QTest::newRow("1-bit, implied table") << 1 << 40 << false << true << 0;
    QTest::newRow("4-bit, implied table") << 4 << 40 << false << true << 0;
    QTest::newRow("8-bit, implied table, no image size") << 8 << 40 << false << false << 0;
    QTest::newRow("8-bit, top-down") << 8 << 40 << true << true << 0;
    QTest::newRow("8-bit, 256 colours given") << 8 << 40 << false << true << 256;
    QTest::newRow("8-bit, longer header") << 8 << 108 << false << true << 0;
    QTest::newRow("24-bit") << 24 << 40 << false << false << 0;
    QTest::newRow("24-bit, top-down") << 24 << 40 << true << true << 0;
}

void TstCTwainHelper::dibLayouts()
{
    QFETCH(int, bitCount);
    QFETCH(int, headerSize);
    QFETCH(bool, topDown);
    QFETCH(bool, sizeImage);
    QFETCH(int, colours);

    // The greyPage(3, 35, 13) page is turned into an 8-bit DIB and stored.
    QImage page = greyPage(3, 35, 13);
    if (bitCount == 4)
        page = page.convertToFormat(QImage::Format_RGB32);
    QImage expected(page.size(), QImage::Format_RGB32);
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const int g = qGray(page.pixel(x, y));
            // Expected values: 1 bit thresholds above 127, 4 bits rounds down to the ramp step
            // (200 becomes 11*17 = 187), and 8 bits keeps the grey.
            const int v = bitCount == 1 ? (g > 127 ? 255 : 0) : bitCount == 4 ? g / 17 * 17 : g;
            expected.setPixel(x, y, qRgb(v, v, v));
        }
    const QByteArray dib = makeDib(page, bitCount, headerSize, topDown, sizeImage, colours);
    const PackedDib packed(dib.constData(), size_t(dib.size()));
    const QByteArray bmp = packed.bmpFile();
    // bmpFile adds exactly the 14-byte file header in front of the DIB.
    QCOMPARE(bmp.size(), dib.size() + 14);
    QVERIFY(samePixels(QImage::fromData(bmp, "BMP"), expected));
    // The page file: a grey DIB is written from its rows in place, any other through the BMP.
    const QString path = m_out.filePath(QStringLiteral("layout.png"));
    QVERIFY(PageFile::writeDib(packed, path));
    QVERIFY(samePixels(QImage(path, "PNG"), expected));

    // A DIB one byte short is refused by both bmpFile and writeDib.
    const PackedDib cut(dib.constData(), size_t(dib.size() - 1));
    QVERIFY(cut.bmpFile().isEmpty());
    QVERIFY(!PageFile::writeDib(cut, path));
}

// An 8-bit DIB whose table is not the grey ramp is a palette page: its
// pixel values are no greys, and its file shows the table's colours.
void TstCTwainHelper::paletteDibKeepsItsColours()
{
    const QImage page = greyPage(3, 35, 13);
    QByteArray dib = makeDib(page, 8, 40, false, true, 0);
    // In the grey ramp, the grey value of pixel (0,0) is also its table index.
    const int tinted = qGray(page.pixel(0, 0));
    // The table starts right after the 40-byte header, with four bytes per entry.
    char *entry = dib.data() + 40 + 4 * tinted; // blue, green, red
    entry[0] = 0;
    entry[1] = 0;
    entry[2] = char(255);
    const QString path = m_out.filePath(QStringLiteral("palette.png"));
    QVERIFY(PageFile::writeDib(PackedDib(dib.constData(), size_t(dib.size())), path));
    const QImage stored(path, "PNG");
    // The tinted entry is stored as its table colour rather than as a grey.
    QCOMPARE(stored.pixel(0, 0), qRgb(255, 0, 0));
    // A pixel at an untouched ramp entry keeps its grey.
    QCOMPARE(qGray(stored.pixel(1, 0)), qGray(page.pixel(1, 0)));
}

QTEST_MAIN(TstCTwainHelper)
#include "tst_ctwainhelper.moc"
