#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <string>

// The answers the stand-in accepted through "uploadStudentAnswer" and
// "uploadStudentAnswerAndScore", one per exam, subject and "StudyID", and
// the checks a posted batch must pass before it is looked at.
class AnswerLedger
{
public:
    struct Request
    {
        std::string body;
        // Empty when the query has no such item.
        std::string timestamp;
        std::string nonce;
        bool hasSessionHeaders = false;
    };

    // Why the request is refused; empty when it passes. `now` in seconds
    // since 1970-01-01 UTC.
    static std::string refusal(const Request &request, long long now);

    // Whether a reply body with this text lets the batch in: its "code" is
    // 0, 200 or 888.
    static bool accepts(const std::string &reply);

    // Takes the entries of a checked batch, except the students an 888
    // reply refuses. A student already in the ledger is replaced and
    // counted as a repeat.
    void store(const std::string &method, const std::string &body, const std::string &reply);

    // {"students":[{"ExamId","SubjectId","StudyID","method","uploads","entry"}...],"repeats":n}
    std::string json() const;
    void clear();

private:
    struct Student
    {
        QString examId;
        QString subjectId;
        QString studyId;
        QString method;
        QJsonObject entry;
        int uploads = 0;
    };

    QMap<QString, Student> m_students;
    int m_repeats = 0;
};
