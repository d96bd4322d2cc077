/*
 * Unit tests of the updater's parts, which rely on Linux interfaces. They cover UpdateConfig
 * parsing, DiskCleaner deletion, PackageArchive name checks and extraction, PackageInstaller
 * checksum, installer search and install, and PackageDownloader. The downloader is tested against
 * PackageServer, a raw TCP server and a closed port. Local helpers toggle the append-only
 * attribute, read the peak resident memory from /proc and read file modes. cleanup restores the
 * installer handler and the idle timeout after each test.
 */
#include "DiskCleaner.h"
#include "InstallerHandOver.h"
#include "PackageArchive.h"
#include "PackageDownloader.h"
#include "PackageInstaller.h"
#include "PackageServer.h"
#include "TestFiles.h"
#include "TestPackages.h"
#include "UpdateConfig.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using TestPackages::Entry;
// Registers QList<Entry> so it can be a column type of the data-driven tests.
Q_DECLARE_METATYPE(QList<Entry>)

namespace {

// Sets or clears the append-only flag: such a file can be opened for writing
// but not deleted, even by root.
bool setAppendOnly(const QString &path, bool on)
{
    // A read-only descriptor is enough for the attribute ioctls.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The current flags are read first and only the append bit is changed, so other attributes
    // stay as they were. A failure of either ioctl, for example without root or on an unsupported
    // file system, returns false.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (ok) {
        flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
        ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return ok;
}

// Answers every request on a loopback port with the same bytes, whatever they
// say, then closes the connection: for replies no well-behaved server sends.
class RawHttpServer : public QTcpServer
{
public:
    explicit RawHttpServer(const QByteArray &response)
        : m_response(response)
    {
        // Listens on any free localhost port, which serverPort() reports.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // Bytes are collected until the blank line that ends the headers. The reply is
                    // then written whatever the request said.
                    m_request += socket->readAll();
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    socket->write(m_response);
                    // Closing after the write marks the end of the body when there is no length,
                    // and ends a short body early when the declared length is larger.
                    socket->disconnectFromHost();
                });
                // Each socket is deleted once its connection closes.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

private:
    QByteArray m_response;
    QByteArray m_request;
};

// VmHWM is the peak resident set size, given in kB. For example, a line "VmHWM:   123456 kB" gives
// 123456 × 1024 = 126418944 bytes. The result is -1 when the file or the line is missing.
qint64 peakResidentBytes()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// Sets the peak of the resident memory back to the current amount.
bool resetPeakResident()
{
    QFile refs("/proc/self/clear_refs");
    // True only if the one byte was written. Without write access the memory tests fail at their
    // first check.
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

int modeOf(const QString &path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // lstat reads a link's own mode, not its target's. Only the permission and special bits are
    // kept, so for example 0100644 becomes 0644.
    return int(st.st_mode & 07777);
}

// A folder entry and two files under it; setup.msi is the installer the tests expect to be found
// and handed over.
const QList<Entry> kGoodPackage = {
    {QStringLiteral("client/"), {}},
    {QStringLiteral("client/readme.txt"), "read me"},
    {QStringLiteral("client/setup.msi"), "installer bytes"},
};

}

class TestUpdateLogic : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();

    void readConfig_data();
    void readConfig();

    void deleteDatabase();
    void deleteTree_emptiesNestedTree();
    void deleteTree_nothingToDelete();
    void deleteTree_doesNotFollowLinks();
    void deleteTree_endsOnUndeletableEntry();

    void isSafeEntryName_data();
    void isSafeEntryName();
    void verifyMd5_data();
    void verifyMd5();
    void extract_data();
    void extract();
    void extract_safeModes();
    void findInstaller();
    void install();

    void download_data();
    void download();
    void download_largeBodyStreamed();
    void download_encodedBodyRefused();
    void download_endsAtTheDeadline();
};

// Runs after every test function, so a handler or idle timeout set by one test does not carry over
// into the next; 30000 ms is the value restored.
void TestUpdateLogic::cleanup()
{
    InstallerHandOver::setHandler({});
    PackageDownloader::setIdleTimeout(30000);
}

