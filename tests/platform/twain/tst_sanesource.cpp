// The SANE source of the source manager, against our "sheetfault" backend
// (stand-ins/sanefault): it runs no thread of its own, so a job stopped,
// reset or unloaded at any point leaves nothing behind. SANE's own test
// backend only lends its options, with no job ever started on it. Each test
// writes the backend's settings into a configuration folder of its own,
// which SANE_CONFIG_DIR names while the manager is loaded.
#include "DsmSession.h"
#include "PageImages.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>

namespace {

const char kScanner[] = "Sheets fault scanner";
// The backend's page by default: 40 by 30 pixels at 25 dpi, page n grey n × 10.
const QSize kPageSize(40, 30);
constexpr int kDpi = 25;

QImage greyPageOf(int number)
{
    QImage page(kPageSize, QImage::Format_Grayscale8);
    page.fill(uint(number * 10));
    return page;
}

// A program folder with the source manager, and the settings of the SANE
// backends `dll` names, named by SANE_CONFIG_DIR while the folder lives.
class SaneFolder : public ProgramFolder
{
public:
    explicit SaneFolder(const QByteArray &backend = QByteArray(), const QByteArray &ini = QByteArray(),
                        const QByteArray &dll = "sheetfault\n")
        : m_previousConfig(qgetenv("SANE_CONFIG_DIR")), m_previousPath(qgetenv("LD_LIBRARY_PATH"))
    {
        addSourceManager("SaneDiscovery=true\n" + ini);
        write(QStringLiteral("sane/dll.conf"), dll);
        setBackend(backend);
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(path(QStringLiteral("sane"))));
        qputenv("LD_LIBRARY_PATH", SHEET_BIN_DIR "/../sane-backends");
    }
    ~SaneFolder()
    {
        qputenv("SANE_CONFIG_DIR", m_previousConfig);
        qputenv("LD_LIBRARY_PATH", m_previousPath);
    }

    // The backend's settings (sheetfault.conf), read when the manager loads.
    void setBackend(const QByteArray &settings) const { write(QStringLiteral("sane/sheetfault.conf"), settings); }
    QString libraryPath() const { return path(QLatin1String(kSourceManager)); }
    // What the backend noted of its calls (sheetfault.calls), a line each.
    QStringList calls() const
    {
        QFile file(path(QStringLiteral("sane/sheetfault.calls")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))
                                              : QStringList();
    }
    QString journalLine(const QString &start) const
    {
        for (const QString &line : journal())
            if (line.startsWith(start))
                return line;
        return QString();
    }

private:
    QByteArray m_previousConfig;
    QByteArray m_previousPath;
};

struct Job
{
    TW_UINT16 firstEvent = MSG_NULL;
    QList<QImage> pages;
    TW_UINT16 failure = TWRC_SUCCESS; // of the transfer that failed
    TW_UINT16 condition = TWCC_SUCCESS;
    TW_UINT16 lastEvent = MSG_NULL;
};

// One job on the scanner, the way the server runs it: every page the
// device delivers, by native or by file transfer.
Job runJob(const SaneFolder &folder, TW_UINT16 mechanism, const std::function<void(Session &)> &configure = {},
           const char *scanner = kScanner)
{
    Job job;
    Session session(folder.libraryPath());
    if (session.openManager() != TWRC_SUCCESS)
        return job;
    if (session.openSource(scanner) != TWRC_SUCCESS) {
        session.closeManager();
        return job;
    }
    session.setCap(ICAP_XFERMECH, TWTY_UINT16, mechanism);
    if (configure)
        configure(session);
    if (session.enable() != TWRC_SUCCESS)
        return job;
    job.firstEvent = session.nextEvent(nullptr, 30000);
    if (job.firstEvent == MSG_XFERREADY) {
        QTemporaryDir out;
        int pending = 0;
        do {
            QByteArray dib;
            const QString file = out.filePath(QStringLiteral("page.bmp"));
            const TW_UINT16 rc = mechanism == TWSX_NATIVE ? session.native(&dib) : session.file(file);
            if (rc != TWRC_XFERDONE) {
                job.failure = rc;
                job.condition = session.condition();
                // As the server does: the rest of the batch goes, and with it
                // the job, before the source is disabled.
                session.resetTransfers();
                break;
            }
            job.pages << (mechanism == TWSX_NATIVE ? decodeDib(dib) : QImage(file, "BMP"));
            pending = session.endTransfer();
        } while (pending != 0);
        if (job.failure == TWRC_SUCCESS)
            job.lastEvent = session.nextEvent(nullptr, 5000);
    }
    session.disable();
    session.closeSource();
    session.closeManager();
    return job;
}

