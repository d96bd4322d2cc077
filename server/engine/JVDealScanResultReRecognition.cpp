// The re-recognitions the console asks for on the GUI thread: one page for a
// corrected student, the last student of a first check, and an unacceptable
// sheet on the operator's anchor frames.

#include "JVDealScanResult.h"

#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"
#include "ReRecBlock.h"
#include "RecognitionEngine.h"
#include "RecognitionSteps.h"
#include "RwOmr.h"
#include "ServerGlobalData.h"
#include "SheetUtils.h"
#include "StoreStatements.h"
#include "auto_lock.h"

#include <QDebug>
#include <QSqlError>

#include <memory>

using namespace RecognitionSteps;
using namespace StoreStatements;

namespace {

const char kAppointPrefix[] = "[JVDealScanResult::DealAppointPage]:";
const char kUnqualifiedPrefix[] = "[JVDealScanResult::DealunqualifiedImage]:";

// Resets the student's row of the page to not scanned, unless a duplicate
// row of that page exists. The check is part of the one statement, so it
// cannot fail on its own and pass for "no duplicate". False, logged, when the
// statement fails: the caller then stores nothing.
bool resetCorrectedPage(const QString &stusysid, int page)
{
    QSqlQuery reset = pageRowUpdate({JV_STATE_UNSCANNED, QStringLiteral(""), QStringLiteral(""), QStringLiteral(""),
                                     QStringLiteral(""), JV_ERR_UNSCANNED, QStringLiteral(""), -1, 0},
                                    stusysid, page,
                                    QStringLiteral(" and not exists (select 1 from ScanInfoError e where e.Examid = "
                                                   "ScanInfo.Examid and e.SubJectid = ScanInfo.SubJectid and "
                                                   "e.Schoolid = ScanInfo.Schoolid and e.Stusysid = ScanInfo.Stusysid "
                                                   "and e.Page = ScanInfo.Page and e.errorCode = 5)"));
    if (reset.exec())
        return true;
    g_zarorLogger(3) << kAppointPrefix << "page reset failed, nothing stored: " << reset.lastError().text();
    return false;
}

// The old rows of a re-recognised sheet: deleted, or, when the sheet is now
// normal, marked handled with the admission number it was read with.
bool settleOldRows(const QString &guid, const ScanErrorInfo &record)
{
    QSqlQuery query = record.errorCode != JV_ERR_NONE
        ? prepared(QStringLiteral("DELETE FROM ScanInfoError WHERE guid = ? AND errorCode = 1"), {guid})
        : prepared(QStringLiteral("update ScanInfoError set State = 2, Stusysid = ?,UpdataTime = "
                                  "datetime('now','localtime') WHERE guid = ? AND errorCode = 1"),
                   {record.Stusysid, guid});
    if (query.exec())
        return true;
    qDebug() << query.lastError().text();
    return false;
}

} // namespace

int JVDealScanResult::AppointedSheet(int sheets)
{
    return sheets == 2 ? 2 : 1;
}

int JVDealScanResult::DealAppointPage(ScanErrorInfo request)
{
    const int page = AppointedSheet(request.Page);
    ScanErrorInfo record;
    std::optional<SheetNotices> notices;
    int codeBefore = 0;
    bool stored = false;
    {
        auto_lock cardLock(subjectInfo().cardLock());
        const QByteArray card = AnswerCard().toUtf8();
        const QByteArray path = request.Imagepath.toLocal8Bit();
        auto result = std::make_unique<RwOmrResult>();
        const int code = CallEngine("[JVDealScanResult::OCRProcess]:OCRDealFatal", [&] {
            return RwOmrDoAppointPage(path.constData(), card.constData(), page - 1, result.get());
        });
        const bool engineFailed = code < 0;
        const int engineError = engineFailed ? JV_ERR_IMAGE : GetErrorCodeByResult(code);
        // The operator names the student, except for an unacceptable page,
        // whose student the engine reads.
        const bool operatorNames = !engineFailed && request.errorCode != JV_ERR_IMAGE;

        ChosenMap chosen;
        record.AnswerInfo = BuildSubjectDataJson(*result, chosen);
        if (engineError != JV_ERR_NONE)
            g_zarorLogger(2) << "[JVDealScanResult::OCRProcess]:recRetJson:" << record.AnswerInfo;
        record.errorCode = engineError;
        if (!operatorNames)
            record.Stusysid = ResultStudentId(*result, engineError);
        else
            record.Stusysid = request.Stusysid.isEmpty() || engineError == JV_ERR_IMAGE ? QStringLiteral("XXXXXXXX")
                                                                                       : request.Stusysid;
        record.OcrImagepath = engineFailed ? request.Imagepath + QLatin1Char(',') : OutputImagePaths(*result);
        record.Imagepath = request.Imagepath;
        if (!OutputImagesUsable(record.OcrImagepath, false))
            record.errorCode = JV_ERR_IMAGE;

        record.guid = createGuid();
        sendToAssitant(record);
        codeBefore = record.errorCode;
        record.Page = result->pageIndex;
        record.isAbsent = engineError == JV_ERR_ABSENT ? 1 : 0;

        // The reset is undone with a page that cannot be stored, and is not
        // made for one that is stored as unacceptable, under no student.
        DbTransaction transaction;
        if (!transaction.isActive()) {
            g_zarorLogger(3) << kAppointPrefix << "DataBase begin Error";
        } else {
            const bool reset = !operatorNames || record.errorCode == JV_ERR_IMAGE
                || resetCorrectedPage(request.Stusysid, page);
            notices.emplace();
            stored = reset && DealSheetsOCRResult(record, *notices) == 0;
            if (stored && !transaction.commit()) {
                g_zarorLogger(3) << kAppointPrefix << "DataBase commit Error";
                stored = false;
            }
        }
    }

    if (stored)
        ReportStored(record, codeBefore);
    if (notices) {
        if (!stored)
            notices->assistantRecords.clear();
        SendNotices(*notices);
    }
    return 0;
}

