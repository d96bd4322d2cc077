/*
 * Runs the launch control object inside the test process against an ExamServiceStandIn that
 * answers getClientVersion. A fake xdg-open earlier on PATH records what it is asked to open. Each
 * test shapes the service's reply, status or delay and the files in the program folder, then
 * constructs Sheetlaunch. It then reads the outcome from what the run left behind: recorded exit
 * codes, the dialogs the answerer saw, config.ini, started.log and ended.log. Before every test,
 * init ends leftover programs, deletes those files and rewrites conf.json, so tests share only the
 * service and the copied programs.
 */
#include "ExamServiceStandIn.h"
#include "ModalAnswerer.h"
#include "ProcessControl.h"
#include "ProcessExit.h"
#include "RuntimeDir.h"
#include "Sheetlaunch.h"
#include "WindowMessenger.h"
#include "WindowProtocol.h"
#include "WindowReceiver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QtTest>

#include <memory>

namespace {
const QStringList kPrograms = {"Sheetserver", "Sheetdesk", "Sheetupdate"};
// Text expected in label_Info of the box shown when the version check fails.
const QString kFailure = QStringLiteral("获取更新失败,请检查您的网络连接！");

// Creates missing parent folders first. Returns true only when the whole buffer was written. The
// file is truncated, so an empty buffer leaves an empty file, which databaseRetryBox relies on for
// first.data.
bool writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Reads started.log from the current directory, which initTestCase set to the program folder.
// Returns the first tab-separated field of each non-empty line. A program started twice appears
// twice, and a missing log gives an empty list.
QStringList startedPrograms()
{
    QFile log(QStringLiteral("started.log"));
    QStringList names;
    if (!log.open(QIODevice::ReadOnly))
        return names;
    for (const QByteArray &line : log.readAll().split('\n'))
        if (!line.isEmpty())
            names << QString::fromUtf8(line.split('\t').first());
    return names;
}

// The database was there when the program named `name` started.
bool startedWithDatabase(const QString &name)
{
    QFile log(QStringLiteral("started.log"));
    if (!log.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        // Only four-field lines count, and the first line for the name decides. For example,
        // "Sheetupdate\t/dir\t0\t0" gives false.
        if (parts.size() == 4 && parts.at(0) == name.toUtf8())
            return parts.at(3) == "1";
    }
    return false;
}

// Returns every key as a string. When the file is absent, QSettings is never opened, so rows that
// expect Ini() see an empty map.
QMap<QString, QString> configIni()
{
    QMap<QString, QString> values;
    if (!QFile::exists(QStringLiteral("config.ini")))
        return values;
    QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
    for (const QString &key : settings.allKeys())
        values[key] = settings.value(key).toString();
    return values;
}

// Counts the quit requests that reach the application, such as the one a
// closing last window would post.
class QuitCounter : public QObject
{
public:
    int count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit)
            ++count;
        // Returning false only counts the event; the quit still reaches the application.
        return false;
    }
};
}

// The control object inside this test, whose program folder is a folder of
// its own next to the test program: the small stand-in programs are copied
// there as Sheetserver, Sheetdesk and Sheetupdate, and every process exit is
// recorded instead. Programs are found and ended by name within the test's
// IPC namespace only.
class TestLaunchControl : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void versionReplies_data();
    void versionReplies();
    void acceptedUpdateHandsOver();
    void databaseRetryBox_data();
    void databaseRetryBox();
    void watchdog_data();
    void watchdog();
    void exitCommand();
    void heldTitleEndsStartedPrograms();

private:
    void writeConf(const QJsonObject &extra = QJsonObject());

    QDir m_folder;
    QuitCounter m_quits;
    ExamServiceStandIn m_service;
    QList<int> m_exits;
};

