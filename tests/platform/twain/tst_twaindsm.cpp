/*
 * Exercises a TWAIN source manager, loaded as a shared library from a throwaway program folder,
 * through the Session wrapper. Each test writes an ini configuration and page images into a
 * SourceFolder, then walks the usual sequence: open manager, open source, set capabilities,
 * enable, take the posted event, transfer pages natively or to a file, end each transfer, then
 * disable and close. Results are checked against the page pixels, the BMP/DIB layout, the folder's
 * journal, and the tray position, which persists between separate loads of the library and is read
 * back with firstPageOfANewJob. The last test covers the global-memory functions the manager
 * supplies.
 */
#include "DsmSession.h"
#include "PageImages.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <dlfcn.h>

namespace {

// A program folder with its own copy of the source manager, so each test
// has its own configuration, tray state and journal.
class SourceFolder : public ProgramFolder
{
public:
    // Each test gets its own manager copy, configured from the given ini text, so tray state and
    // journal never leak between tests.
    explicit SourceFolder(const QByteArray &ini) { addSourceManager(ini); }
    QString libraryPath() const { return path(QLatin1String(kSourceManager)); }
};

// The first page a new load of the manager hands out: where the tray stands.
QImage firstPageOfANewJob(const SourceFolder &folder)
{
    // Loads the library afresh and runs one job up to the first native transfer; any step that
    // fails yields a null QImage rather than aborting the test.
    Session next(folder.libraryPath());
    QByteArray dib;
    if (next.openManager() != TWRC_SUCCESS || next.openSource() != TWRC_SUCCESS || next.enable() != TWRC_SUCCESS
        || next.nextEvent() != MSG_XFERREADY || next.native(&dib) != TWRC_XFERDONE)
        return QImage();
    return decodeDib(dib);
}

// Counts the entries under /proc/self/task, one per thread of this process, so a test can check
// that unloading the manager leaves no threads behind.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

// Each slot builds its own folder and sessions; slots ending in _data feed rows to the slot of the
// same name.
class TstTwainDsm : public QObject
{
    Q_OBJECT

private slots:
    void listsTheConfiguredSources();
    void listedNames_data();
    void listedNames();
    void pagesLeaveTheTrayInNameOrderAcrossJobs();
    void fileTransferWritesBmp();
    void nativeRowsArePaddedWithZeros();
    void pageChangedBetweenJobsIsReadAfresh();
    void mechanismMustMatchTheTransfer();
    void recordsCapabilitiesAndShowUi();
    void foreignAndStaleMessagesAreNotSourceEvents();
    void faults_data();
    void faults();
    void rateSpacesThePages();
    void resetCancelsTheRestOfTheBatch();
    void duplexSheetLeavesTheTrayWhole_data();
    void duplexSheetLeavesTheTrayWhole();
    void releaseInsideTheTransferLoopThenUnload();
    void globalMemoryCrossesSides();
};

void TstTwainDsm::listsTheConfiguredSources()
{
    // The '#' line is a comment, and the second section name is non-ASCII so UTF-8 handling is
    // covered; sources are listed in file order.
    SourceFolder folder("# two feeders\n[Feeder A]\nFolder=pages\n\n[扫描仪 B]\nFolder=pages\n");
    Session session(folder.libraryPath());
    QVERIFY(session.loaded());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QVERIFY(session.m_app.Id != 0);

    QStringList names;
    TW_IDENTITY identity;
    // MSG_GETFIRST restarts the enumeration, and MSG_GETNEXT advances it until TWRC_ENDOFLIST
    // stops the loop.
    for (TW_UINT16 rc = session.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
         rc == TWRC_SUCCESS; rc = session.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity))
        names << QString::fromUtf8(identity.ProductName);
    QCOMPARE(names, QStringList({"Feeder A", "扫描仪 B"}));
    QCOMPARE(session.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity), TWRC_ENDOFLIST);

    // The default source is the first configured section, here "Feeder A".
    QCOMPARE(session.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity), TWRC_SUCCESS);
    QCOMPARE(QByteArray(identity.ProductName), QByteArray("Feeder A"));
    QCOMPARE(session.openSource("feeder a"), TWRC_FAILURE); // names are exact
    QCOMPARE(session.openSource("扫描仪 B"), TWRC_SUCCESS);
    QCOMPARE(session.closeManager(), TWRC_FAILURE); // a source is still open
    QCOMPARE(session.closeSource(), TWRC_SUCCESS);
    QCOMPARE(session.closeManager(), TWRC_SUCCESS);

    // With no sections the manager still opens, but it has nothing to enumerate and no default to
    // return.
    SourceFolder empty("");
    Session none(empty.libraryPath());
    QCOMPARE(none.openManager(), TWRC_SUCCESS);
    QCOMPARE(none.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_ENDOFLIST);
    QCOMPARE(none.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &identity), TWRC_FAILURE);
}

