// The recognition loop of JVDealScanResult and the recognition of one sheet.

#include "JVDealScanResult.h"

#include "GlobalData.h"
#include "KillPoint.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"
#include "RecognitionEngine.h"
#include "RecognitionSteps.h"
#include "RwOmr.h"
#include "ScanState.h"
#include "ServerGlobalData.h"
#include "SheetUtils.h"
#include "SyncEvent.h"
#include "auto_lock.h"

#include <exception>
#include <iostream>
#include <memory>

using namespace RecognitionSteps;
using namespace WindowProtocol;

// Runs until m_stopRequested is set. It moves the scan state from 2 to 3 after telling the console
// the scan is complete. Once state 3 finds the queue empty, it reports the drain and returns the
// state to 0. Otherwise it recognises at most one sheet per pass and then waits on the recognition
// event with a timeout of 10.
int JVDealScanResult::OCRProcess()
{
    while (!m_stopRequested) {
        if (GlobalData::g_iScanState == 2) {
            SendToConsole(ToConsole::ScanComplete);
            GlobalData::g_iScanState = 3;
        }
        int queued = 0;
        {
            auto_lock lock(GlobalData::g_recognitionQueueLock);
            queued = GlobalData::g_recognitionQueue.size();
        }
        if (GlobalData::g_iScanState == 3 && queued == 0) {
            SendToConsole(ToConsole::RecognitionDrained);
            GlobalData::g_iScanState = 0;
        }
        // Each sheet is two page files, so an odd count means a second page is still arriving. For
        // example, 3 queued waits, while 4 queued recognises one sheet and leaves 2. This check is
        // also what guarantees RecogniseSheet at least two entries to take.
        if (queued >= 2 && queued % 2 == 0)
            RecogniseSheet();
        SyncEvent::Wait(&GlobalData::g_hRecognitionEvent, 10);
    }
    return 0;
}

// The engine callable is copied under the card mutex, so a replacement during the call affects
// only the next sheet. An empty callable falls back to RwOmrDo. The paths string has the form
// "a,b,".
int JVDealScanResult::RunEngine(const QString &paths, RwOmrResult *result)
{
    EngineCall engine;
    {
        QMutexLocker locker(&m_answerCardMutex);
        engine = m_engine;
    }
    const QByteArray card = AnswerCard().toUtf8();
    const QByteArray pathBytes = paths.toLocal8Bit();
    const int code = CallEngine("[JVDealScanResult::OCRProcess]:OCRDealFatal", [&] {
        return engine ? engine(pathBytes.constData(), card.constData(), result)
                      : RwOmrDo(pathBytes.constData(), card.constData(), result);
    });
    if (code >= 0)
        g_zarorLogger(1) << "[JVDealScanResult::OCRProcess]:OCRDealResult " << code;
    return code;
}

// The engine is initialised before every call. Only a std::exception is caught and turned into -1,
// which callers treat as an engine failure. Any other exception propagates.
int JVDealScanResult::CallEngine(const char *fatalLine, const std::function<int()> &call)
{
    try {
        InitRecognitionEngine();
        return call();
    } catch (const std::exception &e) {
        std::cout << e.what() << std::endl;
        g_zarorLogger(4) << fatalLine << e.what();
        return -1;
    }
}

void JVDealScanResult::QueueForUpload(const ScanErrorInfo &record)
{
    {
        auto_lock lock(GlobalData::g_uploadImageQueueLock);
        // The record is queued only when it has output images and g_iFirstCheck is non-zero. The
        // upload event below is set either way.
        if (!record.OcrImagepath.isEmpty() && GlobalData::g_iFirstCheck != 0)
            GlobalData::g_uploadImageQueue.append(record);
    }
    SyncEvent::Set(&GlobalData::g_hUploadImageEvent);
}

// The record was already sent to the assistant once, before storing, with codeBefore. It is sent
// again only when storing changed the code, for instance to a duplicate or an anomaly code.
void JVDealScanResult::ReportStored(ScanErrorInfo &record, int codeBefore)
{
    if (record.errorCode != codeBefore)
        sendToAssitant(record);
    else
        g_zarorLogger(0) << "[JVDealScanResult::OCRProcess]:sendToAssitant: " << record.guid << "  " << record.Stusysid;
    QueueForUpload(record);
}

