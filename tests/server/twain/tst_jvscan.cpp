/*
 * Drives the scan job in this process against a folder feeder: each test saves grey pages into a
 * TwainProgramFolder, starts JVScan on a named source, waits for GlobalData::g_iScanState to reach
 * 2, then checks the recognition queue, the page counter, the source journal and the pages kept
 * aside. init empties the image folder and its kept-aside folder and resets the job onto that
 * folder before each test. cleanup releases CTwainHelper and clears the console link after each
 * test. Window messages reach CTwainHelper through the receiver installed once in initTestCase.
 */
#include "CTwainHelper.h"
#include "ConsoleLink.h"
#include "GlobalData.h"
#include "JVScan.h"
#include "RWZadeVudiConf.h"
#include "RuntimeDir.h"
#include "ScanJobReset.h"
#include "ScanState.h"
#include "ServerGlobalData.h"
#include "TwainFixture.h"
#include "UnstoredPages.h"
#include "WindowMessage.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"
#include "auto_lock.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// The scan job in-process: what reaches the recognition queue, the page
// counter and the scan state, and how the counts reach a console.
class TstJVScan : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void pagesReachTheQueueAsFiles_data();
    void pagesReachTheQueueAsFiles();
    void firstCheckAsksForTwoPagesPerSheet_data();
    void firstCheckAsksForTwoPagesPerSheet();
    void jobEndingOnAnOddPageDropsIt();
    void failedStoreDropsTheUnpairedFrontPage_data();
    void failedStoreDropsTheUnpairedFrontPage();
    void unknownScannerLeavesTheManagerOpen();
    void queueStaysFreeWhileTheConsoleHandlesTheCount();

private:
    // The list is copied while g_recognitionQueueLock is held, the same lock the taker threads of
    // the last test take.
    QStringList queue() const
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        return GlobalData::g_recognitionQueue;
    }
    void savePages(const TwainProgramFolder &folder, int count) const
    {
        // Pages are named 001.png, 002.png and so on, and page i holds greyPage(i); the checks
        // below expect queue position i to show greyPage(i + 1).
        for (int i = 1; i <= count; ++i)
            QVERIFY(greyPage(i).save(folder.pagePath(QStringLiteral("%1.png").arg(i, 3, 10, QLatin1Char('0')))));
    }
    QString imageFolder() const { return m_images.filePath(QStringLiteral("scan")); }
    // Every test treats state 2 as the job's end and waits up to ten seconds for it; Start itself
    // is seen to leave the state at 1.
    void waitForJobEnd() const { QTRY_COMPARE_WITH_TIMEOUT(GlobalData::g_iScanState.load(), 2, 10000); }

    WindowReceiver *m_window = nullptr;
    QTemporaryDir m_images;
};

void TstJVScan::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void TstJVScan::initTestCase()
{
    // The receiver is made once for the whole run and handed to JVScan::CreateInstance; its
    // dispatch forwards each WindowMessage event to CTwainHelper and reports every event as
    // handled, whatever its type.
    m_window = new WindowReceiver(this);
    m_window->setDispatch([](const QByteArray &type, void *message, long *) {
        if (type == WindowMessage::eventType())
            CTwainHelper::ProcessMessage(static_cast<WindowMessage *>(message));
        return true;
    });
    JVScan::CreateInstance(m_window);
}

void TstJVScan::init()
{
    // Inside the temporary folder, as the folder kept aside beside it; each
    // test with pages of its own.
    QDir(imageFolder()).removeRecursively();
    QDir(UnstoredPages::keptFolder(imageFolder())).removeRecursively();
    QVERIFY(QDir().mkpath(imageFolder()));
    resetScanJob(imageFolder());
}

void TstJVScan::cleanup()
{
    // Releasing here undoes the bound helper that unknownScannerLeavesTheManagerOpen leaves
    // behind. The link is cleared because queueStaysFreeWhileTheConsoleHandlesTheCount points it
    // at a ConsoleLink local to that test.
    CTwainHelper::Release();
    JVScan::Instance()->SetConsoleLink(nullptr);
}

void TstJVScan::pagesReachTheQueueAsFiles_data()
{
    QTest::addColumn<bool>("png");
    QTest::newRow("png by native transfer") << true;
    QTest::newRow("bmp by file transfer") << false;
}