void TestUpdateLogic::readConfig_data()
{
    QTest::addColumn<QByteArray>("ini");   // null: no file
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("md5");
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("deadline");
    // Rows with no file or no keys expect empty strings and zeros, so a missing setting reads the
    // same as an absent file.
    QTest::newRow("no file") << QByteArray() << QString() << QString() << qint64(0) << 0;
    // QSettings maps the [General] section to top-level keys, so this row is read the same way as
    // the rows without a section.
    QTest::newRow("both keys") << QByteArray("[General]\nisShowScanDrive=false\nversionUrl=http://h/p/velmo.zip\n"
                                             "versionMD5=0123ABCdef\n")
                               << "http://h/p/velmo.zip" << "0123ABCdef" << qint64(0) << 0;
    QTest::newRow("no checksum") << QByteArray("versionUrl=http://h/velmo.zip\n") << "http://h/velmo.zip" << QString()
                                 << qint64(0) << 0;
    QTest::newRow("no keys") << QByteArray("isShowScanDrive=true\n") << QString() << QString() << qint64(0) << 0;
    // 5000000000 is larger than a 32-bit int, so the cap has to be read as a 64-bit value.
    QTest::newRow("package cap") << QByteArray("maxPackageSize=5000000000\n") << QString() << QString()
                                 << qint64(5000000000) << 0;
    // A negative cap, or one that is not a number, reads as 0.
    QTest::newRow("negative cap") << QByteArray("maxPackageSize=-3\n") << QString() << QString() << qint64(0) << 0;
    QTest::newRow("cap not a number") << QByteArray("maxPackageSize=lots\n") << QString() << QString() << qint64(0)
                                      << 0;
    QTest::newRow("deadline") << QByteArray("downloadDeadline=900\n") << QString() << QString() << qint64(0) << 900;
    // 604800 = 7 × 24 × 3600, one week, the largest deadline kept. One second more gives 0, and so
    // does 0 itself.
    QTest::newRow("deadline of a week") << QByteArray("downloadDeadline=604800\n") << QString() << QString()
                                        << qint64(0) << 604800;
    QTest::newRow("deadline beyond a week") << QByteArray("downloadDeadline=604801\n") << QString() << QString()
                                            << qint64(0) << 0;
    QTest::newRow("deadline zero") << QByteArray("downloadDeadline=0\n") << QString() << QString() << qint64(0) << 0;
}

void TestUpdateLogic::readConfig()
{
    QFETCH(QByteArray, ini);
    QTemporaryDir dir;
    const QString path = dir.filePath("config.ini");
    // A null ini writes no file at all, while an empty, non-null one would write an empty file.
    if (!ini.isNull())
        QVERIFY(TestFiles::write(path, ini));
    const UpdateConfig config = UpdateConfig::read(path);
    QTEST(config.versionUrl, "url");
    QTEST(config.versionMD5, "md5");
    QTEST(config.maxPackageSize, "cap");
    QTEST(config.downloadDeadlineSeconds, "deadline");
}

void TestUpdateLogic::deleteDatabase()
{
    QTemporaryDir dir;
    for (const char *name : {"JVData.db", "JVData.db-wal", "JVData.db-shm", "JVData.db.bak", "conf.json"})
        QVERIFY(TestFiles::write(dir.filePath(name), "x"));
    // Only the three exact database names are removed; a similar name such as the .bak file stays.
    DiskCleaner().deleteDatabase(dir.path());
    QCOMPARE(TestPackages::listTree(dir.path()), QStringList({"JVData.db.bak", "conf.json"}));
    // Nothing there: nothing to do.
    DiskCleaner().deleteDatabase(dir.filePath("absent"));
}

