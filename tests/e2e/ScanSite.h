#pragma once

#include "ConsolePlay.h"
#include "ExamServiceStandIn.h"
#include "ObjectStoreStandIn.h"
#include "ProgramFolder.h"
#include "SheetSpec.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

class SheetRenderer;

// One school's scanning site on this machine: the exam-service, object-store
// and assistant stand-ins on loopback, a program folder with Sheetserver and
// the folder feeder, and the database as the console leaves it once the
// exam and its students are chosen.
class ScanSite
{
public:
    static constexpr const char *kExam = "12";
    static constexpr const char *kSubject = "3";
    static constexpr const char *kSchool = "7";
    static constexpr const char *kScanner = "Feeder";
    static constexpr int kDpi = 150;
    // Small batches, so a class is posted in several.
    static constexpr int kUploadDataCount = 8;

    struct Student
    {
        QString stuId;      // the exam service's id ("StudyID")
        QString sysId;      // the admission number on the sheet
        QString schoolId;   // StuSchoolId
    };

    // A ScanInfo or ScanInfoError row as the checks read it.
    struct Row
    {
        QString stuId;
        QString sysId;
        int page = 0;
        int state = 0;
        int errorCode = 0;
        QString ocrImages;
        QString uploadUrls;
        QString answerInfo;
    };

    // `card`: a file of tests/fixtures; `sheets`: sheets per student;
    // `dpi`: of the rendered pages and the scan settings; `feederRate`:
    // pages per minute the feeder scans at most (0: as fast as asked).
    explicit ScanSite(const QString &card, int sheets = 1, int dpi = kDpi, int feederRate = 0);
    ~ScanSite();
    ScanSite(const ScanSite &) = delete;
    ScanSite &operator=(const ScanSite &) = delete;

    // The stand-ins, the program folder and the database with the exam,
    // `students` and their placeholders; then Sheetserver. Empty on success,
    // else what failed.
    QString start(const QList<Student> &students);
    // The same site with the database as Sheetserver makes it: a console of
    // its own logs in and writes the exam and its students.
    QString startWithoutConsole();
    // Then Sheetlaunch in the program folder, as the operator starts the
    // client: it ends the server started so far and starts its own, and a
    // stand-in under the console's name, the console being the test's.
    QString startLauncher();
    QProcess *launcher() const { return m_launcher; }

    static Student student(int number);
    // A readable, normal sheet of the student's with answers of their own:
    // the admission number in the list and one question of the optional
    // group chosen. Sheet k of a card asks the questions of the first with
    // 20k added. The choice and the marked scores of the back differ for
    // every number up to 47, so no two pages are alike.
    static SheetSpec normalSheet(const Student &student, int number, int sheet = 0);
    // The sheet without the anchors of `dropped` (bit k: corner k), scanned
    // a little off the paper's place as real scans are: where its anchors
    // were printed is not where the card puts them on the page, so frames
    // moved onto them are frames the operator moved.
    static void dropAnchors(SheetSpec &spec, int dropped);
    int sheets() const { return m_sheets; }
    qint64 serverPid() const { return m_server ? m_server->processId() : 0; }
    // The program folder, for the files the server and the feeder write there.
    QString path(const QString &name) const { return m_folder.path(name); }
    QString imageFolder() const { return path(QStringLiteral("ScanImage/7/12/3")); }

    // Renders the pages of `spec` into the feeder's tray; `order` sorts the
    // sheets in the tray (the feeder takes the files by name).
    bool render(const SheetSpec &spec, const QString &order) const;
    int pagesInTray() const;
    // The console's re-recognition block (messages 15, 19) for the exception
    // row `guid` of the sheet `spec` was rendered from: each frame an
    // 80-pixel square on its anchor of the rendered pages.
    QByteArray reRecBlock(const QString &guid, const SheetSpec &spec) const;

    // The scan parameters of message 0, 10 (with the session), 1 or 18.
    QByteArray startScan() const;
    QByteArray examContext() const;
    QByteArray upload(bool severalSheets) const;
    // The console's scan: messages 10, 16, 20 and 0 as the console sends
    // them, then receiving until the scan job and its recognition have
    // ended (0, 4 and 13), each within `timeoutMs`.
    ConsolePlay playScan(int timeoutMs);
    // Message 1 (or 18), then receiving until 5 within `timeoutMs`.
    ConsolePlay playUpload(bool severalSheets, int timeoutMs) const;

    // The body of the exam service's "getScanConfig", as the console fetches it.
    QByteArray scanConfig();
    QByteArray sheetScore();

    // Polls the database until every row of `sysIds` is at State 3 or more,
    // at most `timeoutMs`. Empty on success, else the rows that stayed below.
    QString waitForStored(const QStringList &sysIds, int timeoutMs);
    // Polls until every stored ScanInfo row (but a duplicate's) and every
    // exception row with images has its URLs. Empty on success, else the
    // rows without.
    QString waitForUrls(int timeoutMs);
    // The rows waitForUrls waits for, without waiting; empty when none.
    QString withoutUrls();

    QList<Row> scanRows();
    QList<Row> errorRows();
    // The page files ("<guid>.png") of `folder` that no Imagepath of
    // ScanInfo or ScanInfoError names: sheets scanned but not stored.
    QStringList unnamedPages(const QString &folder);
    // The assistant's records, one JSON object each.
    QList<QJsonObject> assistantRecords() const;

    // The object keys of the row's URLs, each checked to be one object of
    // the store that holds the bytes of the row's image file at its place.
    // Empty, with `error` set, when one is not.
    QStringList imageKeys(const Row &row, QString *error);
    // How often the object store was asked to PUT each key; `failed` counts
    // the PUTs not answered 200.
    QMap<QString, int> putsByKey(int *failed);

    bool serverRunning() const;
    QString serverLog() const { return m_folder.logText(); }
    // Ends Sheetserver at once, as a power cut would.
    void killServer();
    // A new Sheetserver in the same folder. Empty on success, else what failed.
    QString restartServer();
    // "ok" when SQLite finds the database sound, else what it found.
    QString integrityCheck();

    ExamServiceStandIn &examService() { return m_exam; }
    ObjectStoreStandIn &objectStore() { return m_store; }

private:
    QString startServer();
    QString writeConsoleRows(const QList<Student> &students);
    QList<Row> rows(const QString &statement);
    QString belowStored(const QStringList &sysIds);

    QString m_card;
    int m_sheets;
    int m_dpi;
    int m_feederRate;
    std::unique_ptr<SheetRenderer> m_renderer;
    ProgramFolder m_folder;
    ExamServiceStandIn m_exam;
    ObjectStoreStandIn m_store;
    QProcess m_assistant;
    QString m_records;
    QProcess *m_server = nullptr;
    QProcess *m_launcher = nullptr;
    QString m_connection;
    QByteArray m_scanConfig;
};
