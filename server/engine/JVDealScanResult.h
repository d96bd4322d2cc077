#pragma once

#include "CThread.h"
#include "RWDataManager.h"
#include "ScanErrorInfo.h"
#include "SubjectExceptItem.h"
#include "WindowProtocol.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <future>
#include <optional>

class ConsoleLink;
struct ReRecBlock;
struct RwOmrResult;

// The server's recognition worker: one program-wide object whose thread
// recognises the queued sheets, and which carries the re-recognitions of
// single pages and unacceptable sheets on the GUI thread.
//
// A sheet is recognised and stored under the subject context's card lock
// (RWSubjectInfo::cardLock()), taken before any database transaction; no
// lock is held while a message to the console waits for its answer.
class JVDealScanResult : public CThread
{
public:
    // The engine's recognition call, RwOmrDo by default.
    using EngineCall = std::function<int(const char *paths, const char *card, RwOmrResult *result)>;

    // The program-wide object, created on the first call; never freed.
    static JVDealScanResult *Instance();

    // The link through which results reach the console; null sends nothing.
    void SetConsoleLink(const ConsoleLink *link);

    // Starts the recognition loop at the highest priority (best effort).
    bool StartThread();
    // Ends the loop after its current pass and waits for it; the process
    // may then end without the thread touching freed state. Nothing
    // happens when the loop is not running.
    void StopThread();
    // Tests wrap the engine call to spoil what it writes; null restores it.
    void SetEngineCall(EngineCall call);

    // Loads the answer card of the current exam and subject from the file
    // the console recorded in ExamInfo: 0 when loaded, -1 when not.
    int LoadAnswerCard();
    // The card text given to the engine with every sheet; empty when none.
    QString AnswerCard() const;

    // Puts the recognised, normal or absent pages whose images are not in
    // the store (State 1) back into the image-upload queue. Always 0.
    int InitScanInfo();
    // Puts the exception pages (State 2) with engine images but no URLs back
    // into the image-upload queue. Always 0.
    int LoadUnuploadedRows();

    // What a stored sheet tells the others: message 12's text, and the
    // assistant records of earlier sheets the storing wrote rows for (only
    // when the sheet was committed). Sent by SendNotices once the sheet's
    // rows are committed (after the caller's own commit when the storing ran
    // inside the caller's transaction) and no lock is held, so the console
    // never reads rows that are not committed yet.
    struct SheetNotices
    {
        QString scanItemComplete;
        QList<ScanErrorInfo> assistantRecords;
    };

    // Stores one sheet of a student with one sheet, whole or not at all, in
    // one transaction on the calling thread's connection (a savepoint inside
    // the caller's transaction). The caller holds the card lock. Gives the
    // record a new guid and may change its errorCode, ObjectExcept and
    // ChooseTopicExcept. 0 when the sheet's rows were committed, -1 when
    // they were rolled back; `notices` is filled in both cases.
    int DealOCRResult(ScanErrorInfo &record, SheetNotices &notices);
    // Stores one page of a student with several sheets, the same way: the
    // page's row, its duplicate marking, the partner-page codes (8 until all
    // the student's pages are in, then 0 on all of them) and, once the
    // student is complete, the optional-question and subjective rows of
    // RWDataManager::dealException, all in one transaction. Gives the record
    // a new guid and may change its errorCode.
    int DealSheetsOCRResult(ScanErrorInfo &record, SheetNotices &notices);
    // Sends the assistant records, then message 12. Call with no lock held.
    void SendNotices(SheetNotices &notices);

    // Message 17: recognises the request's page image as the sheet its Page
    // names (AppointedSheet) and stores it as a page of a student with
    // several sheets, for the student the request names (for an unacceptable
    // page, errorCode 1, the student the engine reads). Unless a duplicate
    // row holds it, that student's row of the page is first reset to not
    // scanned; the reset and the storing are one transaction. Runs under the
    // card lock and sends message 12 after it. Always 0.
    int DealAppointPage(ScanErrorInfo request);
    // The sheet a message-17 request names, in the console's numbering of
    // the Page column: 2 when `sheets` is 2, else 1.
    static int AppointedSheet(int sheets);
    // Message 11: the page files of the last recognised student go back into
    // the recognition queue, recognised again as a first check (Type 0).
    // Always false.
    bool RequeueLastImages();
    // Messages 15 and 19: recognises the unacceptable sheet of the block's
    // guid again on the operator's anchor frames and, when it is now
    // readable, stores it like a scanned sheet and settles its old rows
    // (deleted, or marked handled with the recognised admission number when
    // the sheet is normal) in one transaction. True when that committed.
    bool DealunqualifiedImage(const ReRecBlock &block);