void TestLaunchControl::initTestCase()
{
    // The helpers here read started.log, ended.log and config.ini relative to the current
    // directory, so it becomes the program folder.
    m_folder = QDir(QCoreApplication::applicationDirPath());
    QVERIFY(QDir::setCurrent(m_folder.path()));
    for (const QString &name : kPrograms) {
        // The old copy is removed first, because QFile::copy does not overwrite an existing file.
        QFile::remove(m_folder.filePath(name));
        QVERIFY(QFile::copy(QStringLiteral(LAUNCH_STANDIN), m_folder.filePath(name)));
    }
    // The desktop handler only notes what it was asked to open.
    const QString handler = m_folder.filePath("fakebin/xdg-open");
    // The script appends each of its arguments, one per line, to opened.txt, which
    // databaseRetryBox reads back.
    QVERIFY(writeFile(handler, QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n")
                                   .arg(m_folder.filePath("opened.txt")).toUtf8()));
    QVERIFY(QFile::setPermissions(handler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Prepended so the fake handler is found before any xdg-open on the system.
    qputenv("PATH", m_folder.filePath("fakebin").toUtf8() + ":" + qgetenv("PATH"));

    QVERIFY(m_service.start());
    // Installed on the application object so QuitCounter sees the Quit events posted to it.
    QCoreApplication::instance()->installEventFilter(&m_quits);
    // Exits are appended to m_exits instead of ending the test process. Tests compare this list
    // against the codes they expect.
    ProcessExit::setHandler([this](int code) { m_exits << code; });
}

void TestLaunchControl::cleanupTestCase()
{
    QDir(RuntimeDir::path()).removeRecursively();
}

void TestLaunchControl::init()
{
    // Leftover programs are ended before their logs are deleted.
    for (const QString &name : kPrograms)
        ProcessControl::endProgram(name);
    for (const char *name : {"config.ini", "started.log", "ended.log", "term.conf", "opened.txt", "first.data",
                             "JVData.db-wal", "JVData.db-shm"})
        QFile::remove(m_folder.filePath(name));
    // JVData.db may be a folder left by databaseRetryBox, so both the folder and the file form are
    // removed.
    QDir(m_folder.filePath("JVData.db")).removeRecursively();
    QFile::remove(m_folder.filePath("JVData.db"));
    QVERIFY(m_service.reset());
    m_exits.clear();
    // Restores the default conf.json after rows that override ServiceUri.
    writeConf();
}

void TestLaunchControl::cleanup()
{
    // Restores the default end wait that exitCommand shortens.
    Sheetlaunch::setEndWait(Sheetlaunch::kEndWaitMs);
    // Closing a dialog while the window is hidden never quits the launcher.
    QCOMPARE(m_quits.count, 0);
    for (const QString &name : kPrograms)
        ProcessControl::endProgram(name);
}

void TestLaunchControl::writeConf(const QJsonObject &extra)
{
    // Defaults that entries of extra replace by key. ClientVersion 2.2.7 is what the replies are
    // compared with. CheckUpdateRetryTime 3 and the 400 ms GetUpgradeInfoTimeOut give the three
    // tries and the 3 × 380 ms lower bound checked in versionReplies.
    QJsonObject data{{"ServiceUri", m_service.baseUrl()},
                     {"ClientVersion", "2.2.7"},
                     {"CheckUpdateRetryTime", "3"},
                     {"GetUpgradeInfoTimeOut", "400"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        data.insert(it.key(), it.value());
    QVERIFY(writeFile(m_folder.filePath("conf/conf.json"), QJsonDocument(QJsonObject{{"data", data}}).toJson()));
}

void TestLaunchControl::versionReplies_data()
{
    QTest::addColumn<QByteArray>("reply");      // empty: no override
    QTest::addColumn<int>("status");            // 0: nobody listens
    QTest::addColumn<int>("delay");
    QTest::addColumn<bool>("existingIni");
    QTest::addColumn<QString>("outcome");       // failed, current, announced
    // tries is the number of getClientVersion requests the service must see: 3 when every try
    // fails, 0 when nobody listens, and 1 once a reply is taken.
    QTest::addColumn<int>("tries");
    QTest::addColumn<QMap<QString, QString>>("ini");

    using Ini = QMap<QString, QString>;
    const QByteArray same = R"({"code":0,"data":{"versionNo":"2.2.7","versionUpdateDesc":"无","versionDesc":"当前为最新版本","versionDownUrl":"http://h/velmo.zip","secretKey":"abc"}})";
    const QByteArray other = R"({"code":0,"data":{"versionNo":"2.3.0","versionUpdateDesc":"修复","versionDesc":"新版","versionDownUrl":"http://h/velmo.zip","secretKey":"0123abcd"}})";
    const QByteArray lower = R"({"code":0,"data":{"versionNo":"2.2.6","versionUpdateDesc":"","versionDownUrl":"http://h/old.zip","secretKey":"ffee"}})";

    // A 500 status with no override makes each of the three tries fail.
    QTest::newRow("no reply") << QByteArray() << 500 << 0 << false << "failed" << 3 << Ini();
    QTest::newRow("service unreachable") << QByteArray() << 0 << 0 << false << "failed" << 0 << Ini();
    // The 1500 ms delay exceeds the 400 ms limit, so every try times out.
    QTest::newRow("time-out") << QByteArray() << 200 << 1500 << false << "failed" << 3 << Ini();
    // A blank after "code": makes the reply count as a failure, tried three times. Compare the
    // broken JSON row below, which ends as current.
    QTest::newRow("blank before the 0") << QByteArray(R"({"code": 0,"data":{"versionNo":"2.3.0"}})") << 200 << 0
        << false << "failed" << 3 << Ini();
    QTest::newRow("same version") << same << 200 << 0 << false << "current" << 1
        << Ini{{"isShowScanDrive", "false"}, {"versionDesc", "当前为最新版本"}};
    // Keys already in config.ini survive when the version is the same: isShowScanDrive stays true,
    // and versionUrl and versionMD5 keep their old values.
    QTest::newRow("same version, existing settings") << same << 200 << 0 << true << "current" << 1
        << Ini{{"isShowScanDrive", "true"}, {"versionDesc", "当前为最新版本"}, {"versionUrl", "http://old/velmo.zip"},
               {"versionMD5", "old"}};
    QTest::newRow("another version") << other << 200 << 0 << false << "announced" << 1
        << Ini{{"isShowScanDrive", "false"}, {"versionDesc", "新版"}, {"versionUrl", "http://h/velmo.zip"},
               {"versionMD5", "0123abcd"}};
    // A lower version is announced as well, so any difference from 2.2.7 counts. Its reply has no
    // versionDesc, and the key is written empty.
    QTest::newRow("lower version") << lower << 200 << 0 << true << "announced" << 1
        << Ini{{"isShowScanDrive", "true"}, {"versionDesc", ""}, {"versionUrl", "http://h/old.zip"}, {"versionMD5", "ffee"}};
    QTest::newRow("versionDesc without versionUpdateDesc")
        << QByteArray(R"({"code":0,"data":{"versionNo":"2.2.7","versionDesc":"公告"}})") << 200 << 0 << false
        << "current" << 1 << Ini{{"isShowScanDrive", "false"}, {"versionDesc", ""}};
    // Unparsable JSON is taken on the first try and treated as current, and no config.ini is
    // written.
    QTest::newRow("broken JSON") << QByteArray(R"({"code":0,"data":{"versionNo":"2.3.0")") << 200 << 0 << false
        << "current" << 1 << Ini();
    QTest::newRow("non-string members")
        << QByteArray(R"({"code":0,"data":{"versionNo":230,"versionUpdateDesc":1,"versionDesc":"说明","secretKey":[]}})")
        << 200 << 0 << false << "current" << 1 << Ini{{"isShowScanDrive", "false"}, {"versionDesc", "说明"}};
    QTest::newRow("data not an object") << QByteArray(R"({"code":0,"data":"2.3.0"})") << 200 << 0 << false
        << "current" << 1 << Ini{{"isShowScanDrive", "false"}, {"versionDesc", ""}};
}

void TestLaunchControl::versionReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, status);
    QFETCH(int, delay);
    QFETCH(bool, existingIni);
    QFETCH(QString, outcome);
    QFETCH(int, tries);
    using Ini = QMap<QString, QString>;
    QFETCH(Ini, ini);

    const QString method = QStringLiteral("getClientVersion");
    if (!reply.isEmpty())
        QVERIFY(m_service.setReply(method, reply));
    // A status of 0 stands for nobody listening, so ServiceUri is moved to loopback port 1 instead
    // of setting a status.
    if (status == 0)
        writeConf({{"ServiceUri", "http://127.0.0.1:1/exam-scan-webapp/api/scan/"}});
    else if (status != 200)
        QVERIFY(m_service.setStatus(method, status));
    if (delay)
        QVERIFY(m_service.setDelay(method, delay));
    if (existingIni) {
        QSettings settings(QStringLiteral("config.ini"), QSettings::IniFormat);
        settings.setValue("isShowScanDrive", "true");
        settings.setValue("versionUrl", "http://old/velmo.zip");
        settings.setValue("versionMD5", "old");
    }
    // A database is present so the test can check that a check ending the run leaves it in place.
    QVERIFY(writeFile(m_folder.filePath("JVData.db"), "db"));

    // The update notice is declined.
    ModalAnswerer closer({{ModalAnswerer::PressEscape, {}}});
    QElapsedTimer clock;
    clock.start();
    // The results are read straight after construction. So the version check and any dialog answer
    // happen inside the constructor, and elapsed covers all tries.
    auto launcher = std::make_unique<Sheetlaunch>();
    const qint64 elapsed = clock.elapsed();

    QCOMPARE(m_service.requestsFor(method).size(), tries);
    QCOMPARE(configIni(), ini);
    QVERIFY(QFile::exists(m_folder.filePath("JVData.db")));
    // Both failed and announced record exit code 0 and exactly one dialog. They differ in which
    // label is checked.
    if (outcome == "failed") {
        QCOMPARE(m_exits, QList<int>{0});
        QCOMPARE(closer.looks.size(), 1);
        QCOMPARE(closer.looks.first().text["label_Info"], kFailure);
        QVERIFY(closer.looks.first().visible.contains("infoDialog"));
        // Each try waits its own limit (a coarse timer may end 5 % early), no longer.
        if (delay)
            QVERIFY2(elapsed >= 3 * 380 && elapsed < 3 * delay, qPrintable(QString::number(elapsed)));
    } else if (outcome == "announced") {
        QCOMPARE(m_exits, QList<int>{0});
        QCOMPARE(closer.looks.size(), 1);
        // Takes versionNo from the row's own reply, for example 2.3.0 for other and 2.2.6 for
        // lower, to build the expected notice text.
        const QString version = QJsonDocument::fromJson(reply)["data"]["versionNo"].toString();
        QCOMPARE(closer.looks.first().text["infoLabel"], QStringLiteral("已检查到新的版本V%1, 新版本功能如下：").arg(version));
    } else {
        // Current: no exit and no dialog. Sheetserver and Sheetdesk then start, and nothing else
        // does.
        QVERIFY(m_exits.isEmpty());
        QVERIFY(closer.looks.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(startedPrograms().size(), 2, 5000);
        QVERIFY(startedPrograms().contains("Sheetserver"));
        QVERIFY(startedPrograms().contains("Sheetdesk"));
        return;
    }
    // Ended runs start nothing.
    QTest::qWait(300);
    QVERIFY(startedPrograms().isEmpty());
}

void TestLaunchControl::acceptedUpdateHandsOver()
{
    // A newer version than 2.2.7, so the update notice appears and the default answerer accepts
    // it.
    const QByteArray reply = R"({"code":0,"data":{"versionNo":"2.3.0","versionUpdateDesc":"修复",)"
                             R"("versionDownUrl":"http://h/velmo.zip","secretKey":"0123abcd"}})";
    QVERIFY(m_service.setReply("getClientVersion", reply));
    // All three database files exist, so the test can see the hand-over delete each one.
    for (const char *name : {"JVData.db", "JVData.db-wal", "JVData.db-shm"})
        QVERIFY(writeFile(m_folder.filePath(name), "db"));
    // A server of an earlier run is ended before the hand-over.
    QVERIFY(ProcessControl::startProgram("Sheetserver"));
    // Running is not enough: the stand-in must have recorded its start
    // before the launcher ends it.
    QTRY_VERIFY_WITH_TIMEOUT(startedPrograms().contains("Sheetserver"), 30000);

    ModalAnswerer closer;
    auto launcher = std::make_unique<Sheetlaunch>();
    // After the update is accepted, the constructor returns with exit 0 already recorded. By then
    // it has ended the server, deleted the database files and written versionUrl and versionMD5
    // from the reply's versionDownUrl and secretKey.
    QCOMPARE(m_exits, QList<int>{0});
    QCOMPARE(closer.looks.size(), 1);
    QCOMPARE(closer.looks.first().text["BtnOK"], QStringLiteral("立即更新"));
    QVERIFY(!ProcessControl::isProgramRunning("Sheetserver"));
    for (const char *name : {"JVData.db", "JVData.db-wal", "JVData.db-shm"})
        QVERIFY2(!QFile::exists(m_folder.filePath(name)), name);
    QCOMPARE(configIni().value("versionUrl"), QStringLiteral("http://h/velmo.zip"));
    QCOMPARE(configIni().value("versionMD5"), QStringLiteral("0123abcd"));

    // The updater runs on its own, started after the database was gone;
    // ending the control object does not end it.
    QTRY_VERIFY_WITH_TIMEOUT(startedPrograms().contains("Sheetupdate"), 30000);
    // The fourth field of the updater's started.log line is 0, so the database was gone before the
    // updater started.
    QVERIFY(!startedWithDatabase("Sheetupdate"));
    launcher.reset();
    QVERIFY(ProcessControl::isProgramRunning("Sheetupdate"));
    // In order: the hand-started server, then only the updater. The launcher started neither
    // Sheetserver nor Sheetdesk.
    QCOMPARE(startedPrograms(), (QStringList{"Sheetserver", "Sheetupdate"}));
}

void TestLaunchControl::databaseRetryBox_data()
{
    QTest::addColumn<bool>("retry");
    QTest::newRow("escape") << false;
    QTest::newRow("freed, then retry") << true;
}

void TestLaunchControl::databaseRetryBox()
{
    QFETCH(bool, retry);
    // first.data is removed after a successful retry and kept after Escape.
    QVERIFY(writeFile(m_folder.filePath("first.data"), ""));
    // A database that cannot be deleted (even by root): a folder of that name.
    QVERIFY(writeFile(m_folder.filePath("JVData.db/busy"), "x"));

    ModalAnswerer::Step step;
    step.answer = retry ? ModalAnswerer::PressButton : ModalAnswerer::PressEscape;
    if (retry)
        step.before = [this](QWidget *) { QDir(m_folder.filePath("JVData.db")).removeRecursively(); };
    ModalAnswerer closer({step});
    auto launcher = std::make_unique<Sheetlaunch>();

    // Exactly one box, so after the retry the delete succeeded and no second box followed.
    QCOMPARE(closer.looks.size(), 1);
    QCOMPARE(closer.looks.first().text["label"], QStringLiteral("警告"));
    QCOMPARE(closer.looks.first().text["textBrowser"],
             QStringLiteral("更新失败，请删除文件（%1）后重试！").arg(m_folder.filePath("JVData.db")));
    QCOMPARE(closer.looks.first().text["BtnOK"], QStringLiteral("重试"));
    // The program folder was offered to the operator.
    QTRY_VERIFY(QFile::exists(m_folder.filePath("opened.txt")));
    QFile opened(m_folder.filePath("opened.txt"));
    QVERIFY(opened.open(QIODevice::ReadOnly));
    // trimmed drops the newline the script writes after its single argument.
    QCOMPARE(QString::fromUtf8(opened.readAll()).trimmed(), m_folder.path());

    if (retry) {
        QVERIFY(m_exits.isEmpty());
        QVERIFY(!QFile::exists(m_folder.filePath("first.data")));
        QTRY_COMPARE_WITH_TIMEOUT(startedPrograms().size(), 2, 30000);
    } else {
        QCOMPARE(m_exits, QList<int>{0});
        QVERIFY(QFile::exists(m_folder.filePath("first.data")));
        // Escape ends the run before the version check, so the service saw no getClientVersion
        // request.
        QVERIFY(m_service.requestsFor("getClientVersion").isEmpty());
        QTest::qWait(300);
        QVERIFY(startedPrograms().isEmpty());
    }
}

void TestLaunchControl::watchdog_data()
{
    QTest::addColumn<QString>("handStarted"); // started before the launcher, not by it
    QTest::addColumn<QString>("dies");
    QTest::addColumn<int>("answer");
    QTest::newRow("server dies, button") << "" << "Sheetserver" << int(ModalAnswerer::PressButton);
    QTest::newRow("console dies, escape") << "" << "Sheetdesk" << int(ModalAnswerer::PressEscape);
    // The console is already running when the launcher starts, so the launcher must start only the
    // server.
    QTest::newRow("hand-started console closes") << "Sheetdesk" << "Sheetdesk" << int(ModalAnswerer::PressButton);
}

void TestLaunchControl::watchdog()
{
    QFETCH(QString, handStarted);
    QFETCH(QString, dies);
    QFETCH(int, answer);
    if (!handStarted.isEmpty()) {
        QVERIFY(ProcessControl::startProgram(handStarted));
        QTRY_VERIFY_WITH_TIMEOUT(ProcessControl::isProgramRunning(handStarted), 30000);
    }
    ModalAnswerer closer({{ModalAnswerer::Answer(answer), {}}});
    auto launcher = std::make_unique<Sheetlaunch>();
    QTRY_COMPARE_WITH_TIMEOUT(startedPrograms().size(), 2, 30000);
    // The hand-started console appears in started.log once, so the launcher did not start a second
    // one.
    QCOMPARE(startedPrograms().count(handStarted.isEmpty() ? "Sheetdesk" : handStarted), 1);
    QTRY_VERIFY_WITH_TIMEOUT(
        ProcessControl::isProgramRunning("Sheetserver") && ProcessControl::isProgramRunning("Sheetdesk"), 30000);
    // Both programs are running and no dialog appears for 1.2 s, longer than the 1100 ms the loop
    // below allows for a tick.
    QTest::qWait(1200);
    QVERIFY(closer.looks.isEmpty());

    // Ending one program must make the launcher end the other and show the fatal box.
    ProcessControl::endProgram(dies);
    const QString other = dies == "Sheetserver" ? "Sheetdesk" : "Sheetserver";
    // In the application's own loop, where a closing last window would quit
    // it: until a second watchdog tick after the box was answered.
    QTimer poll;
    QTimer end;
    end.setSingleShot(true);
    connect(&end, &QTimer::timeout, QCoreApplication::instance(), &QCoreApplication::quit);
    // Once a dialog is recorded, polling stops and the end timer is started again at 1100 ms.
    // Starting an active QTimer restarts it, so this replaces the 5000 ms limit.
    connect(&poll, &QTimer::timeout, [&] {
        if (!closer.looks.isEmpty()) {
            poll.stop();
            end.start(1100);
        }
    });
    poll.start(20);
    end.start(5000);
    // A real application loop, so a quit posted by a closing last window would stop it and be
    // counted by QuitCounter in cleanup.
    QApplication::exec();
    // The other one was ended and the fatal box shown, once.
    QCOMPARE(closer.looks.size(), 1);
    QCOMPARE(closer.looks.first().dialog, QStringLiteral("popupwindow"));
    QVERIFY(!ProcessControl::isProgramRunning(other));

    if (answer == ModalAnswerer::PressButton) {
        QCOMPARE(m_exits, QList<int>{0});
        return;
    }
    // Left idle until the exit command ends the launcher.
    QVERIFY(m_exits.isEmpty());
    // show() is what makes the launcher take its title. In heldTitleEndsStartedPrograms, a held
    // title makes it exit with 1 at this point.
    launcher->show();
    launcher->hide();
    QVERIFY(WindowMessenger::send(WindowProtocol::launcherTitle(), 9, 0, QByteArray()));
    // The exit is recorded before send returns, so it can be checked at once.
    QCOMPARE(m_exits, QList<int>{0});
}

// Lines of "ended.log" the stand-ins wrote when asked to end.
QStringList endedLines()
{
    QFile log(QStringLiteral("ended.log"));
    QStringList lines;
    if (log.open(QIODevice::ReadOnly))
        for (const QByteArray &line : log.readAll().split('\n'))
            if (!line.isEmpty())
                lines << QString::fromUtf8(line);
    return lines;
}

void TestLaunchControl::exitCommand()
{
    // The server takes its time to end once asked; the console ignores the
    // request and is killed once the end wait has passed.
    QVERIFY(writeFile(m_folder.filePath("term.conf"), "Sheetserver 700\nSheetdesk ignore\n"));
    // The server's 700 ms fits inside this 1500 ms wait; the console, which ignores the request,
    // never ends by itself.
    Sheetlaunch::setEndWait(1500);
    ModalAnswerer closer;
    auto launcher = std::make_unique<Sheetlaunch>();
    launcher->show();
    launcher->hide();
    QVERIFY(!launcher->isVisible());
    QVERIFY(WindowMessenger::find(WindowProtocol::launcherTitle()));
    QTRY_VERIFY_WITH_TIMEOUT(
        ProcessControl::isProgramRunning("Sheetserver") && ProcessControl::isProgramRunning("Sheetdesk"), 30000);

    // Every number from 0 to 10 except 9, each with "{}" as payload, must leave the launcher and
    // both programs alone.
    for (int number : {0, 1, 2, 3, 4, 5, 6, 7, 8, 10})
        QVERIFY(WindowMessenger::send(WindowProtocol::launcherTitle(), number, 0, QByteArrayLiteral("{}")));
    QTest::qWait(1200);
    QVERIFY(m_exits.isEmpty());
    QVERIFY(closer.looks.isEmpty());
    QVERIFY(ProcessControl::isProgramRunning("Sheetserver") && ProcessControl::isProgramRunning("Sheetdesk"));

    QElapsedTimer clock;
    clock.start();
    QVERIFY(WindowMessenger::send(WindowProtocol::launcherTitle(), 9, 0, QByteArray()));
    QCOMPARE(m_exits, QList<int>{0});
    QVERIFY(!ProcessControl::isProgramRunning("Sheetserver"));
    QVERIFY(!ProcessControl::isProgramRunning("Sheetdesk"));
    // Only the server noted the request. The console ignored SIGTERM and was killed, so it wrote
    // nothing.
    QCOMPARE(endedLines(), (QStringList{"Sheetserver\tasked", "Sheetserver\tended"}));
    // At least the 1500 ms end wait passed, because the console was killed only once the wait ran
    // out.
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    QTest::qWait(1200);
    QVERIFY(closer.looks.isEmpty());
}

void TestLaunchControl::heldTitleEndsStartedPrograms()
{
    WindowReceiver holder;
    // Another receiver takes the launcher's title first, so the launcher cannot take it.
    QVERIFY(holder.listen(WindowProtocol::launcherTitle()));
    ModalAnswerer closer;
    auto launcher = std::make_unique<Sheetlaunch>();
    QTRY_VERIFY_WITH_TIMEOUT(
        ProcessControl::isProgramRunning("Sheetserver") && ProcessControl::isProgramRunning("Sheetdesk"), 30000);

    launcher->show();
    launcher->hide();
    // With the title held, showing the window records exit code 1 and ends both programs the
    // launcher started.
    QCOMPARE(m_exits, QList<int>{1});
    QVERIFY(!ProcessControl::isProgramRunning("Sheetserver"));
    QVERIFY(!ProcessControl::isProgramRunning("Sheetdesk"));
    // The title stays with its holder, and the watchdog is off.
    QVERIFY(holder.isListening());
    QTest::qWait(1200);
    QVERIFY(closer.looks.isEmpty());
}

QTEST_MAIN(TestLaunchControl)
#include "tst_launchcontrol.moc"
