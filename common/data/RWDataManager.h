#pragma once

#include "ScanErrorInfo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QSqlError;

// Data access over ScanInfo and ScanInfoError. Every statement is limited to
// the current exam, subject and school (GlobalData::examContext()) and runs
// on the calling thread's connection (GlobalData::g_db()), so the server's
// threads may each use their own instance.
//
// An instance keeps only which program it serves: the console and the server
// judge a written-answer score of exactly 0 differently (getSubjectException).
//
//   RWDataManager dataManager(RWDataManager::Program::Console);
//   dataManager.updateExceptionState(stusysid, JV_ERR_OBJECTIVE, JV_ERRSTATE_HANDLED);
//
// Transactions belong to the callers: a method that writes several
// statements leaves the earlier ones done when a later one fails. Two
// exceptions:
//  - insertException checks for an existing row and inserts under one write
//    lock, so two writers never file the same exception twice;
//  - saveExceptionAnswer writes all its steps in one transaction (a savepoint
//    inside an open one) and changes nothing when any step fails.
//
// dealException, loadStudentAnswer and getSubjectException fill or flag the
// program's template student (currentStudentInfo()). They hold the subject
// context's card lock while they run; a caller that reads the template
// afterwards holds that lock across the call and its reading.
class RWDataManager : public QObject
{
    Q_OBJECT

public:
    enum class Program { Console, Server };

    explicit RWDataManager(Program program, QObject *parent = nullptr);

    Program program() const;

    // Whether the student has an exception row with this code, open or handled.
    bool isExceptionExist(const QString &stusysid, int errorCode);
    // State of the student's first page row; 1 when there is none.
    int getScanState(const QString &stusysid);
    // The page State for a handled exception: 3 when that page row holds
    // its upload paths, else 1.
    int getHandledState(const QString &stusysid, int page);
    // Resets the template student and merges the student's normal page into it.
    void loadStudentAnswer(const QString &stusysid);

    // Merges the student's normal pages into the template student and files
    // the optional-question (9) and, in hand mode, subjective (10) exception
    // rows they call for. Nothing happens for a student whose pages are not
    // all in yet (AllPagesScanned). Always true; a failed insertion is logged
    // and rolls back the calling thread's open transaction, if any.
    bool dealException(ScanErrorInfo record);
    // The subjective-exception list of the template student as compact JSON,
    // or an empty text. Flags the items it reports.
    void getSubjectException(QByteArray &out);
    // Inserts one exception row with a new guid unless the student already
    // has one with this code.
    bool insertException(ScanErrorInfo &record);

    bool deleteException(const QString &stusysid);
    bool updateStateByErrorCode(int errorCode, int state);
    bool updateExceptionState(const QString &stusysid, int errorCode, int state);
    bool updateExceptionAnswer(const QString &stusysid, const QByteArray &answerInfo);
    // errorData is not written.
    bool updateExceptionAnswerState(const QString &stusysid, const QByteArray &answerInfo,
                                    const QByteArray &errorData, int errorCode, int state);
    bool saveChooseTopicExcept(const QString &stusysid, const QByteArray &answerInfo,
                               const QByteArray &chooseTopicExcept, int state);
    // objectExcept is not written: ObjectExcept keeps what recognition found.
    bool saveTipsAnswer(const QString &stusysid, const QByteArray &answerInfo, const QByteArray &objectExcept,
                        int state);
    // Writes corrected answers into the student's page row (every page row
    // for page -1), reading and writing in one transaction. Each row keeps
    // its own State, except that a batched (4) or uploaded (5) row goes back
    // to 3, so the post in flight leaves it and the next upload takes it
    // again; placeholders (-1) are not written. 0 on failure, also when no
    // row was written (only placeholders, or no row); 5 when a row went back
    // from 4 or 5 (the operator must upload again); else the first written
    // row's State. An unreadable admission number (containing "X") gives 1
    // and writes nothing.
    int saveAnswerInfo(const QString &stusysid, const QByteArray &answerInfo, int page);
    // Writes a handled exception's answers into the student's exception rows
    // and page row and sets the rows of errorCode to state, all or nothing.
    bool saveExceptionAnswer(const QString &stusysid, int errorCode, int state, const QByteArray &answerInfo,
                             int page);

private:
    // Sets error when the query fails.
    int handledState(const QString &stusysid, int page, QSqlError *error);

    Program m_program;
};
