// The SANE source of the source manager, against SANE's own test backend and
// our "sheetfault" backend (stand-ins/sanefault) for the failures of a job:
// each test writes the backends' settings into a configuration folder of its
// own, which SANE_CONFIG_DIR names while the manager is loaded.
#include "DsmSession.h"
#include "PageImages.h"
#include "ProgramFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>

namespace {

const char kScanner[] = "Noname frontend-tester";
const char kFaultScanner[] = "Sheets fault scanner";

// Small pages at a low resolution keep every job quick.
const QByteArray kBaseConf = "number_of_devices 1\n"
                             "mode Gray\n"
                             "depth 8\n"
                             "resolution 40\n"
                             "test-picture \"Grid\"\n"
                             "geometry_max 500\n"
                             "br_x 60\n"
                             "br_y 40\n";

// A program folder with the source manager, and the settings of the SANE
// backends, named by SANE_CONFIG_DIR while the folder lives.
class SaneFolder : public ProgramFolder
{
public:
    explicit SaneFolder(const QByteArray &backend = QByteArray(), const QByteArray &ini = QByteArray())
        : m_previousConfig(qgetenv("SANE_CONFIG_DIR")), m_previousPath(qgetenv("LD_LIBRARY_PATH"))
    {
        addSourceManager("SaneDiscovery=true\n" + ini);
        write(QStringLiteral("sane/dll.conf"), "test\nsheetfault\n");
        setBackend(backend);
        qputenv("SANE_CONFIG_DIR", QFile::encodeName(path(QStringLiteral("sane"))));
        qputenv("LD_LIBRARY_PATH", SHEET_BIN_DIR "/../sane-backends");
    }
    ~SaneFolder()
    {
        qputenv("SANE_CONFIG_DIR", m_previousConfig);
        qputenv("LD_LIBRARY_PATH", m_previousPath);
    }

    // The test backend's settings; later lines win over the base ones. Read
    // when the manager loads.
    void setBackend(const QByteArray &settings) const { write(QStringLiteral("sane/test.conf"), kBaseConf + settings); }
    void setFaultBackend(const QByteArray &settings) const { write(QStringLiteral("sane/sheetfault.conf"), settings); }
    QString libraryPath() const { return path(QLatin1String(kSourceManager)); }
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

// One job on the test scanner, the way the server runs it: every page the
// device delivers, by native or by file transfer.
Job runJob(const SaneFolder &folder, TW_UINT16 mechanism, const std::function<void(Session &)> &configure = {},
           const char *scanner = kScanner)
{
    Job job;
    Session session(folder.libraryPath());
    if (session.openManager() != TWRC_SUCCESS || session.openSource(scanner) != TWRC_SUCCESS)
        return job;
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

int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
}

} // namespace

class TstSaneSource : public QObject
{
    Q_OBJECT

private slots:
    void listsDevicesAfterTheFeeders();
    void feederJobDeliversEveryPage();
    void capabilities_data();
    void capabilities();
    void frameFormats_data();
    void frameFormats();
    void faults_data();
    void faults();
    void unloadDuringAJobStopsTheReader();
    void resetCancelsTheJob();
    // Last: a device that stopped answering keeps the library loaded for the
    // rest of the process.
    void silentDeviceEndsTheJobWithinTheTimeOut();
};

void TstSaneSource::listsDevicesAfterTheFeeders()
{
    SaneFolder folder("number_of_devices 2\n", "[Feeder]\n");
    {
        Session session(folder.libraryPath());
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        // In SANE's order of the devices: the dll backend lists the last backend first.
        QCOMPARE(session.sourceNames(), QStringList({"Feeder", kFaultScanner, "Noname frontend-tester",
                                                     "Noname frontend-tester (2)"}));
        TW_IDENTITY identity;
        QCOMPARE(session.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity), TWRC_SUCCESS);
        QCOMPARE(session.call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity), TWRC_SUCCESS);
        QCOMPARE(QByteArray(identity.ProductFamily), QByteArray("SANE"));
        QCOMPARE(QByteArray(identity.ProductName), QByteArray(kFaultScanner));
        QCOMPARE(session.openSource("Noname frontend-tester (2)"), TWRC_SUCCESS);
        QCOMPARE(session.closeSource(), TWRC_SUCCESS);
    }
    folder.writeSources("SaneDiscovery=false\n[Feeder]\n");
    Session session(folder.libraryPath());
    QCOMPARE(session.openManager(), TWRC_SUCCESS);
    QCOMPARE(session.sourceNames(), QStringList({"Feeder"}));
}

