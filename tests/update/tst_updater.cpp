/*
 * Qt Test suite that drives Updater and PopUpWindow against a local PackageServer inside a fresh
 * temporary tree with program/, work/ and outside/ folders. init and cleanup run around every
 * test: they swap the global exit and installer hand-over handlers for recorders, move the current
 * directory into work/ and lower the downloader's idle timeout, then undo all of it. ModalAnswerer
 * answers the dialogs and records what each one showed. The tests then check widget names, label
 * texts, exit codes, hand-overs and the files left on disk.
 */
#include "ModalAnswerer.h"
#include "InstallerHandOver.h"
#include "PackageDownloader.h"
#include "PackageServer.h"
#include "PopUpWindow.h"
#include "ProcessExit.h"
#include "TestFiles.h"
#include "TestPackages.h"
#include "Updater.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using TestPackages::Entry;
// Registers the entry list with the meta-type system so a data-driven column can carry it through
// QFETCH.
Q_DECLARE_METATYPE(QList<Entry>)

namespace {

// True only when stat succeeds and the set-user-id or set-group-id bit is on, so a missing file
// counts as not set-id.
bool isSetId(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & (S_ISUID | S_ISGID));
}

// Text the failure mode of PopUpWindow must show in label_notes; several tests compare against it.
const QString kFailureText = QStringLiteral("下载失败，请重新打开客户端!");

// Smallest package that should install: a client folder with one .msi beside a readme, which
// update() looks for next to the handed-over installer.
const QList<Entry> kInstallerPackage = {
    {QStringLiteral("client/readme.txt"), "read me"},
    {QStringLiteral("client/setup.msi"), "installer bytes"},
};

}

// Each private slot is a test run by QTEST_MAIN, with init called before it and cleanup after it.
class TestUpdater : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void popUpWindowModes();
    void popUpWindowDrag();
    void progress();
    void update_data();
    void update();
    void failureBoxClosedOtherwise();
    void freeDiskSpace();
    void noImageFolder();
    void screenshots();

private:
    // Where the updater runs: program/ holds database and images, work/ is the
    // working directory with config.ini, outside/ must never be touched.
    void writeConfig(const QString &url, const QString &md5);

    // Owned here: created in init and deleted in cleanup, which removes the whole tree.
    QTemporaryDir *m_root = nullptr;
    QString m_program;
    QString m_work;
    // Directory to return to in cleanup, because init moves into the working folder.
    QString m_oldCurrent;
    // Exit codes the updater requested; the recorder collects them instead of ending the test
    // process.
    QList<int> m_exits;
    // Installer paths the updater handed over; no installer is launched.
    QStringList m_handedOver;
};

void TestUpdater::init()
{
    // A new temporary directory for each test, so every test starts with empty folders.
    m_root = new QTemporaryDir;
    QDir root(m_root->path());
    QVERIFY(root.mkpath("program") && root.mkpath("work") && root.mkpath("outside"));
    m_program = root.filePath("program");
    m_work = root.filePath("work");
    m_oldCurrent = QDir::currentPath();
    // config.ini and velmo.zip are read and checked in the working folder, so it must be current
    // before any Updater is built.
    QVERIFY(QDir::setCurrent(m_work));
    m_exits.clear();
    m_handedOver.clear();
    // update() waits on this list and expects exactly one code, 0.
    ProcessExit::setHandler([this](int code) { m_exits << code; });
    // Returning true reports a successful hand-over.
    InstallerHandOver::setHandler([this](const QString &path) {
        m_handedOver << path;
        return true;
    });
    // A 500 ms idle timeout makes the stalled rows fail well inside the 10-second wait in
    // update().
    PackageDownloader::setIdleTimeout(500);
}

void TestUpdater::cleanup()
{
    // Empty handlers, so no lambda capturing this fixture stays installed after the test.
    ProcessExit::setHandler({});
    InstallerHandOver::setHandler({});
    PackageDownloader::setIdleTimeout(30000);
    // Leaves the working folder before the temporary tree containing it is deleted.
    QDir::setCurrent(m_oldCurrent);
    delete m_root;
    m_root = nullptr;
}