void TstTwainDsm::listedNames_data()
{
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("listed");

    // Commas in a section name become a single space, and a space after the comma does not double
    // it.
    QTest::newRow("comma") << "Feeder,left" << "Feeder left";
    QTest::newRow("comma and space") << "Feeder, left" << "Feeder left";
    // A listed name holds at most 33 bytes of UTF-8, so 40 ASCII characters are cut to 33.
    QTest::newRow("long ASCII") << QString(40, QLatin1Char('x')) << QString(33, QLatin1Char('x'));
    // 12 characters of 3 bytes: 11 fit.
    QTest::newRow("long Chinese") << QString(12, QChar(0x626B)) << QString(11, QChar(0x626B));
    // 31 bytes, then a character that would end at byte 34.
    QTest::newRow("split character") << QString(31, QLatin1Char('a')) + QChar(0x626B) << QString(31, QLatin1Char('a'));
}

void TstTwainDsm::listedNames()
{
    QFETCH(QString, section);
    QFETCH(QString, listed);

    // The section header is written as UTF-8, so name lengths in the rows above are counted in
    // bytes.
    SourceFolder folder("[" + section.toUtf8() + "]\nFolder=pages\n");
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.sourceNames(), QStringList({listed}));
    // The truncated name must also be the one that opens the source.
    QCOMPARE(session.openSource(listed.toUtf8().constData()), TWRC_SUCCESS);
}

void TstTwainDsm::pagesLeaveTheTrayInNameOrderAcrossJobs()
{
    SourceFolder folder("[Feeder]\nFolder=pages\nResolution=200\n");
    // greyPage(i) is saved under names[i], so the expected pixels are reloaded from the files
    // rather than taken from greyPage.
    const QStringList names = {"c.png", "a.png", "b.bmp", "d.png", "notes.txt"};
    for (int i = 0; i < 4; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(names[i])));
    // An empty notes.txt checks that files which are not images are never fed.
    QFile(folder.pagePath(names[4])).open(QIODevice::WriteOnly);
    // Pages leave the tray sorted by file name, whatever the extension and whatever order they
    // were written in.
    const QStringList order = {"a.png", "b.bmp", "c.png", "d.png"};

    // next is shared across both jobs, so the second job must continue where the first stopped.
    int next = 0;
    // count goes to CAP_XFERCOUNT, where -1 asks for every page left; expected is how many pages
    // the job should then deliver.
    auto transferJob = [&](int count, int expected) {
        Session session(folder.libraryPath());
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        QCOMPARE(session.openSource(), TWRC_SUCCESS);
        QCOMPARE(session.setCap(CAP_XFERCOUNT, TWTY_INT16, TW_UINT32(count)), TWRC_SUCCESS);
        QCOMPARE(session.enable(), TWRC_SUCCESS);
        QVERIFY(session.m_events.isEmpty()); // posted, never delivered inside the call
        QCOMPARE(session.nextEvent(), MSG_XFERREADY);
        int pending = 0;
        int transferred = 0;
        // endTransfer returns the number of pages still pending, and the loop stops when it
        // reaches zero.
        do {
            TW_IMAGEINFO info;
            QCOMPARE(session.toSource(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &info), TWRC_SUCCESS);
            QCOMPARE(int(info.XResolution.Whole), 200);
            QCOMPARE(int(info.BitsPerPixel), 8);
            QByteArray dib;
            QCOMPARE(session.native(&dib), TWRC_XFERDONE);
            const QImage expectedPage(folder.pagePath(order[next++]));
            QVERIFY(samePixels(decodeDib(dib), expectedPage));
            ++transferred;
            pending = session.endTransfer();
        } while (pending != 0);
        QCOMPARE(transferred, expected);
        // Once the batch is done, the source asks to be closed.
        QCOMPARE(session.nextEvent(), MSG_CLOSEDSREQ);
        QCOMPARE(session.disable(), TWRC_SUCCESS);
        QCOMPARE(session.closeSource(), TWRC_SUCCESS);
        QCOMPARE(session.closeManager(), TWRC_SUCCESS);
    };
    // The first job takes a.png and b.png; the second, with -1, can only find c.png and d.png.
    transferJob(2, 2);
    transferJob(-1, 2); // the rest of the tray, after a fresh load

    // With the tray now empty, enabling produces a close request straight away instead of a ready
    // event.
    Session emptyTray(folder.libraryPath());
    QCOMPARE(emptyTray.openManager(), TWRC_SUCCESS);
    QCOMPARE(emptyTray.openSource(), TWRC_SUCCESS);
    QCOMPARE(emptyTray.enable(), TWRC_SUCCESS);
    QCOMPARE(emptyTray.nextEvent(), MSG_CLOSEDSREQ);
}