void TstJVScan::pagesReachTheQueueAsFiles()
{
    QFETCH(bool, png);
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    savePages(folder, 4);
    // isSupportPngImg picks the stored format: "true" gives PNG files and "false" gives BMP, as
    // the name pattern and image reader below expect.
    RWZadeVudiConf::instance()->setScanConfig(png ? R"({"data":{"isSupportPngImg":"true"}})"
                                                  : R"({"data":{"isSupportPngImg":"false"}})");
    QVERIFY(JVScan::Instance()->Start(QStringLiteral("Feeder")));
    QCOMPARE(GlobalData::g_iScanState.load(), 1);
    waitForJobEnd();

    const QStringList paths = queue();
    QCOMPARE(paths.size(), 4);
    QCOMPARE(GlobalData::g_iScanPageCount.load(), 4);
    // Each queued name is a lower-case GUID with the chosen extension, and the file sits directly
    // in imageFolder().
    const QRegularExpression name(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.%1$")
                                      .arg(png ? "png" : "bmp"));
    for (int i = 0; i < paths.size(); ++i) {
        QCOMPARE(QFileInfo(paths[i]).absolutePath(), imageFolder());
        QVERIFY2(name.match(QFileInfo(paths[i]).fileName()).hasMatch(), qPrintable(paths[i]));
        QVERIFY(samePixels(QImage(paths[i], png ? "PNG" : "BMP"), greyPage(i + 1)));
    }
    QVERIFY(!CTwainHelper::isBound());
    // The last two journal entries show the source disabled and then closed after the job.
    QCOMPARE(folder.journal().mid(folder.journal().size() - 2), QStringList({"disable", "close"}));
}

void TstJVScan::firstCheckAsksForTwoPagesPerSheet_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("pages");
    QTest::newRow("one sheet") << 1 << 2;
    QTest::newRow("no sheet count") << 0 << 2;
    QTest::newRow("two sheets") << 2 << 4;
}

void TstJVScan::firstCheckAsksForTwoPagesPerSheet()
{
    QFETCH(int, sheets);
    QFETCH(int, pages);
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    savePages(folder, 7);
    // With g_iFirstCheck at 0, the job asks for two pages per sheet, so the data rows expect
    // sheets 1 to give 2 pages, sheets 2 to give 4, and sheets 0 to still give 2.
    GlobalData::g_iFirstCheck = 0;
    GlobalData::g_iSheetCount = sheets;
    QVERIFY(JVScan::Instance()->Start(QStringLiteral("Feeder")));
    waitForJobEnd();
    QVERIFY(folder.journal().contains(QStringLiteral("set 0x0001 1 %1").arg(pages)));
    QCOMPARE(queue().size(), pages);

    // The next job goes on with the following pages.
    GlobalData::g_iFirstCheck = 1;
    // The state goes back to 0 by hand between jobs. The second job takes the pages left over:
    // after 2 pages, pages 3 to 7 remain, page 7 is dropped, and 2 + 4 = 6 are queued; after 4
    // pages, 5 and 6 are queued for the same total of 6.
    GlobalData::g_iScanState = 0;
    QVERIFY(JVScan::Instance()->Start(QStringLiteral("Feeder")));
    waitForJobEnd();
    const QStringList paths = queue();
    QCOMPARE(paths.size(), 6); // the seventh page has no back and is dropped
    // paths[pages] is the first page of the second job. With pages 2, it is the third path and
    // shows greyPage(3).
    QVERIFY(samePixels(QImage(paths[pages]), greyPage(pages + 1)));
}

void TstJVScan::jobEndingOnAnOddPageDropsIt()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    savePages(folder, 3);
    QVERIFY(JVScan::Instance()->Start(QStringLiteral("Feeder")));
    waitForJobEnd();
    // Three pages make one whole sheet plus a lone front. Pages 1 and 2 are queued and counted,
    // page 3 is listed as untold in the kept-aside folder, and only two files remain in the image
    // folder.
    QCOMPARE(queue().size(), 2);
    QCOMPARE(GlobalData::g_iScanPageCount.load(), 2);
    QVERIFY(samePixels(QImage(queue().last()), greyPage(2)));
    // Kept aside, and still to be told: no console heard of it.
    const UnstoredPages unstored(imageFolder());
    QCOMPARE(unstored.untold().size(), 1);
    QVERIFY(samePixels(QImage(QDir(unstored.folder()).filePath(unstored.untold().first())), greyPage(3)));
    QCOMPARE(QDir(imageFolder()).entryList(QDir::Files).size(), 2);
}

