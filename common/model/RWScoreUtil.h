#pragma once

#include "RightAnswerInfo.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

class RWStudentInfo;

// The standard answers and full scores of the current subject, and the
// scoring of objective answers against them.
//
// The table is shared by the GUI thread and the server's recognition
// thread: a reply replaces it as a whole under the lock, and lookups read
// under the same lock. Only the GUI thread fetches the answers on demand;
// elsewhere a missing table simply means no standard score.
class RWScoreUtil : public QObject
{
public:
    static constexpr int kRequestTimeoutMs = 30000;
    static constexpr int kRetryIntervalMs = 60000;

    explicit RWScoreUtil(QObject *parent = nullptr);

    // Requests "getSheetScore" for the current exam and subject and applies
    // the reply; blocks in a local event loop for at most the time-out.
    void getStandardAnswer();
    // Applies a "getSheetScore" reply; it replaces the whole table.
    bool setRightAnswer(const QByteArray &reply);

    // The item's full score; -1 when there is no standard answer for it.
    double getScore(int ix, const QString &blockIndex);
    RightAnswerInfo getRightAnswer(int ix, const QString &blockIndex);
    // Display name of a written-answer type, for the exception review.
    QString getTypeName(int ix, const QString &blockIndex);
    // The score that answer mask `mask` earns on objective item `ix`.
    double getObjectScore(int ix, const QString &blockIndex, int mask);
    double getTotalScore(const RWStudentInfo &student);

    QMap<QString, RightAnswerInfo> answers() const;
    QString errorText() const;
    QByteArray lastReply() const;

    // Tests shorten these.
    void setRequestTimeout(int ms);
    void setRetryInterval(int ms);

private:
    struct Subject
    {
        QString examId;
        QString subjectId;
        bool operator==(const Subject &other) const
        {
            return examId == other.examId && subjectId == other.subjectId;
        }
    };

    static Subject currentSubject();
    bool applyReply(const QByteArray &reply, const Subject &subject);
    // Forgets the table of an earlier subject. Call with the lock held.
    void followSubject();
    // Fetches the answers when the table is empty and a request may be made.
    void fetchIfMissing();
    RightAnswerInfo entry(int ix, const QString &blockIndex, bool *found);

    mutable QMutex m_mutex;
    QMap<QString, RightAnswerInfo> m_answers;
    Subject m_subject;
    QString m_errorText;
    QByteArray m_lastReply;
    bool m_fetching = false;
    QElapsedTimer m_lastFailure;
    int m_requestTimeoutMs = kRequestTimeoutMs;
    int m_retryIntervalMs = kRetryIntervalMs;
};
