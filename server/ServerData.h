#pragma once

#include "GlobalData.h"
#include "StuScanInfo.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <optional>

// The server's own statements on the local database, each limited to the
// exam, subject and school of `context` and run on the calling thread's
// connection (GlobalData::g_db()).
//
// One failure rule for all of them: a statement that fails changes nothing
// (its transaction is rolled back), logs one Error line with the database's
// text, and gives no value, so the caller keeps what it had.
class ServerData
{
public:
    // Rows whose answers were taken into a batch (State 4) are ready for the
    // answer upload again (State 3), except those of the students `posting`
    // (admission numbers), whose batch is on its way. False when the update
    // failed.
    static bool resetUploadingRows(const GlobalData::ExamContext &context, const QStringList &posting = {});

    // The outcome of a batch: each student's rows still in the batch
    // (State 4) take the State given for its admission number, in one
    // transaction. False when it failed.
    static bool updateBatchRows(const GlobalData::ExamContext &context, const QList<QPair<QString, int>> &states);

    // The students of an answer-upload run of one sheet per student: rows
    // not uploaded yet (State 1, 3 or 4) that are normal or absent.
    static std::optional<int> countUploadStudents(const GlobalData::ExamContext &context);

    // The students of an answer-upload run of several sheets per student:
    // students with normal page rows not uploaded yet, neither absent nor
    // with an open optional-question exception.
    static std::optional<int> countUploadSheetsStudents(const GlobalData::ExamContext &context);

    // The admission numbers the run's count (one sheet or several sheets
    // per student) takes in that are not uploaded yet; empty on failure.
    static QStringList unuploadedStudents(const GlobalData::ExamContext &context, bool severalSheets);

    // Takes up to `limit` ready students of one sheet each for an answer
    // batch: rows at State 3 with URLs, normal or absent, of a listed
    // student without an open exception other than objective marks. In one
    // transaction the rows are read and moved to State 4; only the students
    // whose rows moved are returned. Nothing changes when a statement fails.
    static std::optional<QList<StuScanInfo>> takeUploadStudents(const GlobalData::ExamContext &context, int limit);

    // The same for several sheets per student, `limit` counting students:
    // a student is ready when at least `sheets` page rows exist, every one
    // normal, with URLs, not pending absent and at State 3 or 5 (at least
    // one at 3), and no optional-question or subjective exception is open.
    // All rows of the returned students, ordered by admission number and
    // page; those at State 3 moved to 4.
    static std::optional<QList<StuScanInfo>> takeUploadSheetsStudents(const GlobalData::ExamContext &context,
                                                                      int sheets, int limit);
};
