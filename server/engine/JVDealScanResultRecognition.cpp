// The recognition loop of JVDealScanResult and the recognition of one sheet.

#include "JVDealScanResult.h"

#include "GlobalData.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"
#include "RecognitionEngine.h"
#include "RwOmr.h"
#include "ScanState.h"
#include "ServerGlobalData.h"
#include "SheetUtils.h"
#include "SyncEvent.h"
#include "auto_lock.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>
#include <iostream>
#include <memory>

using namespace WindowProtocol;

namespace {

using ChosenMap = QMap<QString, SubjectExceptItem>;

// Whether the engine's output images can be uploaded and reviewed: enough
// of them for the sheet's pages (one sheet per student only), each one an
// image of more than 0 bytes.
bool outputImagesUsable(const QString &ocrImagePaths, bool oneSheet)
{
    const QStringList parts = ocrImagePaths.split(QLatin1Char(','));
    if (oneSheet && parts.size() - 1 < GlobalData::g_iPageNum)
        return false;
    for (const QString &path : parts) {
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).size() <= 0 || QImage(path).isNull())
            return false;
    }
    return true;
}

// The chosen question of the last optional-question group of the card
// holding `ix`, as the engine reported it; ix and num stay otherwise.
void chosenQuestionOfGroup(SheetConf &layout, const ChosenMap &chosen, int &ix, int &num)
{
    const OptQuestionGroup *owner = nullptr;
    for (const OptQuestionGroup &group : layout.getChooseTopicGroups()) {
        if (group.ixList.contains(ix))
            owner = &group;
    }
    if (!owner)
        return;
    const int count = std::min(owner->ixList.size(), owner->numList.size());
    for (int j = 0; j < count; ++j) {
        const QString key =
            QStringLiteral("%1-%2-%3").arg(owner->ixList.at(j)).arg(owner->numList.at(j)).arg(owner->blockIndex);
        if (chosen.contains(key)) {
            ix = owner->ixList.at(j);
            num = owner->numList.at(j);
            return;
        }
    }
}

// The written-answer items a marker must look at in hand mode: those the
// engine flagged, and those whose score is beyond the item's full score.
// Items of an optional-question group answered with the wrong count are
// left to that group's own exception. The caller holds the card lock.
QByteArray handModeErrorData(const RwOmrResult &result, const QVector<RWChooseTopicRet> &countErrors,
                             const ChosenMap &chosen)
{
    RWSubjectInfo &subject = subjectInfo();
    QJsonArray errors;
    for (const RwOmrAnswerItem &item : result.answerItems) {
        if (item.ixs.empty() || item.nums.empty())
            continue;
        int ix = item.ixs.front();
        int num = item.nums.front();
        bool flagged = item.isException;
        if (flagged) {
            const bool inCountError = std::any_of(countErrors.begin(), countErrors.end(),
                                                  [ix](const RWChooseTopicRet &group) { return group.ixList.contains(ix); });
            if (inCountError)
                continue;
        }
        const double full = subject.scoreUtil.getScore(ix, QString::number(item.blockIndex));
        if (item.score > full || item.score < 0)
            flagged = true;
        if (!flagged)
            continue;
        chosenQuestionOfGroup(subject.layout, chosen, ix, num);
        errors.append(QJsonObject{{QStringLiteral("num"), num},
                                  {QStringLiteral("ix"), ix},
                                  {QStringLiteral("score"), double(item.score)},
                                  {QStringLiteral("blockIndex"), item.blockIndex}});
    }
    if (errors.isEmpty())
        return QByteArray();
    return QJsonDocument(errors).toJson(QJsonDocument::Compact);
}

} // namespace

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
        if (queued >= 2 && queued % 2 == 0)
            RecogniseSheet();
        SyncEvent::Wait(&GlobalData::g_hRecognitionEvent, 10);
    }
    return 0;
}

