#pragma once

#include "ExamStuInfo.h"
#include "SchoolItemInfo.h"

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QVector>

// What the exam chooser asks the exam service and keeps of the answers: the
// requests for the schools, the answer card and the students, the readers of
// their replies, the answer-card cache and the rows of SchoolInfo, StuInfo,
// ScanInfo and ExamInfo. Writers return false with the reason in `error`.
class ExamChoiceStore
{
public:
    // GET requests on the base URL with the session headers and every query
    // value percent-encoded.
    static QNetworkRequest schoolsRequest(const QString &examId);
    static QNetworkRequest answerCardRequest(const QString &examId, const QString &subjectId);
    static QNetworkRequest studentListRequest(const QString &schoolId, const QString &examId);

    // True when the reply counts ("code" 0 and "data" of the right type);
    // the list is then the reply's, else empty.
    static bool readSchools(const QByteArray &body, QVector<SchoolItemInfo> &schools);
    static bool readStudents(const QByteArray &body, const QString &examId, const QString &subjectId,
                             QVector<ExamStuInfo> &students);

    // <folder>/answercards/<exam>_<subject>.json, each id percent-encoded
    // with "_" and "." too: one name per pair of ids, none leaving the folder.
    static QString answerCardPath(const QString &folder, const QString &examId, const QString &subjectId);
    // Replaces the file with the body and one line feed, creating its folder.
    static bool writeAnswerCard(const QString &path, const QByteArray &body, QString *error);

    static bool saveSchool(const QString &schoolId, const QString &schoolName, QString *error);
    // One row per student, in one checked transaction.
    static bool saveStudents(const QVector<ExamStuInfo> &students, QString *error);
    // The not-yet-scanned rows: Page 1..sheetCount when sheetCount > 1, else
    // Page 0; rows that exist already keep their results.
    static bool saveScanPlaceholders(const QVector<ExamStuInfo> &students, int sheetCount, QString *error);
    static bool updateAnswerCardPath(const QString &path, const QString &examId, const QString &subjectId,
                                     QString *error);
};