void TestUpdater::writeConfig(const QString &url, const QString &md5)
{
    // The scoped QSettings writes config.ini when it is destroyed at the end of this function.
    // Only the URL and MD5 vary between tests.
    QSettings settings(QDir(m_work).filePath("config.ini"), QSettings::IniFormat);
    settings.setValue("isShowScanDrive", "false");
    settings.setValue("versionUrl", url);
    settings.setValue("versionMD5", md5);
}

void TestUpdater::popUpWindowModes()
{
    PopUpWindow box;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Expects a 509×220 box centred on the primary screen; on a 1920×1080 screen that is (705,
    // 430).
    QCOMPARE(box.pos(), QPoint((screen.width() - 509) / 2, (screen.height() - 220) / 2));
    QVERIFY(box.windowFlags() & Qt::FramelessWindowHint);

    // Deleted before the last exec so that only the escape answerer handles that dialog.
    auto *watcher = new ModalAnswerer(ModalAnswerer::PressButton, this);
    watcher->watchModeless("PopUpWindow");
    box.setMode(true);
    box.show();
    // QTRY because the modeless look is recorded only after the event loop has processed the show.
    QTRY_VERIFY(!watcher->modelessLooks.isEmpty());
    const ModalAnswerer::Look deleting = watcher->modelessLooks.last();
    // Deleting mode has no OK button, and its directory and file-name labels start empty.
    QCOMPARE(deleting.visible, QStringList({"label", "label_Dir", "label_notes", "label_notes_2", "lable_top"}));
    QCOMPARE(deleting.text["label"], QString("准备删除："));
    QCOMPARE(deleting.text["label_notes"], QString("为腾出更多磁盘空间，正在删除无关图片，请稍等..."));
    QCOMPARE(deleting.text["label_notes_2"], QString());
    QCOMPARE(deleting.text["label_Dir"], QString());

    // The action text goes to label, the directory to label_Dir and the file name to
    // label_notes_2.
    box.setActionText("正在删除");
    box.setDirText("/opt/sheets/ScanImage/1001");
    box.setNameText("page.png");
    QCOMPARE(box.findChild<QLabel *>("label")->text(), QString("正在删除"));
    QCOMPARE(box.findChild<QLabel *>("label_Dir")->text(), QString("/opt/sheets/ScanImage/1001"));
    QCOMPARE(box.findChild<QLabel *>("label_notes_2")->text(), QString("page.png"));
    box.close();

    // Whatever the deleting mode showed, the failure mode shows only its own lines.
    box.setMode(false);
    // The failure mode runs modally; pressing its button accepts the dialog.
    QCOMPARE(box.exec(), int(QDialog::Accepted));
    QCOMPARE(watcher->looks.size(), 1);
    const ModalAnswerer::Look failure = watcher->looks.first();
    QCOMPARE(failure.visible, QStringList({"Btn_OK", "label_notes", "lable_top"}));
    QCOMPARE(failure.text["lable_top"], QString("提示"));
    QCOMPARE(failure.text["label_notes"], kFailureText);
    QCOMPARE(failure.text["Btn_OK"], QString("确定"));

    delete watcher;
    ModalAnswerer escape(ModalAnswerer::PressEscape);
    // Escape rejects the same dialog.
    QCOMPARE(box.exec(), int(QDialog::Rejected));
}

void TestUpdater::popUpWindowDrag()
{
    PopUpWindow box;
    box.setMode(false);
    box.move(100, 100);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // A drag keeps the grip point under the cursor: cursor (400, 300) minus grip (20, 10) puts the
    // box at (380, 290).
    const QPoint grip(20, 10);
    QMouseEvent press(QEvent::MouseButtonPress, grip, box.mapToGlobal(grip), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&box, &press);
    const QPoint cursor(400, 300);
    QMouseEvent move(QEvent::MouseMove, box.mapFromGlobal(cursor), cursor, Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&box, &move);
    QCOMPARE(box.pos(), cursor - grip);
    // Without a button held the box stays.
    QMouseEvent hover(QEvent::MouseMove, QPoint(1, 1), QPoint(700, 500), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    // Same check after a move with no button held: the position stays at (380, 290).
    QApplication::sendEvent(&box, &hover);
    QCOMPARE(box.pos(), cursor - grip);
}

void TestUpdater::progress()
{
    PackageServer server;
    server.setPackage(QByteArray(1000, 'x'));
    // A long timeout keeps the stalled download alive while progress is reported by hand.
    PackageDownloader::setIdleTimeout(60000);
    writeConfig(server.url("/stall"), "d41d8cd98f00b204e9800998ecf8427e");
    Updater updater(m_program);
    auto *bar = updater.findChild<QProgressBar *>("ProgressBar");
    auto report = [&](qint64 received, qint64 total) {
        // Calls the slot by name, so onDownloadProgress must stay invokable through the
        // meta-object.
        QVERIFY(QMetaObject::invokeMethod(&updater, "onDownloadProgress", Q_ARG(qint64, received),
                                          Q_ARG(qint64, total)));
    };
    // The percentage truncates: 50/200 gives 25 and 199/200 gives 99. A total of 0 is treated as
    // 1, so 5/0 gives 500, which is outside 0..100 and leaves the bar at 100.
    const struct
    {
        qint64 received, total;
        int value;
    } steps[] = {
        {50, 200, 25},
        {10, -1, 25},     // total unknown: the bar stays
        {199, 200, 99},
        {0, 0, 0},        // no total: taken as 1
        {200, 200, 100},
        {5, 0, 100},      // 500 is out of range: the bar stays
    };
    for (const auto &step : steps) {
        report(step.received, step.total);
        QCOMPARE(bar->value(), step.value);
        // Both the format string and the rendered text must carry the same percentage.
        QCOMPARE(bar->format(), QStringLiteral("当前进度为：%1%").arg(step.value));
        QCOMPARE(bar->text(), QStringLiteral("当前进度为：%1%").arg(step.value));
    }
}

void TestUpdater::update_data()
{
    // Each row names a path on PackageServer, the zip entries, the MD5 setting, an optional size
    // cap and the expected outcome.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<QString>("md5");       // "match", "MATCH" (upper case) or a literal value
    QTest::addColumn<qint64>("cap");        // the configured package cap; 0: none configured
    QTest::addColumn<bool>("downloaded");   // the package is saved as velmo.zip
    QTest::addColumn<bool>("installed");

    const QList<Entry> good = kInstallerPackage;
    const qint64 noCap = 0;
    QTest::newRow("installer") << "/velmo.zip" << good << "match" << noCap << true << true;
    QTest::newRow("upper-case MD5") << "/velmo.zip" << good << "MATCH" << noCap << true << true;
    QTest::newRow("within the cap") << "/velmo.zip" << good << "match" << qint64(100000) << true << true;
    // A wrong checksum still leaves the package saved but blocks the install.
    QTest::newRow("MD5 mismatch") << "/velmo.zip" << good << "0123456789abcdef0123456789abcdef" << noCap << true
                                  << false;
    QTest::newRow("empty MD5") << "/velmo.zip" << good << "" << noCap << true << false;
    // 404, redirect, stall and truncated body all fail before velmo.zip is written.
    QTest::newRow("404") << "/missing" << good << "match" << noCap << false << false;
    QTest::newRow("redirect") << "/redirect" << good << "match" << noCap << false << false;
    QTest::newRow("stalled") << "/stall" << good << "match" << noCap << false << false;
    QTest::newRow("cut short") << "/short" << good << "match" << noCap << false << false;
    // A 100-byte cap is smaller than the zip, so the download is refused even when its length is
    // announced.
    QTest::newRow("above the cap") << "/velmo.zip" << good << "match" << qint64(100) << false << false;
    // Without a Content-Length, the cap must be enforced while the bytes arrive.
    QTest::newRow("above the cap, without a length") << "/chunked" << good << "match" << qint64(100) << false
                                                     << false;
    // An empty path writes an empty versionUrl.
    QTest::newRow("no address") << "" << good << "match" << noCap << false << false;
    // Entries that climb out of the unpack folder must be refused. Later, no path under the root
    // may contain "evil".
    QTest::newRow("../evil.txt") << "/velmo.zip" << (good + QList<Entry>{{"../evil.txt", "evil"}}) << "match"
                                 << noCap << true << false;
    // @ROOT@ becomes the temporary root in update(), which makes this entry an absolute path.
    QTest::newRow("absolute entry") << "/velmo.zip" << (good + QList<Entry>{{"@ROOT@/evil.txt", "evil"}})
                                    << "match" << noCap << true << false;
    // The third field marks a link to outside/; writing setup.msi through it must be refused, and
    // outside/ must stay empty.
    QTest::newRow("link entry") << "/velmo.zip"
                                << (QList<Entry>{{"client/", {}}, {"client/out", "@ROOT@/outside", true},
                                                 {"client/out/setup.msi", "evil"}})
                                << "match" << noCap << true << false;
    // 4 MiB of one byte compresses small, so the refusal must come from the unpacked size.
    QTest::newRow("zip bomb") << "/velmo.zip" << (good + QList<Entry>{{"client/data.bin", QByteArray(4 << 20, 'z')}})
                              << "match" << noCap << true << false;
    // Installs anyway, but the mode bits asked for (0777, 04777, 0666) must not survive; the
    // checks near the end of update() confirm this.
    QTest::newRow("set-id and world-writable entries")
        << "/velmo.zip"
        << QList<Entry>{{"client/", {}, false, 0777}, {"client/setup.msi", "i", false, 04777},
                        {"client/readme.txt", "r", false, 0666}}
        << "match" << noCap << true << true;
    QTest::newRow("no .msi") << "/velmo.zip" << QList<Entry>{{"client/readme.txt", "read me"}} << "match" << noCap
                             << true << false;
    // A folder named .msi and a file that only contains ".msi" in its name do not count as an
    // installer.
    QTest::newRow(".msi not a regular file")
        << "/velmo.zip"
        << QList<Entry>{{"folder.msi/", {}}, {"folder.msi/readme.txt", "r"}, {"setup.msi.txt", "t"}} << "match"
        << noCap << true << false;
}

void TestUpdater::update()
{
    QFETCH(QString, path);
    QFETCH(QList<Entry>, entries);
    QFETCH(QString, md5);
    QFETCH(qint64, cap);
    QFETCH(bool, downloaded);
    QFETCH(bool, installed);
    // Replaces the placeholder in both names and link targets, so the zip holds real absolute
    // paths.
    for (Entry &entry : entries) {
        entry.name.replace("@ROOT@", m_root->path());
        entry.data.replace("@ROOT@", m_root->path().toUtf8());
    }
    const QByteArray package = TestPackages::zipBytes(entries);
    // An empty result means the zip could not be built.
    QVERIFY(!package.isEmpty());
    PackageServer server;
    server.setPackage(package);
    // "match" uses the real checksum. "MATCH" upper-cases it to require a case-insensitive
    // comparison.
    if (md5 == "match")
        md5 = TestPackages::md5Hex(package);
    else if (md5 == "MATCH")
        md5 = TestPackages::md5Hex(package).toUpper();
    writeConfig(path.isEmpty() ? QString() : server.url(path), md5);
    // maxPackageSize is written only for a positive cap, so the noCap rows run with the key
    // absent.
    if (cap > 0)
        QSettings(QDir(m_work).filePath("config.ini"), QSettings::IniFormat).setValue("maxPackageSize", cap);

    // Pressing the button on the failure box should still lead to a clean exit 0, as a successful
    // install does.
    ModalAnswerer watcher(ModalAnswerer::PressButton);
    Updater updater(m_program);
    updater.show();
    QTRY_VERIFY_WITH_TIMEOUT(!m_exits.isEmpty(), 10000);
    QCOMPARE(m_exits, QList<int>{0});

    // Walks the whole temporary root, including outside/ and program/.
    const QStringList tree = TestPackages::listTree(m_root->path());
    for (const QString &entry : tree)
        QVERIFY2(!entry.contains("evil"), qPrintable(entry));
    QVERIFY(QDir(m_root->filePath("outside")).isEmpty());
    QCOMPARE(QFileInfo::exists(QDir(m_work).filePath("velmo.zip")), downloaded);
    if (downloaded)
        QCOMPARE(TestFiles::read(QDir(m_work).filePath("velmo.zip")), package);
    if (installed) {
        QVERIFY(watcher.looks.isEmpty());
        QCOMPARE(m_handedOver.size(), 1);
        // The installer must be unpacked under work/ in a velmo-<word characters> folder that
        // keeps the client/ path.
        const QString unpacked = QDir(m_work).relativeFilePath(m_handedOver.first());
        QVERIFY2(QRegularExpression("^velmo-\\w+/client/setup\\.msi$").match(unpacked).hasMatch(),
                 qPrintable(unpacked));
        const QString folder = QDir(m_work).filePath(QFileInfo(unpacked).path());
        QVERIFY(QFileInfo(folder + "/readme.txt").isFile());
        // Checks the installer, its folder and the readme for group or other write bits and set-id
        // bits, even when the zip asked for them.
        for (const QString &file : {m_handedOver.first(), folder, folder + "/readme.txt"}) {
            const QFileInfo info(file);
            QVERIFY2(!(info.permissions() & (QFile::WriteGroup | QFile::WriteOther)), qPrintable(file));
            QVERIFY2(!isSetId(file), qPrintable(file));
        }
        QCOMPARE(updater.findChild<QProgressBar *>("ProgressBar")->text(), QString("当前进度为：100%"));
    } else {
        QCOMPARE(watcher.looks.size(), 1);
        QCOMPARE(watcher.looks.first().text["label_notes"], kFailureText);
        QCOMPARE(watcher.looks.first().visible, QStringList({"Btn_OK", "label_notes", "lable_top"}));
        QVERIFY(m_handedOver.isEmpty());
        // Nothing unpacked is left: only the settings and, when it came, the package.
        QStringList work = QDir(m_work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        work.removeAll("velmo.zip");
        QCOMPARE(work, QStringList{"config.ini"});
    }
}

void TestUpdater::failureBoxClosedOtherwise()
{
    PackageServer server;
    writeConfig(server.url("/missing"), "d41d8cd98f00b204e9800998ecf8427e");
    ModalAnswerer watcher(ModalAnswerer::PressEscape);
    Updater updater(m_program);
    updater.show();
    QTRY_COMPARE_WITH_TIMEOUT(watcher.looks.size(), 1, 10000);
    // Waits a little longer so that any late exit, hand-over or second box would be caught.
    QTest::qWait(200);
    QVERIFY(m_exits.isEmpty());
    QVERIFY(m_handedOver.isEmpty());
    QCOMPARE(watcher.looks.size(), 1);
}

void TestUpdater::freeDiskSpace()
{
    const QDir program(m_program);
    // Database files and a settings file in the program folder.
    for (const char *name : {"JVData.db", "JVData.db-wal", "JVData.db-shm", "conf.json"})
        QVERIFY(TestFiles::write(program.filePath(name), "x"));
    for (const char *name : {"ScanImage/1001/2001/a.png", "ScanImage/1001/2001/b.png", "ScanImage/1001/c.png",
                             "ScanImage/1002/d.png"})
        QVERIFY(TestFiles::write(program.filePath(name), "img"));
    // Only the program folder is cleaned, not the working directory.
    QVERIFY(TestFiles::write(QDir(m_work).filePath("JVData.db"), "x"));
    PackageServer server;
    server.setPackage(QByteArray(1000, 'x'));
    writeConfig(server.url("/stall"), "d41d8cd98f00b204e9800998ecf8427e");

    ModalAnswerer watcher(ModalAnswerer::PressButton);
    watcher.watchModeless("PopUpWindow");
    // The clean-up runs during construction; show is never called before the checks below.
    Updater updater(m_program);

    // The database files are gone, while conf.json and ScanImage are still listed.
    QCOMPARE(TestPackages::listTree(m_program), QStringList({"ScanImage", "conf.json"}));
    QVERIFY(QFileInfo::exists(QDir(m_work).filePath("JVData.db")));
    QVERIFY(!watcher.modelessLooks.isEmpty());
    bool sawDeleting = false;
    // Every recorded look is the deleting mode, and at least one shows a .png name while deleting.
    for (const ModalAnswerer::Look &look : qAsConst(watcher.modelessLooks)) {
        QVERIFY(!look.visible.contains("Btn_OK"));
        QCOMPARE(look.text["label_notes"], QString("为腾出更多磁盘空间，正在删除无关图片，请稍等..."));
        if (look.text["label"] == "正在删除" && look.text["label_notes_2"].endsWith(".png"))
            sawDeleting = true;
    }
    QVERIFY(sawDeleting);
    // The box is gone before the download starts.
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<PopUpWindow *>(w) || !w->isVisible());
}

void TestUpdater::noImageFolder()
{
    QVERIFY(TestFiles::write(QDir(m_program).filePath("JVData.db"), "x"));
    PackageServer server;
    server.setPackage(QByteArray(1000, 'x'));
    writeConfig(server.url("/stall"), "d41d8cd98f00b204e9800998ecf8427e");
    ModalAnswerer watcher(ModalAnswerer::PressButton);
    watcher.watchModeless("PopUpWindow");
    {
        Updater updater(m_program);
        // Without ScanImage, the database file is still removed.
        QCOMPARE(TestPackages::listTree(m_program), QStringList());
    }
    // An empty image folder shows no box either.
    QVERIFY(QDir(m_program).mkdir("ScanImage"));
    Updater updater(m_program);
    QCOMPARE(TestPackages::listTree(m_program), QStringList{"ScanImage"});
    QVERIFY(watcher.modelessLooks.isEmpty());
}

void TestUpdater::screenshots()
{
    // SHEET_SCREENSHOT_DIR must come from the build as a string macro.
    const QDir out(QStringLiteral(SHEET_SCREENSHOT_DIR));
    QVERIFY(out.mkpath("."));

    PackageServer server;
    server.setPackage(QByteArray(1000, 'x'));
    PackageDownloader::setIdleTimeout(60000);
    writeConfig(server.url("/stall"), "d41d8cd98f00b204e9800998ecf8427e");
    Updater updater(m_program);
    updater.show();
    QVERIFY(QTest::qWaitForWindowExposed(&updater));
    // Sets the bar to 25% (50 of 200) before the window is grabbed.
    QVERIFY(QMetaObject::invokeMethod(&updater, "onDownloadProgress", Q_ARG(qint64, 50), Q_ARG(qint64, 200)));
    QVERIFY(updater.grab().save(out.filePath("updater.png")));

    PopUpWindow box;
    box.setMode(true);
    box.setActionText("正在删除");
    box.setDirText("/opt/sheets/ScanImage/1001/2001/3001");
    box.setNameText("6f1c2e9a-4b7d-4e0a-9c3b-2d5e8f7a1b0c.png");
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.grab().save(out.filePath("popup-deleting.png")));
    // Grabbed again after only the mode changes, so the second image shows the failure layout in
    // the same box.
    box.setMode(false);
    QVERIFY(box.grab().save(out.filePath("popup-failure.png")));
}

// QTEST_MAIN creates the application object that the widget tests need, then runs every slot.
QTEST_MAIN(TestUpdater)
#include "tst_updater.moc"