bool JVDealScanResult::RequeueLastImages()
{
    // The checked sheets come back as a normal scan: the console's queued
    // start (Type 1) may arrive only after they are stored.
    GlobalData::g_iFirstCheck = 1;
    QString lastImages;
    {
        QMutexLocker locker(&m_answerCardMutex);
        lastImages = m_lastImages;
    }
    // One path at a time: the recognition thread may start on the first
    // sheet while the rest are still being queued.
    for (const QString &path : lastImages.split(QLatin1Char(','))) {
        if (path.isEmpty())
            continue;
        auto_lock lock(GlobalData::g_recognitionQueueLock);
        GlobalData::g_recognitionQueue.append(path);
    }
    return false;
}

bool JVDealScanResult::DealunqualifiedImage(const ReRecBlock &block)
{
    const QString guid = block.guidFromText();
    QString paths;
    {
        QSqlQuery query = prepared(QStringLiteral("SELECT * from ScanInfoError WHERE guid = ? AND errorCode = 1"), {guid});
        if (!query.exec()) {
            g_zarorLogger(3) << kUnqualifiedPrefix << query.lastError().text();
            return false;
        }
        while (query.next())
            paths = query.value(6).toString();
    }

    RwOmrAnchorFrame frames[ReRecBlock::kCorners * ReRecBlock::kPages];
    for (int p = 0; p < ReRecBlock::kPages; ++p) {
        for (int k = 0; k < ReRecBlock::kCorners; ++k) {
            const AnchorRect &rect = block.anchor(k, p);
            RwOmrAnchorFrame &frame = frames[ReRecBlock::kCorners * p + k];
            frame.x = rect.x;
            frame.y = rect.y;
            frame.width = rect.width;
            frame.height = rect.height;
        }
    }

    const bool oneSheet = GlobalData::g_iSheetCount <= 1;
    ScanErrorInfo record;
    std::optional<SheetNotices> notices;
    bool stored = false;
    {
        auto_lock cardLock(subjectInfo().cardLock());
        const QByteArray card = AnswerCard().toUtf8();
        const QByteArray pathBytes = paths.toLocal8Bit();
        auto result = std::make_unique<RwOmrResult>();
        const int code = CallEngine("[JVDealScanResult::DealunqualifiedImage]:OCRDealFatal", [&] {
            return RwOmrSpecDo(pathBytes.constData(), card.constData(), frames, result.get());
        });
        const int engineError = code < 0 ? JV_ERR_IMAGE : GetErrorCodeByResult(code);

        record.Stusysid = ResultStudentId(*result, engineError);
        g_zarorLogger(1) << kUnqualifiedPrefix << "OCRProcess studentId " << record.Stusysid;
        record.OcrImagepath = OutputImagePaths(*result);
        ChosenMap chosen;
        record.AnswerInfo = BuildSubjectDataJson(*result, chosen);
        record.UploadImagepath = QStringLiteral("");
        record.Imagepath = paths;
        record.errorCode = engineError;

        RWStudentInfo *student = currentStudentInfo();
        if (!record.AnswerInfo.isEmpty()) {
            student->reset();
            if (oneSheet)
                student->fromJson(record.AnswerInfo);
        }
        g_zarorLogger(1) << kUnqualifiedPrefix << "OCR Image" << record.OcrImagepath;
        if (!OutputImagesUsable(record.OcrImagepath, oneSheet))
            record.errorCode = JV_ERR_IMAGE;
        // Still unreadable: nothing is stored and the old rows stay.
        if (record.errorCode == JV_ERR_IMAGE)
            return false;
        const QVector<RWChooseTopicRet> countErrors = student->getChooseTopicExcepts();

        DbTransaction transaction;
        if (!transaction.isActive()) {
            g_zarorLogger(3) << kUnqualifiedPrefix << "DataBase begin Error";
            return false;
        }
        notices.emplace();
        if (!oneSheet) {
            record.isAbsent = record.errorCode == JV_ERR_ABSENT ? 1 : 0;
            record.Page = result->pageIndex;
            stored = DealSheetsOCRResult(record, *notices) == 0;
        } else {
            if (GlobalData::g_iAnswerSheetType == 4)
                record.ErrorData = HandModeErrorData(*result, countErrors, chosen);
            record.Page = 0;
            stored = DealOCRResult(record, *notices) == 0;
        }
        // The old rows go only with the new ones, so a retry never stores
        // the sheet twice.
        if (stored && !settleOldRows(guid, record)) {
            g_zarorLogger(3) << kUnqualifiedPrefix << "DataBase settle Error";
            stored = false;
        }
        if (stored && !transaction.commit()) {
            g_zarorLogger(3) << kUnqualifiedPrefix << "DataBase commit Error";
            stored = false;
        }
    }

    if (stored)
        QueueForUpload(record);
    if (!stored)
        notices->assistantRecords.clear();
    SendNotices(*notices);
    return stored;
}