// A job on a device that may leave a call or a page unanswered for
// `timeoutMs`, failing at its second page; `elapsed` gets how long it took.
// Should it never end by itself, its feeder is stopped after 20 s.
Job runFailingJob(const SaneFolder &folder, TW_UINT32 timeoutMs, qint64 *elapsed)
{
    QElapsedTimer clock;
    clock.start();
    const Job job = runJob(folder, TWSX_NATIVE, [timeoutMs](Session &session) {
        QCOMPARE(session.setCap(CAP_DEVICETIMEOUT, TWTY_UINT32, timeoutMs), TWRC_SUCCESS);
        QTimer::singleShot(20000, &session.m_window, [&session] {
            TW_PENDINGXFERS pending{0, 0};
            session.toSource(DG_CONTROL, DAT_PENDINGXFERS, MSG_STOPFEEDER, &pending);
        });
    });
    *elapsed = clock.elapsed();
    return job;
}

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

class TstSaneSource : public QObject
{
    Q_OBJECT

private slots:
    // First: the devices found here are kept for the whole process.
    void listsDevicesAfterTheFeeders();
    void optionsOfSanesOwnTestBackend();
    void feederJobDeliversEveryPage();
    void capabilities_data();
    void capabilities();
    void frameFormats_data();
    void frameFormats();
    void faults_data();
    void faults();
    void unloadWithWorkInFlight_data();
    void unloadWithWorkInFlight();
    void resetCancelsTheJob();
    void readsWithoutDataEndTheJob();
    // Last: a device that stopped answering keeps the library loaded for the
    // rest of the process.
    void silentDeviceEndsTheJobWithinTheTimeOut();
};

void TstSaneSource::listsDevicesAfterTheFeeders()
{
    // Our backend's two devices and the test backend's one; asking for them
    // takes three seconds.
    SaneFolder folder("devices 2\ndiscovery 3000\n", "[Feeder]\n", "test\nsheetfault\n");
    QVERIFY(folder.write(QStringLiteral("sane/test.conf"), "number_of_devices 1\n"));
    {
        Session session(folder.libraryPath());
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        // SANE is asked on a thread of its own, and waited for at most the
        // manager's time-out: the feeders are listed meanwhile.
        TW_UINT32 timeoutMs = 200;
        QCOMPARE(session.call(nullptr, DG_CONTROL, DAT_DEVICETIMEOUT, MSG_SET, &timeoutMs), TWRC_SUCCESS);
        QCOMPARE(session.sourceNames(), QStringList({"Feeder"}));
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        // In SANE's order of the devices: the dll backend lists the last
        // backend first. Two devices of one make and model: the second name
        // made unique.
        QTRY_COMPARE_WITH_TIMEOUT(session.sourceNames(), QStringList({"Feeder", kScanner, "Sheets fault scanner (2)",
                                                                      "Noname frontend-tester"}),
                                  30000);
        TW_IDENTITY identity;
        QCOMPARE(session.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_SUCCESS);
        QCOMPARE(session.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity), TWRC_SUCCESS);
        QCOMPARE(QByteArray(identity.ProductFamily), QByteArray("SANE"));
        QCOMPARE(QByteArray(identity.ProductName), QByteArray(kScanner));
        QCOMPARE(session.openSource("Sheets fault scanner (2)"), TWRC_SUCCESS);
        QCOMPARE(session.closeSource(), TWRC_SUCCESS);
        QCOMPARE(session.closeManager(), TWRC_SUCCESS);
    }
    folder.writeSources("SaneDiscovery=false\n[Feeder]\n");
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.sourceNames(), QStringList({"Feeder"}));
}