void TestUpdateLogic::deleteTree_emptiesNestedTree()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("ScanImage");
    // Includes a hidden file, files four folders deep, and an empty nested folder made below.
    const QStringList files = {"a.png", ".hidden", "e1/s1/p1.png", "e1/s1/p2.png", "e1/s2/deep/er/p3.png",
                               "e2/p4.png"};
    for (const QString &file : files)
        QVERIFY(TestFiles::write(root + "/" + file, "img"));
    QVERIFY(QDir(root).mkpath("empty/inner"));

    DiskCleaner cleaner;
    QSignalSpy started(&cleaner, &DiskCleaner::started);
    QSignalSpy finished(&cleaner, &DiskCleaner::finished);
    QSignalSpy names(&cleaner, &DiskCleaner::nameChanged);
    // Returns true with the root folder itself kept but emptied.
    QVERIFY(cleaner.deleteTree(root));

    QVERIFY(QFileInfo(root).isDir());
    QCOMPARE(TestPackages::listTree(root), QStringList());
    // One started/finished pair for the whole tree, not one per folder.
    QCOMPARE(started.count(), 1);
    QCOMPARE(finished.count(), 1);
    QStringList shown;
    for (const QList<QVariant> &args : qAsConst(names))
        shown << args.at(0).toString();
    // Each file's bare name, without its folders, must have been announced through nameChanged.
    for (const QString &file : files)
        QVERIFY2(shown.contains(QFileInfo(file).fileName()), qPrintable(file));
}

void TestUpdateLogic::deleteTree_nothingToDelete()
{
    QTemporaryDir dir;
    DiskCleaner cleaner;
    QSignalSpy started(&cleaner, &DiskCleaner::started);
    QSignalSpy finished(&cleaner, &DiskCleaner::finished);
    // A missing root gives false. An existing empty root gives true, and in neither case is
    // started or finished emitted.
    QVERIFY(!cleaner.deleteTree(dir.filePath("ScanImage")));
    QVERIFY(QDir(dir.path()).mkdir("ScanImage"));
    QVERIFY(cleaner.deleteTree(dir.filePath("ScanImage")));
    QVERIFY(QFileInfo(dir.filePath("ScanImage")).isDir());
    QCOMPARE(started.count(), 0);
    QCOMPARE(finished.count(), 0);
}

void TestUpdateLogic::deleteTree_doesNotFollowLinks()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("ScanImage");
    QVERIFY(TestFiles::write(dir.filePath("keep/precious.txt"), "keep"));
    QVERIFY(TestFiles::write(root + "/p.png", "img"));
    // One link to a folder and one link to a file, both pointing outside the tree.
    QVERIFY(QFile::link(dir.filePath("keep"), root + "/to-folder"));
    QVERIFY(QFile::link(dir.filePath("keep/precious.txt"), root + "/to-file"));

    // The links are removed as links, and the files they point to stay untouched.
    QVERIFY(DiskCleaner().deleteTree(root));
    QCOMPARE(TestPackages::listTree(root), QStringList());
    QCOMPARE(TestFiles::read(dir.filePath("keep/precious.txt")), QByteArray("keep"));
}

void TestUpdateLogic::deleteTree_endsOnUndeletableEntry()
{
    QTemporaryDir dir;
    const QString root = dir.filePath("ScanImage");
    const QString locked = root + "/e1/s1/locked.png";
    QVERIFY(TestFiles::write(locked, "img"));
    QVERIFY(TestFiles::write(root + "/e1/s1/free.png", "img"));
    QVERIFY(TestFiles::write(root + "/e2/other.png", "img"));
    if (!setAppendOnly(locked, true))
        QSKIP("the append-only flag needs root on a file system that supports it");
    // The destructor clears the flag even when a check below returns early, so QTemporaryDir can
    // remove the file.
    struct Unlock
    {
        QString path;
        ~Unlock() { setAppendOnly(path, false); }
    } unlock{locked};

    // The result is false. Everything else goes, including the sibling file and the other branch;
    // only the locked file and the folders holding it remain.
    QVERIFY(!DiskCleaner().deleteTree(root));
    QCOMPARE(TestPackages::listTree(root), QStringList({"e1", "e1/s1", "e1/s1/locked.png"}));
}

void TestUpdateLogic::isSafeEntryName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("safe");
    QTest::newRow("file") << "setup.msi" << true;
    QTest::newRow("nested") << "client/bin/setup.msi" << true;
    QTest::newRow("folder") << "client/" << true;
    // ".." inside a longer name is allowed; only a whole ".." path segment is refused.
    QTest::newRow("dots in a name") << "a/..b/c..msi" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("parent") << "../evil.txt" << false;
    QTest::newRow("parent inside") << "a/../../evil.txt" << false;
    // Backslashes count as separators too, so this row is refused just like its forward-slash
    // form.
    QTest::newRow("parent, backslash") << "a\\..\\..\\evil.txt" << false;
    QTest::newRow("absolute") << "/tmp/evil.txt" << false;
    QTest::newRow("absolute, backslash") << "\\evil.txt" << false;
    // Drive-letter names are refused on every platform, with or without a slash after the colon.
    QTest::newRow("drive") << "C:/evil.txt" << false;
    QTest::newRow("drive relative") << "c:evil.txt" << false;
}

