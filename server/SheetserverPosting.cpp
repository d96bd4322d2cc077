// The main object's answer posting: the pending batches go to the exam
// service one at a time, on the GUI thread, and their outcome moves the rows.
#include "Sheetserver.h"

#include "JVDealScanResult.h"
#include "KillPoint.h"
#include "Loggers.h"
#include "SecretMask.h"
#include "ServerData.h"
#include "ServerGlobalData.h"
#include "StuInfoBatch.h"
#include "SyncEvent.h"
#include "auto_lock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <memory>

using namespace WindowProtocol;

namespace {

const QString kSingle = QStringLiteral("single");
const QString kComplete = QStringLiteral("cpmpulate");
const QString kPartlyFailed = QStringLiteral("上传结束，部分学生因数据不完整而上传失败");
const QString kNetworkError = QStringLiteral("网络错误，请检查网络或联系管理员。");
const QString kCardChanged = QStringLiteral("上传失败！答题卡结构发生变化，请联系管理员");

// The texts of the refusal codes 201 to 204.
const QString kRefusals[] = {
    QStringLiteral("当前学科已结束阅卷，如需上传数据请重新开始阅卷"),
    QStringLiteral("上传失败,当前学科已被管理员删除，如需上传请重新新建考试扫描上传"),
    QStringLiteral("上传失败,当前考试/学科/学校/学生信息为空,请检查考试/学科/学校/学生是否存在"),
    QStringLiteral("上传失败,扫描上传的答题卡与系统绑定的答题卡题号不一致"),
};

// Called with the list's lock held.
void logPendingCount()
{
    g_zarorLogger(1) << "[Sheetserver::finishedSlot]:GlobalData::m_hUploadstuInfoMutex num :"
                     << GlobalData::g_stuInfoBatchList.size();
}

// A student id as text, whether the service sent a string or a number; a
// number that is not whole gives no id.
QString studentIdText(const QJsonValue &value)
{
    if (value.isString())
        return value.toString();
    if (!value.isDouble())
        return QString();
    const double id = value.toDouble();
    constexpr double kExactLimit = 9007199254740992.0; // 2^53
    if (std::trunc(id) != id || std::fabs(id) >= kExactLimit)
        return QString();
    return QString::number(static_cast<qint64>(id));
}

bool sameIds(const GlobalData::ExamContext &a, const GlobalData::ExamContext &b)
{
    return a.examId == b.examId && a.subjectId == b.subjectId && a.schoolId == b.schoolId;
}

} // namespace

struct Sheetserver::PostOutcome
{
    bool accepted = false;
    // For a failed post: what the console is told.
    QString text = kNetworkError;
    QVector<QString> refused;
};

void Sheetserver::OnSendStuInfo(QString zsStuInfo, QStringList StuList)
{
    Q_UNUSED(zsStuInfo)
    Q_UNUSED(StuList)
    // A loop, so a long run of batches does not deepen the stack. While a
    // post waits for its reply, further calls come from its nested loop and
    // leave the list alone.
    while (m_bPostIdle) {
        StuInfoBatch entry;
        int runId = 0;
        {
            auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
            logPendingCount();
            if (GlobalData::g_stuInfoBatchList.isEmpty())
                return;
            entry = GlobalData::g_stuInfoBatchList.takeFirst();
            logPendingCount();
            runId = GlobalData::g_iUploadRunId;
            // The end tags are still on the list only while no new run has
            // started, so clearing the flag here cannot end a newer run.
            if (entry.body == kComplete)
                GlobalData::g_iUploadFlag = 0;
            else if (entry.body != kSingle)
                GlobalData::g_bPostingStuInfo = true;
        }
        if (entry.body == kComplete) {
            reportRunEnd(true);
            return;
        }
        if (entry.body == kSingle) {
            g_zarorLogger(1) << "[Sheetserver::finishedSlot]:single:";
            reportRunEnd(false);
            continue;
        }
        postBatch(entry, runId);
    }
}

void Sheetserver::reportRunEnd(bool complete)
{
    // Students the batching thread had to leave out fail the run as refused
    // students do.
    const bool failed = GlobalData::g_bStuInfoLeftOut.exchange(false) || m_bUploadFailed;
    m_bUploadFailed = false;
    if (failed)
        JVSendMessage(ToConsole::ShowErrorMsg, complete ? kPartlyFailed : kPartlyFailed + QStringLiteral("！"));
    else
        JVSendMessage(complete ? ToConsole::UploadFinished : ToConsole::UploadSingleFinished, QString());
    if (complete)
        JVDealScanResult::Instance()->LoadUnuploadedRows();
}