// A backend we did not write: its options take the capabilities as ours
// does. Nothing is scanned, so its reading thread, whose cancel can leave
// the process's allocator locked, never starts.
void TstSaneSource::optionsOfSanesOwnTestBackend()
{
    SaneFolder folder(QByteArray(), QByteArray(), "test\n");
    QVERIFY(folder.write(QStringLiteral("sane/test.conf"), "number_of_devices 1\nmode Gray\ngeometry_max 500\n"));
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.openSource("Noname frontend-tester"), TWRC_SUCCESS);
    QCOMPARE(session.setCap(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_RGB), TWRC_SUCCESS);
    QCOMPARE(session.setCap(ICAP_XRESOLUTION, TWTY_FIX32, 75), TWRC_SUCCESS);
    QCOMPARE(session.setCap(ICAP_SUPPORTEDSIZES, TWTY_UINT16, TWSS_A4), TWRC_SUCCESS);
    QCOMPARE(session.setCap(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_SUCCESS);
    QCOMPARE(session.setCap(CAP_DUPLEXENABLED, TWTY_UINT16, 1), TWRC_FAILURE);
    QCOMPARE(session.condition(), TWCC_BADVALUE);
    QCOMPARE(session.closeSource(), TWRC_SUCCESS);
    QCOMPARE(session.closeManager(), TWRC_SUCCESS);
}

void TstSaneSource::feederJobDeliversEveryPage()
{
    SaneFolder folder;
    // The backend's feeder holds 10 pages.
    const Job native = runJob(folder, TWSX_NATIVE);
    QCOMPARE(native.firstEvent, MSG_XFERREADY);
    QCOMPARE(native.pages.size(), 10);
    for (int i = 0; i < 10; ++i)
        QVERIFY2(samePixels(native.pages[i], greyPageOf(i + 1)), qPrintable(QString::number(i + 1)));
    QCOMPARE(native.lastEvent, MSG_CLOSEDSREQ);
    QVERIFY(folder.journal().contains(QStringLiteral("end 10 pages")));
    QVERIFY(folder.journalLine("took ").contains(QStringLiteral("source=Automatic Document Feeder;")));

    // File transfers give the same pixels; a page count ends the job early.
    const Job file = runJob(folder, TWSX_FILE, [](Session &session) {
        QCOMPARE(session.setCap(CAP_XFERCOUNT, TWTY_INT16, 3), TWRC_SUCCESS);
    });
    QCOMPARE(file.pages.size(), 3);
    QCOMPARE(file.lastEvent, MSG_CLOSEDSREQ);
    QVERIFY(folder.journal().contains(QStringLiteral("end 3 pages")));
    for (int i = 0; i < 3; ++i)
        QVERIFY(samePixels(file.pages[i], native.pages[i]));
    QCOMPARE(file.pages[0].format(), QImage::Format_Indexed8); // 8-bit grey, as BMP holds it
    QCOMPARE(file.pages[0].dotsPerMeterX(), qRound(kDpi / 0.0254));
}

void TstSaneSource::capabilities_data()
{
    QTest::addColumn<TW_UINT16>("cap");
    QTest::addColumn<TW_UINT16>("itemType");
    QTest::addColumn<TW_UINT32>("value");
    QTest::addColumn<TW_UINT16>("rc");
    QTest::addColumn<TW_UINT16>("condition");
    QTest::addColumn<QString>("took");

    // The device's area is 220 by 300 mm.
    QTest::newRow("colour") << ICAP_PIXELTYPE << TWTY_UINT16 << TW_UINT32(TWPT_RGB) << TWRC_SUCCESS << TWCC_SUCCESS
                            << "mode=Color;";
    QTest::newRow("no lineart mode") << ICAP_PIXELTYPE << TWTY_UINT16 << TW_UINT32(TWPT_BW) << TWRC_FAILURE
                                     << TWCC_BADVALUE << "mode=Gray;";
    QTest::newRow("resolution") << ICAP_XRESOLUTION << TWTY_FIX32 << TW_UINT32(75) << TWRC_SUCCESS << TWCC_SUCCESS
                                << "resolution=75;";
    QTest::newRow("resolution rounded by the device")
        << ICAP_XRESOLUTION << TWTY_FIX32 << TW_UINT32(2400) << TWRC_CHECKSTATUS << TWCC_SUCCESS << "resolution=1200;";
    QTest::newRow("bit depth") << ICAP_BITDEPTH << TWTY_UINT16 << TW_UINT32(16) << TWRC_SUCCESS << TWCC_SUCCESS
                               << "depth=16;";
    QTest::newRow("A4") << ICAP_SUPPORTEDSIZES << TWTY_UINT16 << TW_UINT32(TWSS_A4) << TWRC_SUCCESS << TWCC_SUCCESS
                        << "br-x=210; br-y=297;";
    QTest::newRow("A3 beyond the device") << ICAP_SUPPORTEDSIZES << TWTY_UINT16 << TW_UINT32(TWSS_A3) << TWRC_FAILURE
                                          << TWCC_BADVALUE << "br-x=220; br-y=300;";
    QTest::newRow("flatbed") << CAP_FEEDERENABLED << TWTY_BOOL << TW_UINT32(0) << TWRC_SUCCESS << TWCC_SUCCESS
                             << "source=Flatbed;";
    QTest::newRow("no duplex") << CAP_DUPLEXENABLED << TWTY_UINT16 << TW_UINT32(1) << TWRC_FAILURE << TWCC_BADVALUE
                               << "refused=0x1013";
    QTest::newRow("no deskew") << ICAP_AUTOMATICDESKEW << TWTY_UINT16 << TW_UINT32(1) << TWRC_FAILURE
                               << TWCC_CAPUNSUPPORTED << "refused=0x1151";
    QTest::newRow("blank pages kept") << ICAP_AUTODISCARDBLANKPAGES << TWTY_INT32 << TW_UINT32(TWBP_DISABLE)
                                      << TWRC_SUCCESS << TWCC_SUCCESS << "pages=1";
}