void TestUpdateLogic::isSafeEntryName()
{
    QFETCH(QString, name);
    QTEST(PackageArchive::isSafeEntryName(name), "safe");
}

void TestUpdateLogic::verifyMd5_data()
{
    // The archive and its checksum are built once and shared by the rows.
    const QByteArray package = TestPackages::zipBytes(kGoodPackage);
    const QString md5 = TestPackages::md5Hex(package);
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("matches");
    QTest::newRow("lower case") << package << md5 << true;
    // Hexadecimal digits are compared without regard to case.
    QTest::newRow("upper case") << package << md5.toUpper() << true;
    QTest::newRow("other package") << QByteArray("other") << md5 << false;
    QTest::newRow("empty checksum") << package << QString() << false;
    // An empty file matches the checksum of empty data, but an empty expected checksum never
    // matches.
    QTest::newRow("empty package, its checksum") << QByteArray("") << TestPackages::md5Hex("") << true;
    // Same length as a real checksum, but not hexadecimal.
    QTest::newRow("not hexadecimal") << package << QString(md5).replace(0, 1, "g") << false;
    // Surrounding blanks are not trimmed.
    QTest::newRow("blank around") << package << (" " + md5) << false;
}

void TestUpdateLogic::verifyMd5()
{
    QFETCH(QByteArray, package);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("velmo.zip"), package));
    QTEST(PackageInstaller::verifyMd5(dir.filePath("velmo.zip"), expected), "matches");
    // A missing file gives false even with a checksum that would otherwise match.
    QVERIFY(!PackageInstaller::verifyMd5(dir.filePath("absent.zip"), TestPackages::md5Hex(package)));
}

void TestUpdateLogic::extract_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    // -1 leaves the written archive untouched.
    QTest::addColumn<qint64>("declared");        // >= 0: declared size of "setup.msi" in the archive
    QTest::addColumn<QStringList>("unpacked");   // relative to the target; empty: refused
    QTest::newRow("good") << kGoodPackage << qint64(-1)
                          << QStringList({"client", "client/readme.txt", "client/setup.msi"});
    QTest::newRow("parent") << QList<Entry>({{"setup.msi", "i"}, {"../evil.txt", "evil"}}) << qint64(-1)
                            << QStringList();
    QTest::newRow("parent inside") << QList<Entry>({{"setup.msi", "i"}, {"a/../../evil.txt", "evil"}})
                                   << qint64(-1) << QStringList();
    // @ROOT@ is replaced in extract() by the temporary root, so this name is an absolute path into
    // the test folder.
    QTest::newRow("absolute") << QList<Entry>({{"setup.msi", "i"}, {"@ROOT@/evil.txt", "evil"}}) << qint64(-1)
                              << QStringList();
    // A link entry makes the whole archive refused, so even the harmless setup.msi is not
    // unpacked.
    QTest::newRow("link") << QList<Entry>({{"setup.msi", "i"}, {"link", "@ROOT@/outside", true}}) << qint64(-1)
                          << QStringList();
    // A link pointing outside, followed by a file whose path runs through that link.
    QTest::newRow("write through a link")
        << QList<Entry>({{"link", "@ROOT@/outside", true}, {"link/evil.txt", "evil"}}) << qint64(-1)
        << QStringList();
    QTest::newRow("empty archive") << QList<Entry>() << qint64(-1) << QStringList();
    // A repeated name is refused, even though the first copy comes earlier.
    QTest::newRow("the same name twice")
        << QList<Entry>({{"setup.msi", "i"}, {"readme.txt", "r"}, {"setup.msi", "evil"}}) << qint64(-1)
        << QStringList();
    // 8 MiB of zeros pack into a few KiB: far above twenty times the package.
    QTest::newRow("zip bomb") << QList<Entry>({{"readme.txt", "r"}, {"setup.msi", QByteArray(8 << 20, '\0')}})
                              << qint64(-1) << QStringList();
    QList<Entry> many;
    // The loop runs from 0 to kMaxEntries inclusive, which makes one entry more than the limit.
    for (int i = 0; i <= PackageArchive::kMaxEntries; ++i)
        many << Entry{QStringLiteral("f%1").arg(i), {}};
    QTest::newRow("too many entries") << many << qint64(-1) << QStringList();
    const QList<Entry> written = {{"readme.txt", "read me"}, {"setup.msi", QByteArray(1000, 'i')}};
    // The headers claim 100 bytes while 1000 are stored; the next row claims one byte more than
    // stored.
    QTest::newRow("more data than declared") << written << qint64(100) << QStringList();
    QTest::newRow("less data than declared") << written << qint64(1001) << QStringList();
}