void TstTwainDsm::fileTransferWritesBmp()
{
    SourceFolder folder("[Feeder]\nFolder=pages\nResolution=300\n");
    // A 1-bit page, a 24-bit page and a grey page test the BMP writer at three depths.
    QImage mono(45, 17, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    for (int y = 0; y < mono.height(); ++y)
        for (int x = 0; x < mono.width(); ++x)
            mono.setPixel(x, y, (x * y + x) % 3 == 0);
    QImage colour(19, 11, QImage::Format_RGB888);
    for (int y = 0; y < colour.height(); ++y)
        for (int x = 0; x < colour.width(); ++x)
            colour.setPixel(x, y, qRgb(x * 13, y * 20, 255 - x * 5));
    QVERIFY(mono.save(folder.pagePath("1.png")));
    QVERIFY(colour.save(folder.pagePath("2.png")));
    QVERIFY(greyPage(5).save(folder.pagePath("3.png")));

    QTemporaryDir out;
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.openSource(), TWRC_SUCCESS);
    QCOMPARE(session.setCap(ICAP_XFERMECH, TWTY_UINT16, TWSX_FILE), TWRC_SUCCESS);
    QCOMPARE(session.enable(), TWRC_SUCCESS);
    QCOMPARE(session.nextEvent(), MSG_XFERREADY);
    for (int page = 1; page <= 3; ++page) {
        const QString path = out.filePath(QString::number(page) + ".bmp");
        QCOMPARE(session.file(path), TWRC_XFERDONE);
        QImage written(path, "BMP");
        QVERIFY(samePixels(written, QImage(folder.pagePath(QString::number(page) + ".png"))));
        // Resolution=300 becomes 300 / 0.0254, about 11811 pixels per metre, in the BMP header.
        QCOMPARE(written.dotsPerMeterX(), 11811);
        // Three pages queued: ending page 1 leaves 2 pending, page 2 leaves 1, and page 3 leaves
        // 0.
        QCOMPARE(session.endTransfer(), page == 3 ? 0 : 3 - page);
    }
}

