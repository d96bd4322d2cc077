/*
 * Fetches, caches and applies the standard answers for the current exam subject. Every lookup goes
 * through entry. entry first lets fetchIfMissing request the table on the GUI thread, then reads
 * it under the mutex. followSubject drops the table once the global exam context names a different
 * subject. A failed fetch starts a timer that holds off further requests for the retry interval.
 */
#include "RWScoreUtil.h"

#include "GlobalData.h"
#include "Loggers.h"
#include "RWStudentInfo.h"
#include "SyncHttp.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>

namespace {

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    // False when there is no application object, so nothing is fetched before one exists.
    return app && QThread::currentThread() == app->thread();
}

// A missing standard score is never handed out as a score.
double awardable(double full)
{
    return full < 0 ? 0.0 : full;
}

} // namespace

RWScoreUtil::RWScoreUtil(QObject *parent)
    : QObject(parent)
{
}

RWScoreUtil::Subject RWScoreUtil::currentSubject()
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    return {context.examId, context.subjectId};
}

void RWScoreUtil::getStandardAnswer()
{
    const Subject subject = currentSubject();
    // The ids are percent-encoded so they survive as query values.
    const QString url = GlobalData::getSheetScore() + QLatin1String("?exam_id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(subject.examId)) + QLatin1String("&subject_id=")
        + QString::fromLatin1(QUrl::toPercentEncoding(subject.subjectId));
    const SyncHttp::Result reply = SyncHttp::get(QUrl(url),
                                                 {{"sessionKey", GlobalData::sessionKey().toLatin1()},
                                                  {"sessionVal", GlobalData::sessionVal().toLatin1()}},
                                                 m_requestTimeoutMs);
    if (reply.timedOut)
        g_zarorLogger(3) << "[Sheetserver::QHttpPost]: upload timeout";

    QByteArray body;
    if (reply.error != QNetworkReply::NoError) {
        const QString text = QStringLiteral("getStandardAnswer error, status code is ")
            + QString::number(reply.httpStatus) + QStringLiteral(",error code is ") + QString::number(int(reply.error))
            + QStringLiteral(",error string is ") + reply.errorString;
        g_zarorLogger(3) << "[RWScoreUtil::QHttpPost]:" << text;
    } else {
        body = reply.body;
    }

    // The subject is taken before the request, so the reply is tied to the subject that was asked
    // for. An empty body fails to parse and leaves the table as it was.
    applyReply(body, subject);
    // Whatever went wrong, the next on-demand request waits a while.
    QMutexLocker lock(&m_mutex);
    // Only an empty table starts the retry timer; a failed refresh while answers are cached does
    // not.
    if (m_answers.isEmpty())
        m_lastFailure.start();
}

bool RWScoreUtil::setRightAnswer(const QByteArray &reply)
{
    return applyReply(reply, currentSubject());
}

bool RWScoreUtil::applyReply(const QByteArray &reply, const Subject &subject)
{
    QMutexLocker lock(&m_mutex);
    // Kept even when it fails to parse, so lastReply can return it.
    m_lastReply = reply;
    const QJsonDocument doc = QJsonDocument::fromJson(reply);
    if (!doc.isObject()) {
        m_errorText = QStringLiteral("setRightAnswer --> !json_doc.isObject()");
        return false;
    }
    const QJsonObject root = doc.object();
    // A missing or non-zero code returns false with the table unchanged. A reply without "data"
    // succeeds but changes nothing.
    if (!root.contains(QLatin1String("code")) || root.value(QLatin1String("code")).toInt() != 0)
        return false;
    if (!root.contains(QLatin1String("data")))
        return true;

    QMap<QString, RightAnswerInfo> answers;
    for (const QJsonValue &value : root.value(QLatin1String("data")).toArray()) {
        const RightAnswerInfo info = RightAnswerInfo::fromJson(value.toObject());
        // Keys come from RightAnswerInfo::key, and a repeated key keeps the last entry.
        answers.insert(info.key(), info);
    }
    m_answers = answers;
    m_subject = subject;
    m_lastFailure.invalidate();
    return true;
}

void RWScoreUtil::followSubject()
{
    const Subject subject = currentSubject();
    if (subject == m_subject)
        return;
    m_answers.clear();
    m_subject = subject;
    m_lastFailure.invalidate();
}

void RWScoreUtil::fetchIfMissing()
{
    {
        QMutexLocker lock(&m_mutex);
        followSubject();
        // `m_fetching` stops a nested call during the blocking request from starting a second
        // request. The lock is released before fetching so other threads can still read the table.
        if (!m_answers.isEmpty() || m_fetching || !onGuiThread())
            return;
        if (m_lastFailure.isValid() && !m_lastFailure.hasExpired(m_retryIntervalMs))
            return;
        m_fetching = true;
    }
    getStandardAnswer();
    QMutexLocker lock(&m_mutex);
    m_fetching = false;
}

RightAnswerInfo RWScoreUtil::entry(int ix, const QString &blockIndex, bool *found)
{
    fetchIfMissing();
    QMutexLocker lock(&m_mutex);
    // Runs again after the fetch, because the exam context may have changed while the lock was
    // free.
    followSubject();
    const auto it = m_answers.constFind(getTopicKey(ix, blockIndex));
    *found = it != m_answers.constEnd();
    return *found ? it.value() : RightAnswerInfo();
}

double RWScoreUtil::getScore(int ix, const QString &blockIndex)
{
    bool found = false;
    const RightAnswerInfo info = entry(ix, blockIndex, &found);
    return found ? double(info.score) : -1.0;
}

RightAnswerInfo RWScoreUtil::getRightAnswer(int ix, const QString &blockIndex)
{
    bool found = false;
    return entry(ix, blockIndex, &found);
}

QString RWScoreUtil::getTypeName(int ix, const QString &blockIndex)
{
    const QString type = getRightAnswer(ix, blockIndex).type;
    if (type == QLatin1String("AnswerQuestion"))
        return QStringLiteral("解答题");
    if (type == QLatin1String("Composition") || type == QLatin1String("EnglishComposition"))
        return QStringLiteral("作文题");
    return QStringLiteral("未知");
}

double RWScoreUtil::getObjectScore(int ix, const QString &blockIndex, int mask)
{
    bool found = false;
    const RightAnswerInfo standard = entry(ix, blockIndex, &found);
    const double full = found ? double(standard.score) : -1.0;

    // The special types are checked before the empty-mask test. Type 1 gives nothing, and type 2
    // gives the full score even to an unanswered item.
    if (standard.specialType == 1)
        return 0;
    if (standard.specialType == 2)
        return awardable(full);
    if (mask == 0)
        return 0;
    // Example: standard val 0b011, full score 4, missScore 2 and no rules. Mask 0b011 earns 4,
    // 0b001 earns 2, and 0b100 is larger than 3 and earns 0. When rules exist, only an exact rule
    // match scores.
    if (standard.type == QLatin1String("MultiChoice")) {
        if (mask == standard.val)
            return awardable(full);
        if (!standard.scoreRules.isEmpty()) {
            for (const ScoreRule &rule : standard.scoreRules) {
                if (rule.val == mask)
                    return rule.score;
            }
            return 0;
        }
        return mask > standard.val ? 0.0 : double(standard.missScore);
    }
    return mask == standard.val ? awardable(full) : 0.0;
}

double RWScoreUtil::getTotalScore(const RWStudentInfo &student)
{
    double sum = 0;
    for (const ObjectInfo &item : student.objects) {
        // Objective items are looked up with an empty block index. Only positive results are
        // added, here and for the stored scores below.
        const double s = getObjectScore(item.ix, QString(), item.val);
        if (s > 0)
            sum += s;
    }
    for (const FillBlankInfo &item : student.fillBlanks) {
        if (item.score > 0)
            sum += item.score;
    }
    for (const AnswerQuestionInfo &item : student.answerQuestions) {
        if (item.score > 0)
            sum += item.score;
    }
    // The total never goes below 0.
    return sum > 0 ? sum : 0;
}

QMap<QString, RightAnswerInfo> RWScoreUtil::answers() const
{
    QMutexLocker lock(&m_mutex);
    return m_answers;
}

QString RWScoreUtil::errorText() const
{
    QMutexLocker lock(&m_mutex);
    return m_errorText;
}

QByteArray RWScoreUtil::lastReply() const
{
    QMutexLocker lock(&m_mutex);
    return m_lastReply;
}

void RWScoreUtil::setRequestTimeout(int ms)
{
    m_requestTimeoutMs = ms;
}

void RWScoreUtil::setRetryInterval(int ms)
{
    QMutexLocker lock(&m_mutex);
    m_retryIntervalMs = ms;
}