void TestUpdateLogic::extract()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(qint64, declared);
    QFETCH(QStringList, unpacked);
    QTemporaryDir root;
    QVERIFY(QDir(root.path()).mkpath("outside"));
    QVERIFY(QDir(root.path()).mkpath("work/target"));
    for (Entry &entry : entries) {
        // Replaced in both names and link targets, so absolute paths point into this run's folder.
        entry.name.replace("@ROOT@", root.path());
        entry.data.replace("@ROOT@", root.path().toUtf8());
    }
    const QString zip = root.filePath("work/velmo.zip");
    QVERIFY(TestPackages::writeZip(zip, entries));
    if (declared >= 0) {
        const QByteArray lying = TestPackages::withDeclaredSize(TestFiles::read(zip), "setup.msi", quint32(declared));
        // Proves that the entry was found and patched; an unchanged archive would make the row
        // test nothing.
        QVERIFY(lying != TestFiles::read(zip));
        QVERIFY(TestFiles::write(zip, lying));
    }
    const QString target = root.filePath("work/target");

    // Returns the unpacked paths, or an empty list when the archive is refused.
    const QStringList paths = PackageArchive::extract(zip, target);

    QStringList relative;
    for (const QString &path : paths)
        relative << QDir::cleanPath(QDir(target).relativeFilePath(path));
    relative.sort();
    QCOMPARE(relative, unpacked);
    QStringList expectedTree = {"outside", "work", "work/target", "work/velmo.zip"};
    for (const QString &path : unpacked)
        expectedTree << "work/target/" + path;
    expectedTree.sort();
    // The whole root is compared. A refused archive must therefore leave the target empty and
    // write nothing in `outside` or beside the archive.
    QCOMPARE(TestPackages::listTree(root.path()), expectedTree);
}

void TestUpdateLogic::extract_safeModes()
{
    QTemporaryDir dir;
    const QString zip = dir.filePath("velmo.zip");
    QVERIFY(TestPackages::writeZip(zip, {{"bin/", {}, false, 0777},
                                         {"bin/tool", "t", false, 04777},
                                         {"bin/group", "g", false, 02775},
                                         {"data.txt", "d", false, 0666},
                                         {"run.sh", "r", false, 0700},
                                         {"deep/er/plain.txt", "p", false, 0},
                                         {"setup.msi", "i", false, 01666}}));
    // Under an open umask the archive's own modes would stand as they are.
    const mode_t oldMask = ::umask(0);
    // The umask is restored right after extraction, so other tests run with the usual mask.
    const QStringList paths = PackageArchive::extract(zip, dir.filePath("target"));
    ::umask(oldMask);
    // Seven entries in the archive; deep and deep/er are made without entries of their own, so
    // they are not in the returned list.
    QCOMPARE(paths.size(), 7);
    // Any entry with an execute bit becomes 0755, and any other becomes 0644. For example, 04777
    // gives 0755, 0666 gives 0644 and 01666 gives 0644, so setuid, setgid, sticky and group or
    // other write bits are dropped.
    const QList<QPair<QString, int>> modes = {{"bin", 0755},      {"bin/tool", 0755}, {"bin/group", 0755},
                                             {"data.txt", 0644}, {"run.sh", 0755},   {"deep", 0755},
                                             {"deep/er", 0755},  {"deep/er/plain.txt", 0644},
                                             {"setup.msi", 0644}};
    for (const auto &mode : modes) {
        const int actual = modeOf(dir.filePath("target/" + mode.first));
        // The actual mode is printed in octal on failure.
        QVERIFY2(actual == mode.second, qPrintable(QStringLiteral("%1: %2").arg(mode.first).arg(actual, 0, 8)));
    }
    QCOMPARE(TestFiles::read(dir.filePath("target/deep/er/plain.txt")), QByteArray("p"));
}

