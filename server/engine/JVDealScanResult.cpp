#include "JVDealScanResult.h"

#include "ConsoleLink.h"
#include "DbConnection.h"
#include "GlobalData.h"
#include "RWSubjectInfo.h"
#include "RwOmr.h"
#include "ServerGlobalData.h"
#include "SyncEvent.h"
#include "auto_lock.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

#include <optional>

namespace {

// The ScanInfo rows of the current exam, subject and school that `condition`
// selects, as image-upload records; nullopt when the statement failed.
std::optional<QList<ScanErrorInfo>> pendingRecords(const QString &condition, const QVariantList &values,
                                                   bool ownCodeAndPage)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    // Stored order: an index chosen for the condition must not reorder the queue.
    query.prepare(QStringLiteral("select * from ScanInfo where  Examid = ? and SubJectid = ? and Schoolid = ?")
                  + condition + QStringLiteral(" order by rowid"));
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    query.addBindValue(context.schoolId);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return std::nullopt;

    QList<ScanErrorInfo> records;
    while (query.next()) {
        ScanErrorInfo record;
        record.Stusysid = query.value(QStringLiteral("Stusysid")).toString();
        record.Imagepath = query.value(QStringLiteral("Imagepath")).toString();
        record.OcrImagepath = query.value(QStringLiteral("OcrImagepath")).toString();
        record.AnswerInfo = query.value(QStringLiteral("AnswerInfo")).toByteArray();
        record.ObjectExcept = query.value(QStringLiteral("tips")).toString();
        record.Page = query.value(QStringLiteral("Page")).toInt();
        if (ownCodeAndPage) {
            // The uploader settles the row by its page and keeps an exception
            // page below "answers ready" while its code stands.
            record.errorCode = query.value(QStringLiteral("errorCode")).toInt();
        } else {
            record.isAbsent = query.value(QStringLiteral("isAbsent")).toInt();
        }
        records.append(record);
    }
    return records;
}

// Replaces the image-upload queue (and the records waiting out a retry,
// whose rows are read again) in one critical section, so the uploader never
// sees it half refilled; a failed read leaves it empty.
void replaceUploadQueue(const std::optional<QList<ScanErrorInfo>> &records)
{
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    GlobalData::clearUploadImageQueue();
    if (records)
        GlobalData::g_uploadImageQueue.append(*records);
}

} // namespace

JVDealScanResult *JVDealScanResult::Instance()
{
    static JVDealScanResult *const instance = new JVDealScanResult;
    return instance;
}

void JVDealScanResult::SetConsoleLink(const ConsoleLink *link)
{
    m_console = link;
}

void JVDealScanResult::SendToConsole(WindowProtocol::ToConsole::Message type)
{
    if (const ConsoleLink *console = m_console.load())
        console->send(type, QString());
}

bool JVDealScanResult::StartThread()
{
    m_stopRequested = false;
    m_finished = std::promise<void>();
    m_running = Start();
    SetPriority(PriorityHighest);
    return true;
}

void JVDealScanResult::StopThread()
{
    if (!m_running)
        return;
    m_running = false;
    m_stopRequested = true;
    SyncEvent::Set(&GlobalData::g_hRecognitionEvent);
    m_finished.get_future().wait();
}

void JVDealScanResult::SetEngineCall(EngineCall call)
{
    QMutexLocker locker(&m_answerCardMutex);
    m_engine = std::move(call);
}

int JVDealScanResult::ThreadProc()
{
    OCRProcess();
    m_finished.set_value();
    return 0;
}

int JVDealScanResult::LoadAnswerCard()
{
    {
        QMutexLocker locker(&m_answerCardMutex);
        m_lastImages.clear();
    }

    const GlobalData::ExamContext context = GlobalData::examContext();
    QString path;
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("select * from ExamInfo where ExamId = ? and SubJectid = ?"));
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    if (query.exec()) {
        while (query.next())
            path = query.value(QStringLiteral("AnswerCardPath")).toString();
    }

    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        QMutexLocker locker(&m_answerCardMutex);
        m_strAnswerCard.clear();
        return -1;
    }
    const QString card = QString::fromUtf8(file.readAll());
    file.close();
    {
        QMutexLocker locker(&m_answerCardMutex);
        m_strAnswerCard = card;
    }
    subjectInfo().setAnswerCard(card.toUtf8());
    return 0;
}

QString JVDealScanResult::AnswerCard() const
{
    QMutexLocker locker(&m_answerCardMutex);
    return m_strAnswerCard;
}

int JVDealScanResult::InitScanInfo()
{
    // Only normal or absent pages: an exception page waits for the operator.
    replaceUploadQueue(pendingRecords(QStringLiteral(" and State = ? and errorCode in (?,?)"), {1, 0, 4}, false));
    SyncEvent::Set(&GlobalData::g_hUploadImageEvent);
    return 0;
}

int JVDealScanResult::LoadUnuploadedRows()
{
    replaceUploadQueue(pendingRecords(QStringLiteral(" and State = ? and OcrImagepath <> '' and UploadImagepath = '' "),
                                      {2}, true));
    return 0;
}