void JVDealScanResult::SetLastImages(const QString &paths)
{
    QMutexLocker locker(&m_answerCardMutex);
    // A student's sheets join each other (two page files each, every one
    // followed by ","); the sheet after the card's last starts anew.
    const int sheets = GlobalData::g_iSheetCount;
    // Each call adds "a,b," (two commas). With 2 sheets, the first call leaves 2 commas, which is
    // below 4, so the next call appends. The third call finds 4, which is at least 4, so it starts
    // over.
    if (sheets <= 1 || m_lastImages.count(QLatin1Char(',')) >= 2 * sheets)
        m_lastImages = paths;
    else
        m_lastImages += paths;
}

void JVDealScanResult::RecogniseSheet()
{
    int queued = 0;
    {
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        queued = GlobalData::g_recognitionQueue.size();
    }
    g_zarorLogger(1) << "[JVDealScanResult::OCRProcess]:OCRProcess OCRStartNum:" << queued;

    const bool oneSheet = GlobalData::g_iSheetCount <= 1;
    ScanErrorInfo record;
    int codeBefore = 0;
    SheetNotices notices;
    bool stored = true;
    {
        // One consistent card and template student for the whole sheet,
        // its storing included; taken before the storing's transaction.
        auto_lock cardLock(subjectInfo().cardLock());
        // Sets the card under the same lock that the storing below runs under.
        subjectInfo().setAnswerCard(AnswerCard().toUtf8());

        QString paths;
        {
            auto_lock lock(GlobalData::g_recognitionQueueLock);
            const QString first = GlobalData::g_recognitionQueue.takeFirst();
            // Relies on OCRProcess having seen at least two queued entries.
            const QString second = GlobalData::g_recognitionQueue.takeFirst();
            paths = first + QLatin1Char(',') + second + QLatin1Char(',');
        }
        g_zarorLogger(1) << "imgPath " << paths;

        auto result = std::make_unique<RwOmrResult>();
        const int code = RunEngine(paths, result.get());
        const bool engineFailed = code < 0;
        // An engine failure gets code 1, the same code given below to unusable output images.
        record.errorCode = engineFailed ? 1 : GetErrorCodeByResult(code);

        ChosenMap chosen;
        record.AnswerInfo = BuildSubjectDataJson(*result, chosen);
        if (record.errorCode != 0)
            g_zarorLogger(2) << "[JVDealScanResult::OCRProcess]:recRetJson:" << record.AnswerInfo;
        record.Stusysid = ResultStudentId(*result, record.errorCode);
        g_zarorLogger(1) << "[JVDealScanResult::OCRProcess]:OCRProcess studentId " << record.Stusysid;
        // Without engine output, the input files stand in as the output images.
        record.OcrImagepath = engineFailed ? paths : OutputImagePaths(*result);
        record.Imagepath = paths;

        // Records the student's sheets for RequeueLastImages.
        SetLastImages(paths);

        g_zarorLogger(1) << "[JVDealScanResult::OCRProcess]:OCR Image" << record.OcrImagepath;
        if (!OutputImagesUsable(record.OcrImagepath, oneSheet))
            record.errorCode = 1;

        RWStudentInfo *student = currentStudentInfo();
        // The template student is reset only when there is answer JSON. It is refilled only for a
        // one-sheet card.
        if (!record.AnswerInfo.isEmpty()) {
            student->reset();
            if (oneSheet)
                student->fromJson(record.AnswerInfo);
        }

        // Creates the guid and notifies the assistant before storing. codeBefore lets ReportStored
        // compare the code after storing.
        record.guid = createGuid();
        sendToAssitant(record);
        codeBefore = record.errorCode;
        const QVector<RWChooseTopicRet> countErrors = student->getChooseTopicExcepts();

        // Multi-sheet cards store one page at a time, at the engine's page index. Hand mode (type
        // 4) adds subjective error data, which leads to a subjective row.
        if (!oneSheet) {
            record.isAbsent = record.errorCode == 4 ? 1 : 0;
            record.Page = result->pageIndex;
            stored = DealSheetsOCRResult(record, notices) == 0;
        } else {
            if (GlobalData::g_iAnswerSheetType == 4)
                record.ErrorData = HandModeErrorData(*result, countErrors, chosen);
            record.Page = 0;
            stored = DealOCRResult(record, notices) == 0;
        }
    }

    // A sheet rolled back left no rows to upload images for or to report.
    if (stored) {
        KillPoint::reach("sheet-committed");
        ReportStored(record, codeBefore);
    }
    // Message 12 last: the sheet's rows are committed and no lock is held.
    SendNotices(notices);
}