void Sheetserver::postBatch(const StuInfoBatch &batch, int runId)
{
    const QJsonObject content = QJsonDocument::fromJson(batch.body.toUtf8()).object();
    m_curStuList = batch.sysIds;
    m_curContext = {content.value(QLatin1String("ExamId")).toString(),
                    content.value(QLatin1String("SubjectId")).toString(),
                    content.value(QLatin1String("SchoolId")).toString(), QString()};
    // The batching thread writes one entry per admission number, in order.
    m_curStudyIds.clear();
    const QJsonArray entries = content.value(QLatin1String("AnswerList")).toArray();
    for (int i = 0; i < entries.size() && i < m_curStuList.size(); ++i)
        m_curStudyIds.append({studentIdText(entries.at(i).toObject().value(QLatin1String("StudyID"))),
                              m_curStuList.at(i)});
    m_bPostIdle = false;
    // The batching thread prepares the next batch meanwhile.
    SyncEvent::Set(&GlobalData::g_hBatchingEvent);

    // The key also changes inside the AnswerInfo texts.
    const QByteArray body = QString(batch.body).replace(QLatin1String("blockIndex"), QLatin1String("subIndex")).toUtf8();
    const QString method = GlobalData::g_iAnswerSheetType == 4 ? GlobalData::uploadStudentAnswerAndScore()
                                                               : GlobalData::uploadStudentAnswer();
    const QString url = method
        + QStringLiteral("?timestamp=%1&nonce=%2")
              .arg(QDateTime::currentSecsSinceEpoch())
              .arg(QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex()));
    const QByteArray reply = QHttpPost(url, body);
    g_zarorLogger(1) << "[Sheetserver::finishedSlot]:uploadUrl:" << url;
    PostOutcome outcome = readReply(reply, body);
    if (outcome.accepted)
        KillPoint::reach("batch-accepted");

    int total = 0;
    int handled = 0;
    bool current = false;
    {
        // Before the rows move: an accepted batch counts, so a refused
        // student back at 3 is not taken again by a pass that still sees the
        // run short of its total; a failed batch stops its run, so no pass
        // takes its students again. A run started during the post is not
        // this batch's to stop.
        auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
        current = GlobalData::g_iUploadRunId == runId;
        if (outcome.accepted) {
            handled = GlobalData::g_iUploadStuInfoNumComp += m_curStuList.size();
            total = GlobalData::g_iUploadStuInfoNum;
        } else if (current) {
            GlobalData::g_iUploadFlag = 0;
            GlobalData::g_stuInfoBatchList.clear();
        }
    }
    QList<QPair<QString, int>> states;
    for (const QString &sysId : qAsConst(m_curStuList)) {
        const bool refused = outcome.refused.removeOne(sysId);
        if (refused) {
            m_bUploadFailed = true;
            g_zarorLogger(1) << "上传数据不完整: " << sysId;
        }
        states.append({sysId, outcome.accepted && !refused ? 5 : 3});
    }
    // The rows stay at 4 and go back to 3 when the next run starts; the
    // service replaces what is posted again.
    if (!ServerData::updateBatchRows(m_curContext, states))
        g_zarorLogger(3) << "[Sheetserver::finishedSlot]:rows of the posted batch not updated:"
                         << m_curStuList.join(QLatin1Char(','));
    {
        auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
        GlobalData::g_bPostingStuInfo = false;
    }
    m_bPostIdle = true;

    if (!outcome.accepted) {
        if (current)
            JVSendMessage(ToConsole::ShowErrorMsg, outcome.text);
        else
            g_zarorLogger(2) << "[Sheetserver::finishedSlot]:batch of an earlier run failed:" << outcome.text;
        return;
    }
    g_zarorLogger(1) << "[Sheetserver::finishedSlot]:GlobalData::g_iUploadStuInfoNum" << total
                     << " GlobalData::g_iUploadStuInfoNumComp" << handled;
    if (total > 0)
        JVSendMessage(ToConsole::UploadProgress, QString::number(qint64(handled) * 1000 / total));
    SyncEvent::Set(&GlobalData::g_hBatchingEvent);
}