void TstSaneSource::capabilities()
{
    QFETCH(TW_UINT16, cap);
    QFETCH(TW_UINT16, itemType);
    QFETCH(TW_UINT32, value);
    QFETCH(TW_UINT16, rc);
    QFETCH(TW_UINT16, condition);
    QFETCH(QString, took);

    SaneFolder folder("area 220 300\n");
    // A job of one page: the device scans with what it took.
    const Job job = runJob(folder, TWSX_NATIVE, [&](Session &session) {
        QCOMPARE(session.setCap(cap, itemType, value), rc);
        QCOMPARE(session.condition(), condition);
        session.setCap(CAP_XFERCOUNT, TWTY_INT16, 1);
    });
    QCOMPARE(job.firstEvent, MSG_XFERREADY);
    QCOMPARE(job.pages.size(), 1);
    QVERIFY2(folder.journalLine("took ").contains(took), qPrintable(folder.journalLine("took ")));
}

void TstSaneSource::frameFormats_data()
{
    QTest::addColumn<QByteArray>("reference");
    QTest::addColumn<QByteArray>("variant");
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<int>("widthLost");
    QTest::addColumn<bool>("heightKnown");

    const QByteArray colour = "mode Color\n";
    QTest::newRow("16-bit grey") << QByteArray() << QByteArray("depth 16\n") << QImage::Format_Indexed8 << 0 << true;
    QTest::newRow("1-bit grey") << QByteArray() << QByteArray("depth 1\n") << QImage::Format_Mono << 0 << true;
    QTest::newRow("three-pass colour") << colour << QByteArray("three-pass GBR\n") << QImage::Format_RGB32 << 0
                                       << true;
    QTest::newRow("16-bit colour") << colour << QByteArray("depth 16\n") << QImage::Format_RGB32 << 0 << true;
    QTest::newRow("lines with lost pixels") << QByteArray() << QByteArray("lost-pixels 7\n") << QImage::Format_Indexed8
                                            << 7 << true;
    // A hand scanner does not tell the height beforehand: the page is as
    // long as the lines it delivers.
    QTest::newRow("unknown height") << QByteArray() << QByteArray("unknown-height\n") << QImage::Format_Indexed8 << 0
                                    << false;
}

void TstSaneSource::frameFormats()
{
    QFETCH(QByteArray, reference);
    QFETCH(QByteArray, variant);
    QFETCH(QImage::Format, format);
    QFETCH(int, widthLost);
    QFETCH(bool, heightKnown);

    // Black and white squares of 10 mm, which every depth shows alike.
    const QByteArray grid = "picture grid\narea 60 40\nresolution 40\n";
    auto onePage = [](Session &session) { session.setCap(CAP_XFERCOUNT, TWTY_INT16, 1); };
    SaneFolder folder(grid + reference);
    const Job expected = runJob(folder, TWSX_NATIVE, onePage);
    QCOMPARE(expected.pages.size(), 1);
    folder.setBackend(grid + reference + variant);
    const Job job = runJob(folder, TWSX_FILE, onePage);
    QCOMPARE(job.pages.size(), 1);
    const QImage page = job.pages.first();
    QCOMPARE(page.format(), format);
    const QImage whole = expected.pages.first();
    if (heightKnown)
        QCOMPARE(page.height(), whole.height());
    QVERIFY(page.height() > 0 && page.height() <= whole.height());
    const QImage want = whole.copy(0, 0, whole.width() - widthLost, page.height());
    QCOMPARE(page.size(), want.size());
    QVERIFY(samePixels(page, want));
}