// The bitmap is written into memory that was not zeroed: each row's padding
// to four bytes must be written all the same.
void TstTwainDsm::nativeRowsArePaddedWithZeros()
{
    SourceFolder folder("[Feeder]\nFolder=pages\n");
    QImage colour(19, 11, QImage::Format_RGB888);
    colour.fill(qRgb(255, 255, 255));
    QImage grey = greyPage(3, 13, 7);
    QImage mono(45, 17, QImage::Format_Mono);
    mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    mono.fill(1);
    const QVector<QImage> pages = {colour, grey, mono};
    for (int i = 0; i < pages.size(); ++i)
        QVERIFY(pages[i].save(folder.pagePath(QString::number(i) + ".png")));

    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.openSource(), TWRC_SUCCESS);
    QCOMPARE(session.enable(), TWRC_SUCCESS);
    QCOMPARE(session.nextEvent(), MSG_XFERREADY);
    for (const QImage &page : pages) {
        QByteArray dib;
        QCOMPARE(session.native(&dib), TWRC_XFERDONE);
        QVERIFY(samePixels(decodeDib(dib), page));
        // Byte 14 of the DIB is the info header's bit count; the 40-byte header comes first, then
        // a palette of 4 << bitCount bytes for depths up to 8.
        const int bitCount = qFromLittleEndian<quint16>(dib.constData() + 14);
        // For the 45-pixel mono page at 1 bit, rowBytes is (45 + 7) / 8 = 6 and stride is (45 +
        // 31) / 32 * 4 = 8, so bytes 6 and 7 of each row must be zero.
        const int rowBytes = (bitCount * page.width() + 7) / 8;
        const int stride = (bitCount * page.width() + 31) / 32 * 4;
        const int pixels = 40 + (bitCount <= 8 ? 4 << bitCount : 0);
        // The DIB holds exactly header, palette and padded rows, with nothing trailing.
        QCOMPARE(dib.size(), pixels + stride * page.height());
        for (int y = 0; y < page.height(); ++y)
            for (int x = rowBytes; x < stride; ++x)
                QCOMPARE(int(dib.at(pixels + y * stride + x)), 0);
        session.endTransfer();
    }
}

// The source reads the next page ahead; a job started later reads the
// folder as it is then.
void TstTwainDsm::pageChangedBetweenJobsIsReadAfresh()
{
    SourceFolder folder("[Feeder]\nFolder=pages\n");
    QVERIFY(greyPage(1).save(folder.pagePath("a.png")));
    QVERIFY(greyPage(2).save(folder.pagePath("b.png")));
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.openSource(), TWRC_SUCCESS);
    // One page per job, so b.png is read ahead but not sent before the first job closes.
    QCOMPARE(session.setCap(CAP_XFERCOUNT, TWTY_INT16, 1), TWRC_SUCCESS);
    QByteArray dib;
    QCOMPARE(session.enable(), TWRC_SUCCESS);
    QCOMPARE(session.nextEvent(), MSG_XFERREADY);
    QCOMPARE(session.native(&dib), TWRC_XFERDONE);
    QCOMPARE(session.endTransfer(), 0);
    QCOMPARE(session.nextEvent(), MSG_CLOSEDSREQ);
    QCOMPARE(session.disable(), TWRC_SUCCESS);

    // b.png is overwritten while the source is disabled, and the second job must deliver the new
    // pixels.
    const QImage replaced = greyPage(7);
    QVERIFY(replaced.save(folder.pagePath("b.png")));
    QCOMPARE(session.enable(), TWRC_SUCCESS);
    QCOMPARE(session.nextEvent(), MSG_XFERREADY);
    QCOMPARE(session.native(&dib), TWRC_XFERDONE);
    QVERIFY(samePixels(decodeDib(dib), replaced));
}

void TstTwainDsm::mechanismMustMatchTheTransfer()
{
    SourceFolder folder("[Feeder]\nFolder=pages\n");
    QVERIFY(greyPage(1).save(folder.pagePath("1.png")));
    QTemporaryDir out;
    // There is only one page, so the second run can transfer it only once the first run's tray
    // state file has been removed.
    for (TW_UINT16 mechanism : {TWSX_FILE, TWSX_NATIVE}) {
        QFile::remove(folder.path("twain_sources.state"));
        Session session(folder.libraryPath());
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        QCOMPARE(session.openSource(), TWRC_SUCCESS);
        QCOMPARE(session.setCap(ICAP_XFERMECH, TWTY_UINT16, mechanism), TWRC_SUCCESS);
        QCOMPARE(session.enable(), TWRC_SUCCESS);
        QCOMPARE(session.nextEvent(), MSG_XFERREADY);
        QByteArray dib;
        const QString path = out.filePath("page.bmp");
        if (mechanism == TWSX_FILE) {
            // Asking for the transfer type that was not selected fails without using up the page,
            // so the matching request that follows still gets it.
            QCOMPARE(session.native(&dib), TWRC_FAILURE);
            QCOMPARE(session.file(path), TWRC_XFERDONE);
        } else {
            QCOMPARE(session.file(path), TWRC_FAILURE);
            QCOMPARE(session.native(&dib), TWRC_XFERDONE);
        }
    }
}