int JVDealScanResult::RunEngine(const QString &paths, RwOmrResult *result)
{
    EngineCall engine;
    {
        QMutexLocker locker(&m_answerCardMutex);
        engine = m_engine;
    }
    const QByteArray card = AnswerCard().toUtf8();
    const QByteArray pathBytes = paths.toLocal8Bit();
    try {
        InitRecognitionEngine();
        const int code = engine ? engine(pathBytes.constData(), card.constData(), result)
                                : RwOmrDo(pathBytes.constData(), card.constData(), result);
        g_zarorLogger(1) << "[JVDealScanResult::OCRProcess]:OCRDealResult " << code;
        return code;
    } catch (const std::exception &e) {
        std::cout << e.what() << std::endl;
        g_zarorLogger(4) << "[JVDealScanResult::OCRProcess]:OCRDealFatal" << e.what();
        return -1;
    }
}

void JVDealScanResult::SetLastImages(const QString &paths)
{
    QMutexLocker locker(&m_answerCardMutex);
    // A student's second sheet joins the first; a third starts anew.
    if (GlobalData::g_iSheetCount <= 1 || m_lastImages.split(QLatin1Char(',')).size() >= 4)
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
        subjectInfo().setAnswerCard(AnswerCard().toUtf8());

        QString paths;
        {
            auto_lock lock(GlobalData::g_recognitionQueueLock);
            const QString first = GlobalData::g_recognitionQueue.takeFirst();
            const QString second = GlobalData::g_recognitionQueue.takeFirst();
            paths = first + QLatin1Char(',') + second + QLatin1Char(',');
        }
        g_zarorLogger(1) << "imgPath " << paths;

        auto result = std::make_unique<RwOmrResult>();
        const int code = RunEngine(paths, result.get());
        const bool engineFailed = code < 0;
        record.errorCode = engineFailed ? 1 : GetErrorCodeByResult(code);

        ChosenMap chosen;
        record.AnswerInfo = BuildSubjectDataJson(*result, chosen);
        if (record.errorCode != 0)
            g_zarorLogger(2) << "[JVDealScanResult::OCRProcess]:recRetJson:" << record.AnswerInfo;
        record.Stusysid = ResultStudentId(*result, record.errorCode);
        g_zarorLogger(1) << "[JVDealScanResult::OCRProcess]:OCRProcess studentId " << record.Stusysid;
        if (engineFailed) {
            record.OcrImagepath = paths;
        } else {
            const size_t length = strnlen(result->imagePaths, sizeof result->imagePaths);
            record.OcrImagepath = QString::fromLocal8Bit(result->imagePaths, int(length)) + QLatin1Char(',');
        }
        record.Imagepath = paths;

        SetLastImages(paths);

        g_zarorLogger(1) << "[JVDealScanResult::OCRProcess]:OCR Image" << record.OcrImagepath;
        if (!outputImagesUsable(record.OcrImagepath, oneSheet))
            record.errorCode = 1;

        RWStudentInfo *student = currentStudentInfo();
        if (!record.AnswerInfo.isEmpty()) {
            student->reset();
            if (oneSheet)
                student->fromJson(record.AnswerInfo);
        }

        record.guid = createGuid();
        sendToAssitant(record);
        codeBefore = record.errorCode;
        const QVector<RWChooseTopicRet> countErrors = student->getChooseTopicExcepts();

        if (!oneSheet) {
            record.isAbsent = record.errorCode == 4 ? 1 : 0;
            record.Page = result->pageIndex;
            stored = DealSheetsOCRResult(record, notices) == 0;
        } else {
            if (GlobalData::g_iAnswerSheetType == 4)
                record.ErrorData = handModeErrorData(*result, countErrors, chosen);
            record.Page = 0;
            stored = DealOCRResult(record, notices) == 0;
        }
    }

    // A sheet rolled back left no rows to upload images for or to report.
    if (stored) {
        if (record.errorCode != codeBefore)
            sendToAssitant(record);
        else
            g_zarorLogger(0) << "[JVDealScanResult::OCRProcess]:sendToAssitant: " << record.guid << "  "
                             << record.Stusysid;
        {
            auto_lock lock(GlobalData::g_uploadImageQueueLock);
            if (!record.OcrImagepath.isEmpty() && GlobalData::g_iFirstCheck != 0)
                GlobalData::g_uploadImageQueue.append(record);
        }
        SyncEvent::Set(&GlobalData::g_hUploadImageEvent);
    }
    // Message 12 last: the sheet's rows are committed and no lock is held.
    SendNotices(notices);
}