void TstSaneSource::faults_data()
{
    QTest::addColumn<QByteArray>("feeder");
    QTest::addColumn<int>("pages");
    QTest::addColumn<TW_UINT16>("condition");
    QTest::addColumn<QString>("journalled");

    // Four pages in the feeder; the third fails halfway.
    QTest::newRow("jammed") << QByteArray("pages 4\nfail 3 SANE_STATUS_JAMMED\n") << 2 << TWCC_PAPERJAM
                            << "fault 20 Document feeder jammed";
    QTest::newRow("cover open") << QByteArray("pages 4\nfail 3 SANE_STATUS_COVER_OPEN\n") << 2 << TWCC_INTERLOCK
                                << "fault 24 Scanner cover is open";
    QTest::newRow("I/O error") << QByteArray("pages 4\nfail 3 SANE_STATUS_IO_ERROR\n") << 2
                               << TWCC_CHECKDEVICEONLINE << "fault 23 Error during device I/O";
    QTest::newRow("device busy") << QByteArray("pages 4\nfail 3 SANE_STATUS_DEVICE_BUSY\n") << 2
                                 << TWCC_MAXCONNECTIONS << "fault 4 Device busy";
    QTest::newRow("access denied") << QByteArray("pages 4\nfail 1 SANE_STATUS_ACCESS_DENIED\n") << 0 << TWCC_DENIED
                                   << "fault 16 Access to resource has been denied";
    QTest::newRow("feeder runs empty") << QByteArray("pages 2\n") << 2 << TWCC_SUCCESS << "end 2 pages";
    QTest::newRow("no paper") << QByteArray("fail 1 SANE_STATUS_NO_DOCS\n") << 0 << TWCC_NOMEDIA
                              << "end no paper 29";
}

void TstSaneSource::faults()
{
    QFETCH(QByteArray, feeder);
    QFETCH(int, pages);
    QFETCH(TW_UINT16, condition);
    QFETCH(QString, journalled);

    SaneFolder folder(feeder);
    const Job job = runJob(folder, TWSX_NATIVE);
    QVERIFY2(folder.journal().contains(journalled), qPrintable(folder.journal().join(QLatin1Char('\n'))));
    // Whole pages only: the one being read when the device failed is dropped.
    QCOMPARE(job.pages.size(), pages);
    for (int i = 0; i < pages; ++i)
        QVERIFY(samePixels(job.pages[i], greyPageOf(i + 1)));
    if (condition == TWCC_NOMEDIA) {
        // An empty feeder at the start asks to be closed, as an empty tray does.
        QCOMPARE(job.firstEvent, MSG_CLOSEDSREQ);
    } else if (condition == TWCC_SUCCESS) {
        QCOMPARE(job.lastEvent, MSG_CLOSEDSREQ);
    } else {
        QCOMPARE(job.firstEvent, MSG_XFERREADY);
        QCOMPARE(job.failure, TWRC_FAILURE);
        QCOMPARE(job.condition, condition);
    }

    folder.setBackend("pages 3\n");
    QCOMPARE(runJob(folder, TWSX_NATIVE).pages.size(), 3);
}

namespace {
enum class InFlight { SourceOpen, JobReading, DiscoveryRunning, PageSilent };
}

void TstSaneSource::unloadWithWorkInFlight_data()
{
    QTest::addColumn<QByteArray>("backend");
    QTest::addColumn<int>("inFlight");
    QTest::addColumn<int>("timeoutMs");

    QTest::newRow("a source open") << QByteArray() << int(InFlight::SourceOpen) << 400;
    // A page takes a second to read.
    QTest::newRow("a job reading") << QByteArray("page-ms 1000\n") << int(InFlight::JobReading) << 400;
    QTest::newRow("a discovery running") << QByteArray("discovery 3000\n") << int(InFlight::DiscoveryRunning) << 200;
    // The second page goes silent halfway, until the test lets it go.
    QTest::newRow("a page silent") << QByteArray("pages 4\nsilent 2\n") << int(InFlight::PageSilent) << 400;
}