void TestUpdateLogic::findInstaller()
{
    QTemporaryDir dir;
    QVERIFY(TestFiles::write(dir.filePath("readme.txt"), "t"));
    QVERIFY(TestFiles::write(dir.filePath("setup.msi.txt"), "t"));
    QVERIFY(TestFiles::write(dir.filePath("Setup.MSI"), "t"));
    QVERIFY(QDir(dir.path()).mkdir("folder.msi"));
    QVERIFY(QFile::link(dir.filePath("readme.txt"), dir.filePath("link.msi")));
    QVERIFY(TestFiles::write(dir.filePath("real.msi"), "i"));
    const QStringList notInstallers = {dir.filePath("readme.txt"), dir.filePath("setup.msi.txt"),
                                       dir.filePath("Setup.MSI"), dir.filePath("folder.msi"),
                                       dir.filePath("link.msi"), dir.filePath("absent.msi")};
    // None of these qualifies: wrong extension, upper-case extension, a folder, a link, or a
    // missing file.
    QCOMPARE(PackageInstaller::findInstaller(notInstallers), QString());
    // Only a regular file ending in lower-case ".msi" is returned.
    QCOMPARE(PackageInstaller::findInstaller(notInstallers + QStringList{dir.filePath("real.msi")}),
             dir.filePath("real.msi"));
}

void TestUpdateLogic::install()
{
    QTemporaryDir dir;
    const QString package = dir.filePath("velmo.zip");
    QVERIFY(TestPackages::writeZip(package, kGoodPackage));
    const QString md5 = TestPackages::md5Hex(TestFiles::read(package));
    QStringList handed;
    bool handOverWorks = true;
    // The handler records every path it receives and answers with the current value of
    // handOverWorks.
    InstallerHandOver::setHandler([&](const QString &path) {
        handed << path;
        return handOverWorks;
    });
    const QStringList before = TestPackages::listTree(dir.path());

    // Refused before anything is unpacked.
    QVERIFY(!PackageInstaller::install(package, "0123456789abcdef0123456789abcdef", dir.path()));
    QVERIFY(handed.isEmpty());
    // The desktop cannot take the installer: nothing is left behind.
    handOverWorks = false;
    QVERIFY(!PackageInstaller::install(package, md5, dir.path()));
    QCOMPARE(handed.size(), 1);
    // After a failed hand-over, the unpacked folder is removed again, so the tree matches its
    // state before.
    QCOMPARE(TestPackages::listTree(dir.path()), before);

    handOverWorks = true;
    QVERIFY(PackageInstaller::install(package, md5, dir.path()));
    QCOMPARE(handed.size(), 2);
    const QString installer = handed.last();
    QCOMPARE(TestFiles::read(installer), QByteArray("installer bytes"));
    // The first path segment below dir is the folder that install unpacked into.
    const QString folder = QDir(dir.path()).relativeFilePath(installer).section('/', 0, 0);
    QVERIFY2(folder.startsWith("velmo-"), qPrintable(installer));
    QCOMPARE(TestFiles::read(dir.filePath(folder + "/client/readme.txt")), QByteArray("read me"));
}