Sheetserver::PostOutcome Sheetserver::readReply(const QByteArray &reply, const QByteArray &body)
{
    PostOutcome outcome;
    if (reply.isEmpty()) {
        g_zarorLogger(1) << "[Sheetserver::finishedSlot]:uploaddata:" << logExcerpt(body);
        return outcome;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError)
        g_zarorLogger(1) << "[Sheetserver::finishedSlot]:UploadStuInfo :" << error.errorString();
    const QJsonObject object = doc.object();
    // Only a whole number is a code: a text, null or a fraction must not
    // read as the 0 of success.
    const int code = object.value(QLatin1String("code")).toInt(-1);

    if (code == 0 || code == 200 || code == 888) {
        g_zarorLogger(1) << "[Sheetserver::finishedSlot]:UploadStuInfo Result OK Ret:" << code;
        outcome.accepted = true;
        if (code == 888)
            outcome.refused = getUnsuccessfullStu(object);
        return outcome;
    }
    if (code >= 201 && code <= 204) {
        outcome.text = kRefusals[code - 201];
        return outcome;
    }
    g_zarorLogger(1) << "[Sheetserver::finishedSlot]:uploadStuInfo failed:" << logExcerpt(reply);
    if (object.contains(QLatin1String("msg"))) {
        const QJsonDocument msg = QJsonDocument::fromJson(object.value(QLatin1String("msg")).toString().toUtf8());
        if (msg.isObject() && msg.object().value(QLatin1String("errCode")).toInt() == 10)
            outcome.text = kCardChanged;
    }
    return outcome;
}

QVector<QString> Sheetserver::getUnsuccessfullStu(QJsonObject retObj)
{
    QVector<QString> refused;
    if (!retObj.contains(QLatin1String("msg")))
        return refused;
    QJsonParseError error;
    const QJsonDocument msg = QJsonDocument::fromJson(retObj.value(QLatin1String("msg")).toString().toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return refused;
    for (const QJsonValue &value : msg.array()) {
        const QJsonObject student = value.toObject();
        if (!student.contains(QLatin1String("errCode")) || !student.contains(QLatin1String("studentId")))
            continue;
        const int errCode = student.value(QLatin1String("errCode")).toInt();
        if (errCode == 9 || errCode == 8)
            continue;
        // Matched within the batch, never looked up: the reply names the
        // service's students, and only this batch's rows are ours to move.
        const QString id = studentIdText(student.value(QLatin1String("studentId")));
        bool matched = false;
        for (const auto &pair : qAsConst(m_curStudyIds)) {
            if (!id.isEmpty() && pair.first == id) {
                refused.append(pair.second);
                matched = true;
            }
        }
        if (!matched) {
            m_bUploadFailed = true;
            g_zarorLogger(2) << "[Sheetserver::getUnsuccessfullStu]:refused student not in the batch:"
                             << student.value(QLatin1String("studentId")).toVariant().toString();
        }
    }
    return refused;
}

QByteArray Sheetserver::QHttpPost(const QString &url, const QByteArray &body)
{
    // A manager for this request only.
    const std::unique_ptr<QNetworkAccessManager> manager(new QNetworkAccessManager);
    QTimer timer;
    timer.setSingleShot(true);
    const auto finished = connect(manager.get(), &QNetworkAccessManager::finished, this, &Sheetserver::quitEventLoop);
    const auto timeout = connect(&timer, &QTimer::timeout, this, &Sheetserver::quitEventLoop);

    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setRawHeader("sessionKey", GlobalData::sessionKey().toLatin1());
    request.setRawHeader("sessionVal", GlobalData::sessionVal().toLatin1());
    std::unique_ptr<QNetworkReply> reply(manager->post(request, body));
    // Qt's text for a refused certificate does not say what was wrong with it.
    QStringList certificateErrors;
    connect(reply.get(), &QNetworkReply::sslErrors, this, [&certificateErrors](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            certificateErrors << error.errorString();
    });
    timer.start(m_postTimeoutMs);
    if (!reply->isFinished())
        m_eventLoop.exec();
    timer.stop();
    disconnect(finished);
    disconnect(timeout);

    // An answer cut short by the time-out is no answer.
    if (!reply->isFinished())
        reply->abort();
    QByteArray result;
    if (reply->error() != QNetworkReply::NoError) {
        const QString text = QStringLiteral("upload student info error, status code is %1,error code is %2,error string is %3")
                                 .arg(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt())
                                 .arg(int(reply->error()))
                                 .arg(reply->errorString())
            + (certificateErrors.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(certificateErrors.join(QStringLiteral("; "))));
        qDebug() << text;
        g_zarorLogger(3) << "[Sheetserver::QHttpPost]:" << text;
    } else {
        result = reply->readAll();
        qDebug() << logExcerpt(result);
    }
    reply.reset();
    return result;
}

void Sheetserver::quitEventLoop()
{
    m_eventLoop.quit();
}

void Sheetserver::resetUploadingRows(const GlobalData::ExamContext &context)
{
    const bool posting = !m_bPostIdle && sameIds(m_curContext, context);
    ServerData::resetUploadingRows(context, posting ? m_curStuList : QStringList());
}