void TstSaneSource::feederJobDeliversEveryPage()
{
    SaneFolder folder;
    // The test backend's feeder holds 10 pages.
    const Job native = runJob(folder, TWSX_NATIVE);
    QCOMPARE(native.firstEvent, MSG_XFERREADY);
    QCOMPARE(native.pages.size(), 10);
    QCOMPARE(native.lastEvent, MSG_CLOSEDSREQ);
    QVERIFY(folder.journal().contains(QStringLiteral("end 10 pages")));
    QVERIFY(folder.journalLine("took ").contains(QStringLiteral("source=Automatic Document Feeder;")));

    // File transfers give the same pixels; a page count ends the job early.
    const Job file = runJob(folder, TWSX_FILE, [](Session &session) {
        QCOMPARE(session.setCap(CAP_XFERCOUNT, TWTY_INT16, 3), TWRC_SUCCESS);
    });
    QCOMPARE(file.pages.size(), 3);
    QCOMPARE(file.lastEvent, MSG_CLOSEDSREQ);
    for (int i = 0; i < 3; ++i)
        QVERIFY(samePixels(file.pages[i], native.pages[i]));
    QCOMPARE(file.pages[0].format(), QImage::Format_Indexed8); // 8-bit grey, as BMP holds it
    QCOMPARE(file.pages[0].dotsPerMeterX(), qRound(40 / 0.0254));
}

void TstSaneSource::capabilities_data()
{
    QTest::addColumn<QByteArray>("backend");
    QTest::addColumn<TW_UINT16>("cap");
    QTest::addColumn<TW_UINT16>("itemType");
    QTest::addColumn<TW_UINT32>("value");
    QTest::addColumn<TW_UINT16>("rc");
    QTest::addColumn<TW_UINT16>("condition");
    QTest::addColumn<QString>("took");

    const QByteArray none;
    QTest::newRow("colour") << none << ICAP_PIXELTYPE << TWTY_UINT16 << TW_UINT32(TWPT_RGB) << TWRC_SUCCESS
                            << TWCC_SUCCESS << "mode=Color;";
    QTest::newRow("no lineart mode") << none << ICAP_PIXELTYPE << TWTY_UINT16 << TW_UINT32(TWPT_BW) << TWRC_FAILURE
                                     << TWCC_BADVALUE << "mode=Gray;";
    QTest::newRow("resolution") << none << ICAP_XRESOLUTION << TWTY_FIX32 << TW_UINT32(75) << TWRC_SUCCESS
                                << TWCC_SUCCESS << "resolution=75;";
    QTest::newRow("A4") << none << ICAP_SUPPORTEDSIZES << TWTY_UINT16 << TW_UINT32(TWSS_A4) << TWRC_SUCCESS
                        << TWCC_SUCCESS << "br-x=210; br-y=297;";
    QTest::newRow("A3 beyond the device") << QByteArray("geometry_max 300\n") << ICAP_SUPPORTEDSIZES << TWTY_UINT16
                                          << TW_UINT32(TWSS_A3) << TWRC_FAILURE << TWCC_BADVALUE << "br-x=60; br-y=40;";
    QTest::newRow("flatbed") << none << CAP_FEEDERENABLED << TWTY_BOOL << TW_UINT32(0) << TWRC_SUCCESS << TWCC_SUCCESS
                             << "source=Flatbed;";
    QTest::newRow("no duplex") << none << CAP_DUPLEXENABLED << TWTY_UINT16 << TW_UINT32(1) << TWRC_FAILURE
                               << TWCC_BADVALUE << "refused=0x1013";
    QTest::newRow("no deskew") << none << ICAP_AUTOMATICDESKEW << TWTY_UINT16 << TW_UINT32(1) << TWRC_FAILURE
                               << TWCC_CAPUNSUPPORTED << "refused=0x1151";
    QTest::newRow("blank pages kept") << none << ICAP_AUTODISCARDBLANKPAGES << TWTY_INT32 << TW_UINT32(TWBP_DISABLE)
                                      << TWRC_SUCCESS << TWCC_SUCCESS << "pages=1";
}

void TstSaneSource::capabilities()
{
    QFETCH(QByteArray, backend);
    QFETCH(TW_UINT16, cap);
    QFETCH(TW_UINT16, itemType);
    QFETCH(TW_UINT32, value);
    QFETCH(TW_UINT16, rc);
    QFETCH(TW_UINT16, condition);
    QFETCH(QString, took);

    SaneFolder folder(backend);
    // A job of one page, read to its end: SANE's test backend cancels its
    // reading thread asynchronously, and a job torn down in the middle of a
    // page can leave the process's allocator locked for the jobs after it.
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

    const QByteArray colour = "mode Color\ntest-picture \"Color pattern\"\n";
    QTest::newRow("16-bit grey") << QByteArray() << QByteArray("depth 16\n") << QImage::Format_Indexed8 << 0 << true;
    QTest::newRow("1-bit grey") << QByteArray() << QByteArray("depth 1\n") << QImage::Format_Mono << 0 << true;
    QTest::newRow("three-pass colour") << colour << QByteArray("three-pass true\nthree-pass-order GBR\n")
                                       << QImage::Format_RGB32 << 0 << true;
    QTest::newRow("16-bit colour") << QByteArray("mode Color\n") << QByteArray("depth 16\n") << QImage::Format_RGB32 << 0 << true;
    QTest::newRow("lines with lost pixels") << QByteArray() << QByteArray("ppl-loss 7\n") << QImage::Format_Indexed8
                                            << 7 << true;
    // A hand scanner does not know the height beforehand and scans 11 cm wide:
    // its page is the top of a long one.
    QTest::newRow("hand scanner") << QByteArray("br_x 110\nbr_y 400\n") << QByteArray("hand-scanner true\n")
                                  << QImage::Format_Indexed8 << 0 << false;
}