void TestUpdateLogic::download_data()
{
    QTest::addColumn<QString>("path");     // empty: no address at all
    QTest::addColumn<QByteArray>("raw");   // not empty: served as it stands instead
    QTest::addColumn<qint64>("cap");       // 0: the default
    QTest::addColumn<bool>("saved");
    // A shared status line and Connection: close, so the raw rows differ only in their length
    // header and body.
    const QByteArray ok = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    QTest::newRow("200") << "/velmo.zip" << QByteArray() << qint64(0) << true;
    QTest::newRow("without a length") << "/chunked" << QByteArray() << qint64(0) << true;
    QTest::newRow("404") << "/missing" << QByteArray() << qint64(0) << false;
    // A redirect is not followed and counts as failure.
    QTest::newRow("redirect") << "/redirect" << QByteArray() << qint64(0) << false;
    QTest::newRow("stalled") << "/stall" << QByteArray() << qint64(0) << false;
    QTest::newRow("cut short") << "/short" << QByteArray() << qint64(0) << false;
    QTest::newRow("no address") << "" << QByteArray() << qint64(0) << false;
    QTest::newRow("nobody listening") << "@CLOSED@" << QByteArray() << qint64(0) << false;
    // 100000 is less than the package, which is an archive plus 200000 padding bytes, so both the
    // announced and the chunked form are refused.
    QTest::newRow("above the cap") << "/velmo.zip" << QByteArray() << qint64(100000) << false;
    QTest::newRow("above the cap, without a length") << "/chunked" << QByteArray() << qint64(100000) << false;
    // Raw rows are served by RawHttpServer, so they cover lengths that are wrong, negative,
    // unparsable or zero.
    QTest::newRow("length larger than the body")
        << "" << (ok + "Content-Length: 5000\r\n\r\n" + QByteArray(1000, 'p')) << qint64(0) << false;
    QTest::newRow("negative length") << "" << (ok + "Content-Length: -5\r\n\r\npppppppp") << qint64(0) << false;
    QTest::newRow("absurd length")
        << "" << (ok + "Content-Length: 99999999999999999999999\r\n\r\npppp") << qint64(0) << false;
    // An empty body is refused even when its headers are consistent.
    QTest::newRow("empty body") << "" << (ok + "Content-Length: 0\r\n\r\n") << qint64(0) << false;
    QTest::newRow("empty body, without a length") << "" << (ok + "\r\n") << qint64(0) << false;
}

void TestUpdateLogic::download()
{
    QFETCH(QString, path);
    QFETCH(QByteArray, raw);
    QFETCH(qint64, cap);
    QFETCH(bool, saved);
    PackageServer server;
    // The 200000 padding bytes push the package past the 100000 cap and make /chunked send about
    // 49 pieces of 4096 bytes.
    const QByteArray package = TestPackages::zipBytes(kGoodPackage) + QByteArray(200000, 'x');
    server.setPackage(package);
    RawHttpServer rawServer(raw);
    QUrl url;
    if (!raw.isEmpty()) {
        // RawHttpServer ignores the path and sends the same bytes for any request.
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/velmo.zip").arg(rawServer.serverPort()));
    } else if (path == "@CLOSED@") {
        // The server listens only inside this block. Its port is released when `closed` is
        // destroyed, so the URL points to a port where nobody listens.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        url = QUrl(QStringLiteral("http://127.0.0.1:%1/velmo.zip").arg(closed.serverPort()));
    } else if (!path.isEmpty()) {
        url = QUrl(server.url(path));
    }
    QTemporaryDir dir;
    const QString target = dir.filePath("velmo.zip");
    // An old file shows that failures keep it and that success replaces it.
    QVERIFY(TestFiles::write(target, "old package"));
    // A 500 ms idle time-out makes /stall fail quickly; the five-second limit below depends on it.
    PackageDownloader::setIdleTimeout(500);

    PackageDownloader downloader;
    downloader.setMaxPackageSize(cap);
    QSignalSpy finished(&downloader, &PackageDownloader::finished);
    QSignalSpy progress(&downloader, &PackageDownloader::downloadProgress);
    QElapsedTimer clock;
    clock.start();
    downloader.start(url, target);
    QVERIFY(finished.wait(10000));
    QVERIFY(clock.elapsed() < 5000);
    // A short wait lets a second finished signal arrive, so the count below can catch it.
    QTest::qWait(10);
    QCOMPARE(finished.count(), 1);

    QCOMPARE(finished.first().at(0).toBool(), saved);
    QCOMPARE(TestFiles::read(target), saved ? package : QByteArray("old package"));
    // Only the target remains, so no partial or temporary file may be left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"velmo.zip"});
    if (saved)
        QCOMPARE(progress.last().at(0).toLongLong(), qint64(package.size()));
}

