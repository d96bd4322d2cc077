#pragma once

#include "ExamItemInfo.h"
#include "ExamStuInfo.h"
#include "LoginUserInfo.h"
#include "SchoolItemInfo.h"

#include <QString>
#include <QVector>

#include <atomic>

class RWZadeVudiConf;

// Program-wide state shared by the console and the server. The exam context,
// the session pair, the base URL, the show-driver setting, the program folder
// and the operator are read from every thread (each log line reads the ids)
// while the GUI thread sets them, so they are set as a whole and read as
// copies under a lock.
namespace GlobalData {

struct ExamContext
{
    QString examId;
    QString subjectId;
    QString schoolId;
    QString sheetId;
};

void setExamContext(const ExamContext &context);
ExamContext examContext();
QString examId();
QString subjectId();
QString schoolId();
QString sheetId();

void setSession(const QString &key, const QString &value);
QString sessionKey();
QString sessionVal();

// Stores the web API's base URL, with a final "/" added when it lacks one.
void setBaseUrl(const QString &url);
QString baseUrl();
QString checkLogin();
QString getScanConfig();
QString getSchoolExamList();
QString getInstructorExamList();
QString getSheetScore();
QString uploadStudentAnswer();
QString uploadStudentAnswerAndScore();

extern std::atomic<int> g_iFirstCheck;
extern std::atomic<int> g_iPageType;
extern std::atomic<int> g_iPageNum;
extern std::atomic<int> g_iAnswerSheetType;
extern std::atomic<int> g_iSheetCount;
extern RWZadeVudiConf *const g_pZadeVudiConf;

// Whether the scanner's own dialog is shown ("true"), as config.ini says.
void setShowScanDrive(const QString &value);
QString showScanDrive();
// The program folder, set by the program that creates the database's Config
// row; empty in the program that finds the row made.
void setAppDir(const QString &folder);
QString appDir();
// The program folder whoever made the database: appDir() once set (tests
// move it), else the executable's folder.
QString programFolder();
// The logged-in operator; the server keeps the scan's UserId in account.
void setLoginUser(const LoginUserInfo &user);
LoginUserInfo loginUser();

// Console only.
extern QVector<ExamItemInfo> g_examList;
extern QVector<SchoolItemInfo> g_schoolList;
extern QVector<ExamStuInfo> g_examStuList;
extern QString g_strNumberType;
extern QString g_strAnswerCardPath;
extern QString g_strStorePath;
extern QString g_strDbVersion;

struct ScanThroughput
{
    int elapsedMs = 0;
    int pages = 0;
};
extern ScanThroughput g_scanThroughput;

} // namespace GlobalData