    // The sheet's row writers. ErrorDataToDataBase inserts one open
    // ScanInfoError row (a record with errorCode 6 writes nothing and
    // succeeds); ChangeDataToDataBase fills the student's ScanInfo page row
    // with the sheet (true also when no row matched). False when the
    // statement failed. An error row carries the current scan's type in
    // FirstCheck unless `firstCheck` names the scan that made its sheet.
    bool ErrorDataToDataBase(ScanErrorInfo &record, std::optional<int> firstCheck = std::nullopt);
    bool ChangeDataToDataBase(ScanErrorInfo &record);
    // Whether the admission number has a ScanInfo row (is in the student
    // list), a stored sheet, a stored page `page`; false also when the
    // statement failed. The Count forms tell a failure apart (nullopt).
    bool IsStuIdExist(QString stusysid);
    bool IsStuIdScanned(QString stusysid);
    bool IsPageScanned(QString stusysid, int page);
    // The same answers; nullopt when the statement failed.
    static std::optional<bool> StuIdExists(const QString &stusysid);
    static std::optional<bool> StuIdScanned(const QString &stusysid);
    static std::optional<bool> PageScanned(const QString &stusysid, int page);
    // Whether no page of the student other than `page` is stored with
    // errorCode 0 or 8 (false also when the statement failed).
    bool NoOtherPageScanned(QString stusysid, int page);

    // Writes one assistant record for the sheet; false when nothing was
    // written (no source image, no guid, ids that are not positive numbers,
    // no pipe, or a failed write).
    bool sendToAssitant(ScanErrorInfo &record);
    // The source image of a page file (the PNG page itself, or the
    // "_ori.jpg" beside a BMP page); empty when that file does not exist.
    static QString GetOriImagePath(QString pagePath);
    // The object-store keys of one or two source images, ","-joined.
    static QString GetUploadUrl(QString imagePaths, int errorCode);
    // The Stuid of the student's ScanInfo row; empty when there is none.
    static QString GetStuId(const QString &stusysid);
    // Whether a normal sheet's objective marks look wrong: a single choice
    // with several marks, or more unmarked items than NoChooseNum allows.
    static bool IsObjectAbnormal(const QString &answerInfo);

    // Row error code of an engine return code: 0 normal, 4 absent, 1 unusable.
    static int GetErrorCodeByResult(int code);
    // Type name of an engine question-type code; "TypeInvalid" when unknown.
    static QString GetTopicTypeName(int code);
    // The AnswerInfo text of an engine result. Adds the optional questions
    // the student chose to `chosen`, keyed "ix-num-0".
    static QByteArray BuildSubjectDataJson(const RwOmrResult &result,
                                           QMap<QString, SubjectExceptItem> &chosen);

protected:
    int ThreadProc() override;

private:
    JVDealScanResult() = default;

    // The loop: reports the end of scanning and of recognition, and
    // recognises one sheet per pass.
    int OCRProcess();
    // Recognises the first two queued paths as one sheet and hands it on.
    void RecogniseSheet();
    // Runs the engine on the paths text; the code, or -1 after an exception.
    int RunEngine(const QString &paths, RwOmrResult *result);
    // Runs one engine entry with fresh parameters; -1 after an exception of
    // the engine, logged at Fatal after `fatalLine`.
    static int CallEngine(const char *fatalLine, const std::function<int()> &call);
    // Queues a stored sheet for the image upload (not a first check's).
    void QueueForUpload(const ScanErrorInfo &record);
    // After a sheet was stored: its second assistant record when the storing
    // changed its errorCode, then the image upload.
    void ReportStored(ScanErrorInfo &record, int codeBefore);
    void SendToConsole(WindowProtocol::ToConsole::Message type);
    // Message 12's text for a stored sheet or page.
    static QString ScanItemCompleteText(const ScanErrorInfo &record, int errorType);
    void SetLastImages(const QString &paths);

    std::atomic<const ConsoleLink *> m_console{nullptr};
    // Judges a multi-sheet student once all their pages are stored.
    RWDataManager m_dataManager{RWDataManager::Program::Server};
    // Guards the card text, the last images and the engine call, which the
    // GUI thread writes while the recognition thread reads them.
    mutable QMutex m_answerCardMutex;
    QString m_strAnswerCard;
    // The page files of the last recognised student, for message 11.
    QString m_lastImages;
    EngineCall m_engine;
    std::atomic<bool> m_stopRequested{false};
    bool m_running = false;
    std::promise<void> m_finished;
};