void TestUpdateLogic::download_largeBodyStreamed()
{
    // 320 MiB; the test is skipped unless twice that space is free.
    const qint64 size = qint64(320) << 20;
    QTemporaryDir dir;
    if (QStorageInfo(dir.path()).bytesAvailable() < 2 * size)
        QSKIP("not enough free disk space for the large body");
    PackageServer server;
    server.setLargeSize(size);
    const QString target = dir.filePath("velmo.zip");

    PackageDownloader downloader;
    QSignalSpy finished(&downloader, &PackageDownloader::finished);
    // Resetting the peak makes VmHWM measure only this download.
    QVERIFY(resetPeakResident());
    const qint64 before = peakResidentBytes();
    downloader.start(QUrl(server.url("/large")), target);
    QVERIFY(finished.wait(60000));
    const qint64 growth = peakResidentBytes() - before;
    QVERIFY(finished.first().at(0).toBool());
    // Growth below 64 MiB, a fifth of the body, shows that the body is written out as it arrives
    // instead of being held in memory.
    QVERIFY2(growth < (qint64(64) << 20), qPrintable(QStringLiteral("resident memory grew by %1 bytes").arg(growth)));

    QFile file(target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), size);
    // Reads in blocks the same size as largeBody's, so each read is compared with exactly one
    // generated block.
    for (qint64 offset = 0; offset < size; offset += TestPackages::kLargeBodyBlock) {
        if (file.read(TestPackages::kLargeBodyBlock) != TestPackages::largeBody(offset, size))
            QFAIL(qPrintable(QStringLiteral("the saved body differs in the block at %1").arg(offset)));
    }
}

// A body that inflates far beyond the cap is refused as it arrives: it is
// never inflated in memory, and a package sent encoded is not the package.
void TestUpdateLogic::download_encodedBodyRefused()
{
    const qint64 inflated = qint64(256) << 20;
    PackageServer server;
    server.setGzipInflatedSize(inflated);
    QTemporaryDir dir;
    const QString target = dir.filePath("velmo.zip");
    QVERIFY(TestFiles::write(target, "old package"));

    PackageDownloader downloader;
    // The cap is 16 MiB against 256 MiB inflated.
    downloader.setMaxPackageSize(qint64(16) << 20);
    QSignalSpy finished(&downloader, &PackageDownloader::finished);
    QVERIFY(resetPeakResident());
    const qint64 before = peakResidentBytes();
    downloader.start(QUrl(server.url("/gzip")), target);
    QVERIFY(finished.wait(30000));
    const qint64 growth = peakResidentBytes() - before;
    QCOMPARE(finished.first().at(0).toBool(), false);
    // The limit is 256 MiB / 8 = 32 MiB, far below the inflated size.
    QVERIFY2(growth < inflated / 8, qPrintable(QStringLiteral("resident memory grew by %1 bytes").arg(growth)));
    QCOMPARE(TestFiles::read(target), QByteArray("old package"));
}

// A body that keeps trickling in is never idle, so only the deadline ends it.
void TestUpdateLogic::download_endsAtTheDeadline()
{
    PackageServer server;
    QTemporaryDir dir;
    const QString target = dir.filePath("velmo.zip");
    QVERIFY(TestFiles::write(target, "old package"));
    // The idle time-out is 4000 ms, above the 1500 ms deadline, and /trickle sends a byte every
    // 100 ms, so the idle time-out never fires.
    PackageDownloader::setIdleTimeout(4000);

    PackageDownloader downloader;
    downloader.setDeadline(1500);
    QSignalSpy finished(&downloader, &PackageDownloader::finished);
    QElapsedTimer clock;
    clock.start();
    downloader.start(QUrl(server.url("/trickle")), target);
    QVERIFY(finished.wait(10000));
    // At least 1400 ms allows for timer slack below the 1500 ms deadline, and under 5000 ms shows
    // that the deadline, not the idle time-out, ended the download.
    QVERIFY2(clock.elapsed() >= 1400 && clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QCOMPARE(TestFiles::read(target), QByteArray("old package"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"velmo.zip"});
}

QTEST_GUILESS_MAIN(TestUpdateLogic)
#include "tst_updatelogic.moc"