// The application unloads the library without a word to the source manager
// while SANE's threads are at work: the library stays in memory under them,
// with SANE and the manager's state, and returns at once. Loaded again for
// the same window, the manager finds what an unload leaves: the sources
// closed, the job cancelled. Closed in order, the library really goes.
void TstSaneSource::unloadWithWorkInFlight()
{
    QFETCH(QByteArray, backend);
    QFETCH(int, inFlight);
    QFETCH(int, timeoutMs);

    SaneFolder folder(backend);
    const int threadsBefore = threadCount();
    // Asking SANE for its devices is done once per process: here again.
    if (inFlight == int(InFlight::DiscoveryRunning))
        qApp->setProperty("sheetSaneDevices", QVariant());
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    TW_UINT32 timeout = TW_UINT32(timeoutMs);
    QCOMPARE(session.call(nullptr, DG_CONTROL, DAT_DEVICETIMEOUT, MSG_SET, &timeout), TWRC_SUCCESS);
    if (inFlight == int(InFlight::DiscoveryRunning)) {
        // No folder feeders, and SANE has not answered within the time-out.
        QCOMPARE(session.sourceNames(), QStringList());
    } else {
        QCOMPARE(session.openSource(kScanner), TWRC_SUCCESS);
    }
    if (inFlight == int(InFlight::JobReading) || inFlight == int(InFlight::PageSilent)) {
        QCOMPARE(session.enable(), TWRC_SUCCESS);
        QCOMPARE(session.nextEvent(nullptr, 30000), MSG_XFERREADY);
        QByteArray dib;
        QCOMPARE(session.native(&dib), TWRC_XFERDONE);
    }

    QElapsedTimer clock;
    clock.start();
    session.unload();
    QVERIFY2(clock.elapsed() < timeoutMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(session.inMemory());
    // Past the discovery, the page's time-out and more pages read ahead.
    QTest::qWait(inFlight == int(InFlight::DiscoveryRunning) ? 3500 : 1500);

    session.load();
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.closeManager(), TWRC_SUCCESS);
    if (inFlight == int(InFlight::JobReading))
        QVERIFY2(folder.journal().contains(QStringLiteral("cancel")), qPrintable(folder.journal().join('\n')));
    if (inFlight == int(InFlight::PageSilent)) {
        // The reader left inside the device keeps the library for good. Let
        // go, it closes the device, and SANE ends at the next close.
        QVERIFY(folder.write(QStringLiteral("sane/sheetfault.release"), QByteArray()));
        QTRY_VERIFY_WITH_TIMEOUT(folder.calls().contains(QStringLiteral("close sheetfault:0")), 30000);
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        QCOMPARE(session.closeManager(), TWRC_SUCCESS);
        session.unload();
        QVERIFY(session.inMemory());
    } else {
        session.unload();
        QVERIFY(!session.inMemory());
    }
    QTRY_COMPARE(threadCount(), threadsBefore);
}

// MSG_RESET in the middle of a job stops the scanner there: its reader is
// gone when the call returns, and the source, enabled with nothing to send,
// disables and closes as after a whole job.
void TstSaneSource::resetCancelsTheJob()
{
    SaneFolder folder;
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.openSource(kScanner), TWRC_SUCCESS);
    const int threadsBefore = threadCount();
    QCOMPARE(session.enable(), TWRC_SUCCESS);
    QCOMPARE(session.nextEvent(nullptr, 30000), MSG_XFERREADY);
    QByteArray dib;
    QCOMPARE(session.native(&dib), TWRC_XFERDONE);
    QVERIFY(session.endTransfer() != 0);

    int count = -1;
    QCOMPARE(session.resetTransfers(&count), TWRC_SUCCESS);
    QCOMPARE(count, 0);
    QCOMPARE(threadCount(), threadsBefore);
    QCOMPARE(session.native(&dib), TWRC_FAILURE);
    QCOMPARE(session.nextEvent(), MSG_NULL);
    QCOMPARE(session.disable(), TWRC_SUCCESS);
    QCOMPARE(session.closeSource(), TWRC_SUCCESS);
    QCOMPARE(session.closeManager(), TWRC_SUCCESS);
    const QStringList journal = folder.journal();
    QCOMPARE(journal.mid(journal.size() - 5),
             QStringList({"transfer native page 1", "cancel", "reset", "disable", "close"}));
}