void TstSaneSource::frameFormats()
{
    QFETCH(QByteArray, reference);
    QFETCH(QByteArray, variant);
    QFETCH(QImage::Format, format);
    QFETCH(int, widthLost);
    QFETCH(bool, heightKnown);

    auto onePage = [](Session &session) { session.setCap(CAP_XFERCOUNT, TWTY_INT16, 1); };
    SaneFolder folder(reference);
    const Job expected = runJob(folder, TWSX_NATIVE, onePage);
    QCOMPARE(expected.pages.size(), 1);
    folder.setBackend(reference + variant);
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

    SaneFolder folder;
    folder.setFaultBackend(feeder);
    const Job job = runJob(folder, TWSX_NATIVE, {}, kFaultScanner);
    QVERIFY2(folder.journal().contains(journalled), qPrintable(folder.journal().join(QLatin1Char('\n'))));
    // Whole pages only: the one being read when the device failed is dropped.
    QCOMPARE(job.pages.size(), pages);
    for (int i = 0; i < pages; ++i) {
        QImage expected(40, 30, QImage::Format_Grayscale8);
        expected.fill(uint((i + 1) * 10));
        QVERIFY(samePixels(job.pages[i], expected));
    }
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

    folder.setFaultBackend("pages 3\n");
    QCOMPARE(runJob(folder, TWSX_NATIVE, {}, kFaultScanner).pages.size(), 3);
}

void TstSaneSource::unloadDuringAJobStopsTheReader()
{
    SaneFolder folder("read-delay true\nread-delay-duration 20000\nread-limit true\nread-limit-size 200\n");
    const int threadsBefore = threadCount();
    {
        Session session(folder.libraryPath());
        QCOMPARE(session.openManager(), TWRC_SUCCESS);
        QCOMPARE(session.openSource(kScanner), TWRC_SUCCESS);
        QCOMPARE(session.enable(), TWRC_SUCCESS);
        QCOMPARE(session.nextEvent(nullptr, 30000), MSG_XFERREADY);
        QByteArray dib;
        QCOMPARE(session.native(&dib), TWRC_XFERDONE);
        // The next page is being read: unloaded without a word to the source.
        session.unload();
        QVERIFY(!dlopen(QFile::encodeName(folder.libraryPath()).constData(), RTLD_NOW | RTLD_NOLOAD));
    }
    QCOMPARE(threadCount(), threadsBefore);
    QVERIFY(folder.journal().contains(QStringLiteral("cancel")));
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
    const QStringList journal = folder.journal();
    QCOMPARE(journal.mid(journal.size() - 5),
             QStringList({"transfer native page 1", "cancel", "reset", "disable", "close"}));
}

void TstSaneSource::silentDeviceEndsTheJobWithinTheTimeOut()
{
    SaneFolder folder;
    // The second page goes silent halfway; the device answers again after 3 s.
    folder.setFaultBackend("pages 4\nsilent 2 3000\n");
    QElapsedTimer clock;
    clock.start();
    const Job job = runJob(
        folder, TWSX_NATIVE,
        [](Session &session) { QCOMPARE(session.setCap(CAP_DEVICETIMEOUT, TWTY_UINT32, 400), TWRC_SUCCESS); },
        kFaultScanner);
    // Failed, disabled, closed and unloaded long before the device answered.
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(job.firstEvent, MSG_XFERREADY);
    QCOMPARE(job.pages.size(), 1);
    QCOMPARE(job.failure, TWRC_FAILURE);
    QCOMPARE(job.condition, TWCC_CHECKDEVICEONLINE);
    QVERIFY2(folder.journal().contains(QStringLiteral("fault 23 no answer within 400 ms")),
             qPrintable(folder.journal().join(QLatin1Char('\n'))));

    // Back from its silence, the reader left behind lets go of the device:
    // the next job on it scans the pages still in the feeder.
    QTest::qWait(int(qMax<qint64>(0, 3500 - clock.elapsed())));
    const Job next = runJob(folder, TWSX_NATIVE, {}, kFaultScanner);
    QVERIFY2(next.pages.size() == 2, qPrintable(folder.journal().join(QLatin1Char('\n'))));
    QCOMPARE(next.lastEvent, MSG_CLOSEDSREQ);
}

QTEST_MAIN(TstSaneSource)
#include "tst_sanesource.moc"
