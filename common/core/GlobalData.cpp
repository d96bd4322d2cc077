/*
 * Keeps the program-wide texts in one SharedTexts guarded by a single mutex. Each setter replaces
 * a value and each getter returns a copy while holding that lock. The web API method URLs are the
 * current base URL followed by the method name. The remaining globals are atomics and console-only
 * containers outside the lock.
 */
#include "GlobalData.h"

#include "RWZadeVudiConf.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace GlobalData {
namespace {

// The shared texts live in one function-local object so that loggers built
// before main() can read them safely.
struct SharedTexts
{
    QMutex mutex;
    ExamContext context;
    QString sessionKey;
    QString sessionVal;
    // Until setBaseUrl is called, the base URL is the configuration's default service URI.
    QString baseUrl = QString::fromLatin1(RWZadeVudiConf::kDefaultServiceUri);
    QString showScanDrive;
    QString appDir;
    LoginUserInfo loginUser;
};

SharedTexts &shared()
{
    // The function-local static is built on the first call, and C++ makes that construction
    // thread-safe. Callers that run before main therefore still find it ready.
    static SharedTexts texts;
    return texts;
}

QString methodUrl(const char *method)
{
    // baseUrl() takes the mutex itself, so this must not be called while the non-recursive QMutex
    // is held.
    return baseUrl() + QLatin1String(method);
}

} // namespace

void setExamContext(const ExamContext &context)
{
    QMutexLocker lock(&shared().mutex);
    shared().context = context;
}

ExamContext examContext()
{
    QMutexLocker lock(&shared().mutex);
    return shared().context;
}

// Each of these copies the whole context under the lock. Reading two ids with two calls can mix
// ids from different setExamContext calls; examContext() gives a consistent set.
QString examId() { return examContext().examId; }
QString subjectId() { return examContext().subjectId; }
QString schoolId() { return examContext().schoolId; }
QString sheetId() { return examContext().sheetId; }

void setSession(const QString &key, const QString &value)
{
    QMutexLocker lock(&shared().mutex);
    shared().sessionKey = key;
    shared().sessionVal = value;
}

QString sessionKey()
{
    QMutexLocker lock(&shared().mutex);
    return shared().sessionKey;
}

QString sessionVal()
{
    QMutexLocker lock(&shared().mutex);
    return shared().sessionVal;
}

void setBaseUrl(const QString &url)
{
    QString value = url;
    if (!value.endsWith(QLatin1Char('/')))
        value += QLatin1Char('/');
    QMutexLocker lock(&shared().mutex);
    shared().baseUrl = value;
}

QString baseUrl()
{
    QMutexLocker lock(&shared().mutex);
    return shared().baseUrl;
}

void setShowScanDrive(const QString &value)
{
    QMutexLocker lock(&shared().mutex);
    shared().showScanDrive = value;
}

QString showScanDrive()
{
    QMutexLocker lock(&shared().mutex);
    return shared().showScanDrive;
}

void setAppDir(const QString &folder)
{
    QMutexLocker lock(&shared().mutex);
    shared().appDir = folder;
}

QString appDir()
{
    QMutexLocker lock(&shared().mutex);
    return shared().appDir;
}

QString programFolder()
{
    const QString folder = appDir();
    // An empty appDir falls back to the executable's folder.
    return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

void setLoginUser(const LoginUserInfo &user)
{
    QMutexLocker lock(&shared().mutex);
    shared().loginUser = user;
}

LoginUserInfo loginUser()
{
    QMutexLocker lock(&shared().mutex);
    return shared().loginUser;
}

QString checkLogin() { return methodUrl("checkLogin"); }
QString getScanConfig() { return methodUrl("getScanConfig"); }
QString getSchoolExamList() { return methodUrl("getSchoolExamList"); }
QString getInstructorExamList() { return methodUrl("getInstructorExamList"); }
QString getSheetScore() { return methodUrl("getSheetScore"); }
QString uploadStudentAnswer() { return methodUrl("uploadStudentAnswer"); }
QString uploadStudentAnswerAndScore() { return methodUrl("uploadStudentAnswerAndScore"); }

std::atomic<int> g_iFirstCheck{-1};
std::atomic<int> g_iPageType{-1};
std::atomic<int> g_iPageNum{1};
std::atomic<int> g_iAnswerSheetType{1};
std::atomic<int> g_iSheetCount{0};
RWZadeVudiConf *const g_pZadeVudiConf = RWZadeVudiConf::instance();

QVector<ExamItemInfo> g_examList;
QVector<SchoolItemInfo> g_schoolList;
QVector<ExamStuInfo> g_examStuList;
QString g_strNumberType = QStringLiteral("1");
QString g_strAnswerCardPath;
QString g_strStorePath;
QString g_strDbVersion;
ScanThroughput g_scanThroughput;

} // namespace GlobalData
