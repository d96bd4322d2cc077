/*
 * One end-to-end test of the updater executable. The executable is copied into a temporary program
 * folder, together with a config.ini that points at a PackageServer, some database and scan-image
 * files, and a fake xdg-open script placed first in PATH. The updater then runs offscreen from a
 * different working directory. The test checks which installer path the script received, that the
 * package was saved in the program folder, that the data files were removed, and that the working
 * directory stayed empty.
 */
#include "PackageServer.h"
#include "TestFiles.h"
#include "TestPackages.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The built program, copied into a program folder of its own and started
// from another working directory; "xdg-open" is a script that records what
// the desktop was asked to open.
class TestSheetupdate : public QObject
{
    Q_OBJECT
private slots:
    void installsFromProgramFolder();
};

void TestSheetupdate::installsFromProgramFolder()
{
    QTemporaryDir root;
    const QDir dir(root.path());
    QVERIFY(dir.mkpath("program") && dir.mkpath("elsewhere") && dir.mkpath("fakebin"));
    const QDir program(dir.filePath("program"));
    const QString updater = program.filePath("Sheetupdate");
    QVERIFY(QFile::copy(QStringLiteral(SHEET_BIN_DIR "/Sheetupdate"), updater));

    const QString record = dir.filePath("opened.txt");
    const QString handler = dir.filePath("fakebin/xdg-open");
    // The script writes its arguments to a .part file and then renames it, so the test never reads
    // a half-written record.
    QVERIFY(TestFiles::write(handler, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n")
                                   .arg(record)
                                   .toUtf8()));
    // The owner's execute bit is needed for the script to be found and run through PATH.
    QVERIFY(QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // Both files sit under client/, so the installer path is expected to end in client/setup.msi.
    const QByteArray package = TestPackages::zipBytes({{"client/readme.txt", "read me"},
                                                       {"client/setup.msi", "installer bytes"}});
    PackageServer server;
    server.setPackage(package);
    {
        QSettings config(program.filePath("config.ini"), QSettings::IniFormat);
        config.setValue("versionUrl", server.url("/velmo.zip"));
        // The checksum of the exact bytes the server will send.
        config.setValue("versionMD5", TestPackages::md5Hex(package));
    }
    for (const char *name : {"JVData.db", "JVData.db-wal", "JVData.db-shm", "ScanImage/1001/a.png",
                             "ScanImage/1001/2001/b.png"})
        QVERIFY(TestFiles::write(program.filePath(name), "x"));

    QProcess process;
    process.setProgram(updater);
    // Running from another folder checks that the updater finds its files beside its executable,
    // not in the current directory.
    process.setWorkingDirectory(dir.filePath("elsewhere"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", dir.filePath("fakebin") + ":" + env.value("PATH"));
    // offscreen lets the updater's windows run without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    // Forwarded channels put the updater's output into the test log.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    // The handler runs detached and may finish after the updater.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(record), 5000);
    QFile opened(record);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    const QString installer = QString::fromUtf8(opened.readAll()).trimmed();
    const QString relative = program.relativeFilePath(installer);
    // The installer must be client/setup.msi inside a folder directly under the program folder,
    // whose name starts with the prefix and ends in word characters.
    QVERIFY2(QRegularExpression("^velmo-\\w+/client/setup\\.msi$").match(relative).hasMatch(),
             qPrintable(installer));
    QVERIFY(QFileInfo::exists(program.filePath("velmo.zip")));
    // Nothing may be written in the working directory.
    QVERIFY(QDir(dir.filePath("elsewhere")).isEmpty());
    QVERIFY(!QFileInfo::exists(program.filePath("JVData.db")));
    QVERIFY(!QFileInfo::exists(program.filePath("JVData.db-wal")));
    QVERIFY(!QFileInfo::exists(program.filePath("JVData.db-shm")));
    // The scan-image folder is kept but emptied, nested folders included.
    QVERIFY(QDir(program.filePath("ScanImage")).isEmpty());
}

QTEST_GUILESS_MAIN(TestSheetupdate)
#include "tst_sheetupdate.moc"