void TstTwainDsm::recordsCapabilitiesAndShowUi()
{
    SourceFolder folder("[Feeder]\nFolder=pages\n");
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.openSource("Feeder"), TWRC_SUCCESS);
    session.setCap(CAP_DUPLEXENABLED, TWTY_UINT16, 1);
    session.setCap(ICAP_XRESOLUTION, TWTY_FIX32, 300);
    session.setCap(ICAP_AUTODISCARDBLANKPAGES, TWTY_INT32, TW_UINT32(-2));
    session.setCap(CAP_XFERCOUNT, TWTY_INT16, TW_UINT32(-1));
    // A zero count is refused, yet it still appears in the journal below.
    QCOMPARE(session.setCap(CAP_XFERCOUNT, TWTY_INT16, 0), TWRC_FAILURE);
    QCOMPARE(session.enable(true), TWRC_SUCCESS);
    QCOMPARE(session.setCap(CAP_AUTOSCAN, TWTY_UINT16, 1), TWRC_FAILURE); // only while open, not enabled
    QCOMPARE(session.disable(), TWRC_SUCCESS);
    QCOMPARE(session.closeSource(), TWRC_SUCCESS);
    // Each setCap writes a "set" line with the capability id in hex, the type constant and the
    // value, in call order; rejected values are included.
    QCOMPARE(folder.journal(), QStringList({"open Feeder", "set 0x1013 4 1", "set 0x1118 7 300", "set 0x1134 2 -2",
                                            "set 0x0001 1 -1", "set 0x0001 1 0", "enable 1 1", "disable", "close"}));
}

void TstTwainDsm::foreignAndStaleMessagesAreNotSourceEvents()
{
    SourceFolder folder("[Feeder]\nFolder=pages\n");
    QVERIFY(greyPage(1).save(folder.pagePath("1.png")));
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.openSource(), TWRC_SUCCESS);

    // A CopyData message that the source did not post, used to probe event filtering.
    WindowMessage copyData;
    copyData.kind = WindowMessage::CopyData;
    copyData.number = 0x0101;
    TW_UINT16 rc = 0;
    session.process(&copyData, &rc);
    QCOMPARE(rc, TWRC_FAILURE); // not enabled: no events at all

    QCOMPARE(session.enable(), TWRC_SUCCESS);
    // The wait lets the ready event posted by enabling arrive; it is kept, and disable and enable
    // make it belong to an earlier enabling.
    QTest::qWait(50);
    QCOMPARE(session.m_events.size(), 1);
    WindowMessage stale = session.m_events.takeFirst();
    QCOMPARE(session.disable(), TWRC_SUCCESS);
    QCOMPARE(session.enable(), TWRC_SUCCESS);

    // Once enabled, messages that are not the source's current events come back as TWRC_NOTDSEVENT
    // with MSG_NULL rather than failing.
    QCOMPARE(session.process(&copyData, &rc), MSG_NULL);
    QCOMPARE(rc, TWRC_NOTDSEVENT);
    WindowMessage posted;
    posted.kind = WindowMessage::Posted;
    posted.number = 42;
    QCOMPARE(session.process(&posted, &rc), MSG_NULL);
    QCOMPARE(rc, TWRC_NOTDSEVENT);
    QCOMPARE(session.process(&stale, &rc), MSG_NULL); // from the earlier enabling
    QCOMPARE(rc, TWRC_NOTDSEVENT);
    // Only the event posted by the current enabling is recognised as a source event.
    QCOMPARE(session.nextEvent(&rc), MSG_XFERREADY);
    QCOMPARE(rc, TWRC_DSEVENT);
}

void TstTwainDsm::faults_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<TW_UINT16>("firstEvent");
    QTest::addColumn<int>("failingPage");

    // failingPage 0 marks rows that stop after the open or after the first event.
    QTest::newRow("refuses to open") << QByteArray("RefuseOpen=true") << false << MSG_NULL << 0;
    QTest::newRow("close request") << QByteArray("CloseRequest=true") << true << MSG_CLOSEDSREQ << 0;
    QTest::newRow("fails at page 2") << QByteArray("FailAtPage=2") << true << MSG_XFERREADY << 2;
}