void TstJVScan::failedStoreDropsTheUnpairedFrontPage_data()
{
    QTest::addColumn<int>("failAt");
    QTest::addColumn<int>("queued");
    QTest::newRow("back page fails") << 4 << 2;
    QTest::newRow("front page fails") << 3 << 2;
    QTest::newRow("first page fails") << 1 << 0;
}

void TstJVScan::failedStoreDropsTheUnpairedFrontPage()
{
    QFETCH(int, failAt);
    QFETCH(int, queued);
    // FailAtPage fails the feeder at that page, and only whole sheets before it stay queued.
    // Failing at 4 also drops front page 3, leaving 2; failing at 3 leaves 2; failing at 1 leaves
    // 0.
    TwainProgramFolder folder(QStringLiteral("[Feeder]\nFolder=pages\nFailAtPage=%1\n").arg(failAt).toUtf8());
    savePages(folder, 6);
    QVERIFY(JVScan::Instance()->Start(QStringLiteral("Feeder")));
    waitForJobEnd();
    QCOMPARE(queue().size(), queued);
    QCOMPARE(GlobalData::g_iScanPageCount.load(), queued);
    // Even after a failed transfer, the helper ends unbound.
    QVERIFY(!CTwainHelper::isBound());
}

void TstJVScan::unknownScannerLeavesTheManagerOpen()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    savePages(folder, 2);
    // An unknown source makes Start return false, yet the state already reads 1 and the helper
    // stays bound.
    QVERIFY(!JVScan::Instance()->Start(QStringLiteral("No Such Scanner")));
    QCOMPARE(GlobalData::g_iScanState.load(), 1);
    QVERIFY(CTwainHelper::isBound());
    // The next start initialises again (ignoring the result) and goes on.
    QVERIFY(JVScan::Instance()->Start(QStringLiteral("Feeder")));
    waitForJobEnd();
    QCOMPARE(queue().size(), 2);
}

void TstJVScan::queueStaysFreeWhileTheConsoleHandlesTheCount()
{
    TwainProgramFolder folder("[Feeder]\nFolder=pages\n");
    savePages(folder, 4);

    // While the console still handles a count, another thread (as the
    // recognition thread does) takes the queue lock and reads the queue.
    struct Count
    {
        QString text;
        int queued;
    };
    QList<Count> counts;
    std::vector<std::thread> takers;
    // Every taker is joined when the test function returns, including on an early QVERIFY return,
    // so no std::thread is destroyed while still joinable.
    const auto joinTakers = qScopeGuard([&takers] {
        for (std::thread &taker : takers)
            taker.join();
    });
    WindowReceiver console;
    console.setDispatch([&](const QByteArray &type, void *message, long *) {
        const WindowMessage *msg = WindowMessage::from(type, message);
        if (!msg || msg->number != WindowProtocol::ToConsole::ScanCount)
            return msg != nullptr;
        // The value -1 marks a size not read yet. The shared_ptr keeps the atomic alive for the
        // thread after this handler returns, because the thread is joined only by joinTakers.
        const auto queued = std::make_shared<std::atomic<int>>(-1);
        takers.emplace_back([queued] {
            auto_lock lock(GlobalData::g_recognitionQueueLock);
            *queued = GlobalData::g_recognitionQueue.size();
        });
        // Holding the lock across the send, the scan job would keep the
        // taker waiting until this wait gives up.
        QElapsedTimer waited;
        waited.start();
        while (*queued < 0 && waited.elapsed() < 5000)
            QThread::msleep(1);
        // A wait that gives up records -1, which fails the queued comparisons below.
        counts.append({QString::fromUtf8(msg->data), *queued});
        return true;
    });
    QVERIFY(console.listen(WindowProtocol::consoleTitle()));
    const ConsoleLink link;
    // The job sends its counts through this link; cleanup clears the pointer before the local goes
    // away.
    JVScan::Instance()->SetConsoleLink(&link);

    QVERIFY(JVScan::Instance()->Start(QStringLiteral("Feeder")));
    waitForJobEnd();
    // Four pages give two counts. At "1", the queue already holds sheet 1's two paths; at "2", it
    // holds all four.
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts.at(0).text, QStringLiteral("1"));
    QCOMPARE(counts.at(0).queued, 2);
    QCOMPARE(counts.at(1).text, QStringLiteral("2"));
    QCOMPARE(counts.at(1).queued, 4);
}

QTEST_MAIN(TstJVScan)
#include "tst_jvscan.moc"
