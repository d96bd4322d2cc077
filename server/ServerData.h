#pragma once

#include "GlobalData.h"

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
    // answer upload again (State 3). False when the update failed.
    static bool resetUploadingRows(const GlobalData::ExamContext &context);

    // The students of an answer-upload run of one sheet per student: rows
    // not uploaded yet (State 1, 3 or 4) that are normal or absent.
    static std::optional<int> countUploadStudents(const GlobalData::ExamContext &context);

    // The students of an answer-upload run of several sheets per student:
    // normal page rows not uploaded yet, of students neither absent nor with
    // an open optional-question exception, two rows per student.
    static std::optional<int> countUploadSheetsStudents(const GlobalData::ExamContext &context);
};