void TstTwainDsm::faults()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, opens);
    QFETCH(TW_UINT16, firstEvent);
    QFETCH(int, failingPage);

    SourceFolder folder("[Feeder]\nFolder=pages\n" + settings + "\n");
    for (int i = 1; i <= 3; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(QString::number(i) + ".png")));
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.openSource() == TWRC_SUCCESS, opens);
    if (!opens)
        return;
    QCOMPARE(session.enable(), TWRC_SUCCESS);
    QCOMPARE(session.nextEvent(), firstEvent);
    if (failingPage == 0)
        return;
    QByteArray dib;
    // Every page before the failing one transfers normally and is ended.
    for (int page = 1; page < failingPage; ++page) {
        QCOMPARE(session.native(&dib), TWRC_XFERDONE);
        session.endTransfer();
    }
    QCOMPARE(session.native(&dib), TWRC_FAILURE);
    // The session is unloaded without ending, disabling or closing anything, as after a jam.
    session.unload();

    // The jammed page stays in the tray: the next job starts with it.
    QVERIFY(samePixels(firstPageOfANewJob(folder), greyPage(failingPage)));
}

void TstTwainDsm::rateSpacesThePages()
{
    // 600 pages a minute: page n of the job comes no sooner than n × 100 ms after enabling.
    SourceFolder folder("[Feeder]\nFolder=pages\nRate=600\n");
    // Four pages, each expected no sooner than its scheduled time.
    for (int i = 1; i <= 4; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(QString::number(i) + ".png")));
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.openSource(), TWRC_SUCCESS);
    QElapsedTimer sinceEnabling;
    sinceEnabling.start();
    QCOMPARE(session.enable(), TWRC_SUCCESS);
    QCOMPARE(session.nextEvent(), MSG_XFERREADY);
    for (int page = 1; page <= 4; ++page) {
        QByteArray dib;
        QCOMPARE(session.native(&dib), TWRC_XFERDONE);
        QVERIFY2(sinceEnabling.elapsed() >= page * 100, qPrintable(QStringLiteral("page %1 after %2 ms").arg(page).arg(sinceEnabling.elapsed())));
        QVERIFY(samePixels(decodeDib(dib), greyPage(page)));
        QCOMPARE(session.endTransfer(), 4 - page);
    }
}

// MSG_RESET once the page taken is ended: Count 0, the source enabled with
// nothing to send and no close request, the batch's events stale, and the
// pages not transferred still in the tray for the next job.
void TstTwainDsm::resetCancelsTheRestOfTheBatch()
{
    SourceFolder folder("[Feeder]\nFolder=pages\n");
    for (int i = 1; i <= 4; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(QString::number(i) + ".png")));
    QByteArray dib;
    {
        Session session(folder.libraryPath());
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        QCOMPARE(session.openSource(), TWRC_SUCCESS);
        QCOMPARE(session.resetTransfers(), TWRC_FAILURE); // nothing enabled
        QCOMPARE(session.enable(), TWRC_SUCCESS);
        // The ready event is awaited and copied so it can later be offered again, stale, after the
        // reset.
        QTRY_COMPARE(session.m_events.size(), 1);
        WindowMessage ready = session.m_events.first();
        QCOMPARE(session.nextEvent(), MSG_XFERREADY);
        QCOMPARE(session.native(&dib), TWRC_XFERDONE);
        QCOMPARE(session.resetTransfers(), TWRC_FAILURE); // the page taken is ended first
        QCOMPARE(session.condition(), TWCC_SEQERROR);
        QCOMPARE(session.endTransfer(), 3);

        int count = -1;
        // Reset sets the caller's count to 0 even though three pages were pending.
        QCOMPARE(session.resetTransfers(&count), TWRC_SUCCESS);
        QCOMPARE(count, 0);
        // After the reset no new event is posted; the source stays enabled without a close
        // request.
        QCOMPARE(session.nextEvent(), MSG_NULL);
        TW_UINT16 rc = 0;
        QCOMPARE(session.process(&ready, &rc), MSG_NULL);
        QCOMPARE(rc, TWRC_NOTDSEVENT);
        QCOMPARE(session.native(&dib), TWRC_FAILURE);
        QCOMPARE(session.resetTransfers(), TWRC_FAILURE);
        QCOMPARE(session.disable(), TWRC_SUCCESS);
        QCOMPARE(session.closeSource(), TWRC_SUCCESS);
        QCOMPARE(session.closeManager(), TWRC_SUCCESS);
    }
    const QStringList journal = folder.journal();
    // The last four journal lines show that ending a transfer and closing the manager add nothing
    // after the transfer line.
    QCOMPARE(journal.mid(journal.size() - 4), QStringList({"transfer native 1.png", "reset", "disable", "close"}));
    // Only 1.png was taken, so pages 2 to 4 are still in the tray for the next job.
    QVERIFY(samePixels(firstPageOfANewJob(folder), greyPage(2)));
}