// A device that answers its reads at once but without data (a network
// scanner's backend whose connection broke) ends its job as an I/O error once
// a page has had no data for the time-out, read again after a pause each
// time rather than in a loop.
void TstSaneSource::readsWithoutDataEndTheJob()
{
    SaneFolder folder("pages 4\nbroken 2\n");
    qint64 elapsed = 0;
    const Job job = runFailingJob(folder, 500, &elapsed);
    QVERIFY2(elapsed < 10000, qPrintable(QString::number(elapsed)));
    QCOMPARE(job.pages.size(), 1);
    QCOMPARE(job.failure, TWRC_FAILURE);
    QCOMPARE(job.condition, TWCC_CHECKDEVICEONLINE);
    QVERIFY2(folder.journal().contains(QStringLiteral("fault 23 Error during device I/O")),
             qPrintable(folder.journal().join(QLatin1Char('\n'))));
    // Half a second of pauses growing to 50 ms: a few dozen reads at most.
    const int reads = folder.calls().count(QStringLiteral("empty read"));
    QVERIFY2(reads > 0 && reads < 100, qPrintable(QString::number(reads)));
}

void TstSaneSource::silentDeviceEndsTheJobWithinTheTimeOut()
{
    // The second page goes silent halfway, until the test lets it go.
    SaneFolder folder("pages 4\nsilent 2\n");
    qint64 elapsed = 0;
    const Job job = runFailingJob(folder, 400, &elapsed);
    // Failed, disabled, closed and unloaded while the device is silent, by
    // its own time-out, not the default 90 s.
    QVERIFY2(elapsed < 15000, qPrintable(QString::number(elapsed)));
    QCOMPARE(job.firstEvent, MSG_XFERREADY);
    QCOMPARE(job.pages.size(), 1);
    QCOMPARE(job.failure, TWRC_FAILURE);
    // Told apart from an I/O error.
    QCOMPARE(job.condition, TWCC_DEVICETIMEOUT);
    QVERIFY2(folder.journal().contains(QStringLiteral("fault 32769 no answer within 400 ms")),
             qPrintable(folder.journal().join(QLatin1Char('\n'))));

    // A start against the device still silent is answered within one
    // time-out, its listing and SANE's restart included: the restart waits
    // for the reader, and the opening does not wait with it.
    {
        Session session(folder.libraryPath());
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        TW_UINT32 timeoutMs = 1000;
        QCOMPARE(session.call(nullptr, DG_CONTROL, DAT_DEVICETIMEOUT, MSG_SET, &timeoutMs), TWRC_SUCCESS);
        QElapsedTimer start;
        start.start();
        QVERIFY(session.sourceNames().contains(QLatin1String(kScanner)));
        QCOMPARE(session.openSource(kScanner), TWRC_FAILURE);
        QVERIFY2(start.elapsed() < 1500, qPrintable(QString::number(start.elapsed())));
        TW_STATUS status{0, 0};
        session.call(nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        QCOMPARE(status.ConditionCode, TWCC_DEVICETIMEOUT);
        QCOMPARE(session.closeManager(), TWRC_SUCCESS);
    }

    // Back from its silence, the reader left behind lets go of the device:
    // the next load starts SANE afresh, as the last one could not end it,
    // and the device scans again (our backend's feeder full once more).
    QVERIFY(folder.write(QStringLiteral("sane/sheetfault.release"), QByteArray()));
    QTRY_VERIFY_WITH_TIMEOUT(folder.calls().contains(QStringLiteral("close sheetfault:0")), 30000);
    const Job next = runJob(folder, TWSX_NATIVE);
    QVERIFY2(next.pages.size() == 4, qPrintable(folder.journal().join(QLatin1Char('\n'))));
    QCOMPARE(next.lastEvent, MSG_CLOSEDSREQ);
}

QTEST_MAIN(TstSaneSource)
#include "tst_sanesource.moc"