// Kill unloads mid-job with the last page not ended, Reset cancels the batch and closes normally,
// and Jam makes a transfer fail through FailAtPage.
enum class Cut { Kill, Reset, Jam };
Q_DECLARE_METATYPE(Cut)

// With duplex on, a sheet whose front was fed leaves the tray whole, as a
// duplex scanner ejects it: the next job, after a kill or a reset, begins
// with the next sheet's front. A jammed sheet stays in the tray whole.
void TstTwainDsm::duplexSheetLeavesTheTrayWhole_data()
{
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<bool>("duplex");
    QTest::addColumn<int>("taken"); // pages transferred before the cut
    QTest::addColumn<Cut>("cut");
    QTest::addColumn<int>("nextJobBegins");

    // Odd pages are fronts and even pages are backs: killing after page 3, the front of sheet 3-4,
    // ejects that sheet, so the next job starts at 5.
    QTest::newRow("killed after a front") << QByteArray() << true << 3 << Cut::Kill << 5;
    QTest::newRow("killed after a back") << QByteArray() << true << 2 << Cut::Kill << 3;
    // Page 1 is ended before the reset, so sheet 1-2 is gone and the next job starts at page 3.
    QTest::newRow("reset after a front") << QByteArray() << true << 1 << Cut::Reset << 3;
    // Page 4 fails as the back of sheet 3-4; that whole sheet stays, so the next job refeeds page
    // 3.
    QTest::newRow("jam at a back") << QByteArray("FailAtPage=4") << true << 3 << Cut::Jam << 3;
    QTest::newRow("jam at a front") << QByteArray("FailAtPage=3") << true << 2 << Cut::Jam << 3;
    // In simplex, the killed page 3 is gone even though it was never ended, so the next job begins
    // at 4.
    QTest::newRow("simplex, killed after a page") << QByteArray() << false << 3 << Cut::Kill << 4;
}

void TstTwainDsm::duplexSheetLeavesTheTrayWhole()
{
    QFETCH(QByteArray, settings);
    QFETCH(bool, duplex);
    QFETCH(int, taken);
    QFETCH(Cut, cut);
    QFETCH(int, nextJobBegins);

    SourceFolder folder("[Feeder]\nFolder=pages\n" + settings + "\n");
    // Six pages make three duplex sheets: 1-2, 3-4 and 5-6.
    for (int i = 1; i <= 6; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(QString::number(i) + ".png")));
    {
        Session session(folder.libraryPath());
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        QCOMPARE(session.openSource(), TWRC_SUCCESS);
        // The duplex switch is sent as a boolean here, unlike the UINT16 used in the capability
        // journal test.
        QCOMPARE(session.setCap(CAP_DUPLEXENABLED, TWTY_BOOL, duplex ? 1 : 0), TWRC_SUCCESS);
        QCOMPARE(session.enable(), TWRC_SUCCESS);
        QCOMPARE(session.nextEvent(), MSG_XFERREADY);
        QByteArray dib;
        for (int page = 1; page <= taken; ++page) {
            QCOMPARE(session.native(&dib), TWRC_XFERDONE);
            QVERIFY(samePixels(decodeDib(dib), greyPage(page)));
            // A kill comes right after the last transfer.
            if (page < taken || cut != Cut::Kill)
                QCOMPARE(session.endTransfer(), 6 - page);
        }
        if (cut == Cut::Jam)
            QCOMPARE(session.native(&dib), TWRC_FAILURE);
        if (cut == Cut::Reset) {
            QCOMPARE(session.resetTransfers(), TWRC_SUCCESS);
            QCOMPARE(session.disable(), TWRC_SUCCESS);
            QCOMPARE(session.closeSource(), TWRC_SUCCESS);
            QCOMPARE(session.closeManager(), TWRC_SUCCESS);
        }
        // In the Kill and Jam rows this is the only teardown, with the source still enabled.
        session.unload();
    }
    QVERIFY(samePixels(firstPageOfANewJob(folder), greyPage(nextJobBegins)));
}

void TstTwainDsm::releaseInsideTheTransferLoopThenUnload()
{
    // TopDown=true should produce a DIB whose rows run from the top.
    SourceFolder folder("[Feeder]\nFolder=pages\nTopDown=true\n");
    for (int i = 1; i <= 2; ++i)
        QVERIFY(greyPage(i).save(folder.pagePath(QString::number(i) + ".png")));
    const int threadsBefore = threadCount();
    WindowMessage stale;
    {
        Session session(folder.libraryPath());
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        QCOMPARE(session.openSource(), TWRC_SUCCESS);
        QCOMPARE(session.enable(), TWRC_SUCCESS);
        QTest::qWait(20);
        // The first posted event is kept so the next load can be shown to reject it.
        stale = session.m_events.first();
        QCOMPARE(session.nextEvent(), MSG_XFERREADY);
        QByteArray dib;
        QCOMPARE(session.native(&dib), TWRC_XFERDONE);
        // Bytes 8 to 11 of the DIB are the info header's height; a negative height marks top-down
        // rows.
        QVERIFY(qFromLittleEndian<qint32>(dib.constData() + 8) < 0);
        QVERIFY(samePixels(decodeDib(dib), greyPage(1)));
        QCOMPARE(session.endTransfer(), 1);
        // Released from inside the loop, the way the scan job does it.
        session.disable();
        session.closeSource();
        session.closeManager();
        session.unload();
        // RTLD_NOLOAD returns null only if the library is no longer mapped, so unload really
        // released it.
        QVERIFY(!dlopen(QFile::encodeName(folder.libraryPath()).constData(), RTLD_NOW | RTLD_NOLOAD));
        // Unloading must also stop every thread the manager started.
        QCOMPARE(threadCount(), threadsBefore);
    }

    Session again(folder.libraryPath());
    QCOMPARE(again.openManager(), TWRC_SUCCESS);
    QCOMPARE(again.openSource(), TWRC_SUCCESS);
    QCOMPARE(again.enable(), TWRC_SUCCESS);
    TW_UINT16 rc = 0;
    // An event from the unloaded instance is not taken as this instance's event.
    QCOMPARE(again.process(&stale, &rc), MSG_NULL);
    QCOMPARE(rc, TWRC_NOTDSEVENT);
    // Page 1 was ended before the release, so the reloaded manager starts at page 2.
    QCOMPARE(again.nextEvent(), MSG_XFERREADY);
    QByteArray dib;
    QCOMPARE(again.native(&dib), TWRC_XFERDONE);
    QVERIFY(samePixels(decodeDib(dib), greyPage(2)));
}

void TstTwainDsm::globalMemoryCrossesSides()
{
    // GMEM_ZEROINIT means the 64 bytes must read as zeros on the first lock.
    HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 64);
    QVERIFY(handle);
    QCOMPARE(GlobalSize(handle), size_t(64));
    char *first = static_cast<char *>(GlobalLock(handle));
    QCOMPARE(QByteArray(first, 64), QByteArray(64, '\0'));
    // A second lock returns the same pointer, and the handle is now locked twice.
    QCOMPARE(static_cast<char *>(GlobalLock(handle)), first);
    // Unlocking returns true while a lock remains, then false once the count reaches zero, and
    // stays false on further unlocks.
    QVERIFY(GlobalUnlock(handle));
    QVERIFY(!GlobalUnlock(handle));
    QVERIFY(!GlobalUnlock(handle));
    // Freeing a handle it allocated returns null; a pointer it never handed out is returned
    // unchanged.
    QCOMPARE(GlobalFree(handle), HGLOBAL(nullptr));
    int notOurs = 0;
    QCOMPARE(GlobalFree(&notOurs), HGLOBAL(&notOurs));
    QCOMPARE(GlobalLock(nullptr), static_cast<void *>(nullptr));
}

// Builds a QApplication-backed main that runs every private slot in declaration order.
QTEST_MAIN(TstTwainDsm)
#include "tst_twaindsm.moc"
