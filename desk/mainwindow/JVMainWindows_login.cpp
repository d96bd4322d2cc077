/*
 * Logs in with a form POST, then handles the reply: on success it stores the operator and school,
 * fetches the scan configuration with a blocking GET, and passes it to the scan service. The exam
 * list is requested by school id, or else by operator uid. The reply replaces
 * GlobalData::g_examList, which is then written to the ExamInfo table in one transaction. m_timer
 * is started by GetSchoolExam and stopped by both reply slots, and setTimeLimits sets the limits
 * the later requests use. The standard answers from the server are loaded into the subject's score
 * tool and also forwarded to the scan service.
 */
#include "JVMainWindows.h"

#include "GlobalData.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"
#include "RWZadeVudiConf.h"
#include "SecretMask.h"
#include "WebForm.h"
#include "WebRequest.h"
#include "WindowProtocol.h"
#include "ui_MainWindows.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantList>

// Login, exam-list requests and their replies, the scan configuration, the
// standard answers, and the local stores of operator, school and exams.

namespace {

// The scan-configuration GET blocks the login reply for at most this long.
constexpr int kScanConfigTimeoutMs = 4000;

// A member that is missing or is not a string gives the fallback. For example, a numeric id 5
// gives the fallback, not "5".
QString stringMember(const QJsonObject &object, const char *key, const QString &fallback = QString())
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : fallback;
}

// The exam-list code: a whole number, or a text of digits. Anything else
// (null, another text, a fraction) is no code and gives -1, never the 0 of
// success.
int examListCode(const QJsonValue &code)
{
    // Example: "0" gives 0, "12" gives 12, and "ab" gives -1, while a JSON number 0 gives 0.
    if (code.isString()) {
        bool digits = false;
        const int value = code.toString().toInt(&digits);
        return digits ? value : -1;
    }
    return code.toInt(-1);
}

// Writes to the debug output and to the log at the given level, using the caller's prefix.
void logNetworkError(const WebRequest::Reply &reply, const char *fileLine, int level)
{
    qDebug() << "handle errors here";
    qDebug("found error ....code: %d %d\n", reply.httpStatus, int(reply.error));
    qDebug() << reply.errorString;
    g_dovavodarLogger(level) << fileLine << reply.httpStatus << " " << int(reply.error);
}

} // namespace

// These limits apply only to requests made later. The login timeout is read in SetLogin, the exam
// list is limited through m_timer's interval, and the password store gets its own limit.
void JVMainWindows::setTimeLimits(int loginMs, int examListMs, int passwordStoreMs)
{
    m_iLoginTimeoutMs = loginMs;
    m_timer.setInterval(examListMs);
    m_rememberedPassword.setLimit(passwordStoreMs);
}

// Always returns false: it only starts the POST, and the outcome arrives later through the login
// reply.
bool JVMainWindows::SetLogin(const QString &account, const QString &password, bool remember)
{
    g_dovavodarLogger(1) << "[JVMainWindows::SetLogin]:On Login in.";
    m_bSavePassword = remember;

    // Each row's second column becomes the store path, so the last row wins. A failed query leaves
    // the path unchanged.
    QSqlQuery config;
    if (!config.exec(QStringLiteral("select * from Config"))) {
        config.lastError();
    } else {
        while (config.next()) {
            config.value(0);
            GlobalData::g_strStorePath = config.value(1).toString();
            ui->LableStorePath->setText(GlobalData::g_strStorePath);
        }
    }

    // The account and password are put into the global user before the request, because
    // SaveLoginUser reads them from there once the reply succeeds.
    LoginUserInfo user = GlobalData::loginUser();
    user.account = account;
    user.password = password;
    GlobalData::setLoginUser(user);

    // Without a limit a silent service would leave the login window waiting.
    const QNetworkRequest request = WebRequest::make(QUrl(GlobalData::checkLogin(), QUrl::TolerantMode),
                                                     WebRequest::Content::Form, m_iLoginTimeoutMs,
                                                     WebRequest::Session::Withheld);
    // The form sends a fixed type "1" and a fixed version string along with the credentials.
    const QByteArray body = WebForm::encode({{QStringLiteral("account"), account},
                                             {QStringLiteral("psw"), password},
                                             {QStringLiteral("type"), QStringLiteral("1")},
                                             {QStringLiteral("version"), QStringLiteral("2.2.2")}});
    m_pLoginManager->post(request, body);

    g_dovavodarLogger(1) << "[JVMainWindows::SetLogin]:On Login out.";
    return false;
}

void JVMainWindows::GetSchoolExam()
{
    g_dovavodarLogger(1) << "[JVMainWindows::GetSchoolExam]:GetSchoolExam in";
    const LoginUserInfo user = GlobalData::loginUser();
    // A school id that is blank after trimming selects the instructor list keyed by the operator's
    // uid.
    const QUrl url = !user.schoolId.trimmed().isEmpty()
        ? WebForm::url(GlobalData::getSchoolExamList(), {{QStringLiteral("school_id"), user.schoolId}})
        : WebForm::url(GlobalData::getInstructorExamList(), {{QStringLiteral("adminId"), user.uid}});
    // The timer starts just before the request, and whichever reply slot runs stops it.
    m_timer.start();
    m_pExamManager->get(WebRequest::make(url));
    g_dovavodarLogger(1) << "[JVMainWindows::GetSchoolExam]:GetSchoolExam out";
}

bool JVMainWindows::SaveLoginUser()
{
    const LoginUserInfo user = GlobalData::loginUser();
    QSqlQuery query;
    // This clears the remember flag on every row first, so afterwards only the row written here
    // can have it set.
    query.exec(QStringLiteral("update User set SavePassword = 0  where SavePassword = 1"));
    query.prepare(QStringLiteral("insert or replace into User values(?,?,?,?,?,?)"));
    query.addBindValue(user.account);
    query.addBindValue(user.userName);
    query.addBindValue(QStringLiteral(""));
    // The password never goes into the database; remembered, it goes to the
    // desktop's secret service.
    query.addBindValue(QStringLiteral(""));
    query.addBindValue(m_bSavePassword ? 1 : 0);
    // Columns three, four and six are written as two empty strings and 0. Only the flag and the
    // account name come from the login.
    query.addBindValue(0);
    const bool stored = query.exec();

    // When remembering is off, any kept password is removed, so a previous choice does not
    // survive. A failure here is logged but does not change the return value.
    const bool answered = m_bSavePassword ? m_rememberedPassword.store(user.account, user.password)
                                          : m_rememberedPassword.remove(user.account);
    if (!answered)
        g_dovavodarLogger(2) << "[JVMainWindows::SaveLoginUser]:no secret service answered; the password is not kept";
    return stored;
}

void JVMainWindows::SaveSchoolInfo()
{
    const LoginUserInfo user = GlobalData::loginUser();
    QSqlQuery query;
    query.prepare(QStringLiteral("insert or replace into SchoolInfo values(?,?)"));
    query.addBindValue(user.schoolId);
    query.addBindValue(user.schoolName);
    // The result is not checked; the row is replaced by school id and name.
    query.exec();
}

void JVMainWindows::SaveExamInfoToDataBase()
{
    // The rows are taken first: nothing that runs later can change them.
    QVariantList examIds, examNames, subjectIds, subjectNames, sheetIds;
    // One row per exam and subject pair. An exam with no subjects adds no row, so two exams with 3
    // and 0 subjects give 3 rows.
    for (const ExamItemInfo &exam : GlobalData::g_examList) {
        for (const SubjectItemInfo &subject : exam.subjects) {
            examIds << exam.id;
            examNames << exam.name;
            subjectIds << subject.subject_id;
            subjectNames << subject.subject_name;
            sheetIds << subject.sheet_id;
        }
    }

    QSqlDatabase db = QSqlDatabase::database();
    if (!db.transaction()) {
        g_dovavodarLogger(3) << "[JVMainWindows::SaveExamInfoToDataBase]:transaction failed: "
                             << db.lastError().text();
        return;
    }
    QSqlQuery query;
    bool ok = query.prepare(QStringLiteral("insert or replace into ExamInfo values(?,?,?,?,?)"));
    if (ok) {
        query.addBindValue(examIds);
        query.addBindValue(examNames);
        query.addBindValue(subjectIds);
        query.addBindValue(subjectNames);
        query.addBindValue(sheetIds);
        // The five lists bind column by column and always have equal length, because each pass of
        // the loop appends to all of them.
        ok = query.execBatch();
    }
    // Any failure rolls back the whole batch, so the table keeps either the complete new list or
    // its earlier rows.
    if (ok && db.commit())
        return;
    // The error text comes from the query when the batch failed, and from the database when the
    // commit failed.
    const QString error = ok ? db.lastError().text() : query.lastError().text();
    db.rollback();
    g_dovavodarLogger(3) << "[JVMainWindows::SaveExamInfoToDataBase]:exam list not stored: " << error;
}

void JVMainWindows::setSchoolUserInfo()
{
    const LoginUserInfo user = GlobalData::loginUser();
    const QString caption = user.userName + QStringLiteral("    ") + user.schoolName;
    ui->label_userName->setText(caption);
    ui->label_userName->adjustSize();
    const int w = ui->label_userName->fontMetrics().horizontalAdvance(caption);
    // The caption is right-aligned to x 935, with the icon 20 px to its left. Text 200 px wide
    // puts the label at 735 and the icon at 715.
    ui->label_userName->setGeometry(935 - w, 7, w, 26);
    ui->label_user->setGeometry(915 - w, 12, 14, 16);
}

void JVMainWindows::SlotLoginInfo(QNetworkReply *reply)
{
    g_dovavodarLogger(1) << "[JVMainWindows::SlotLoginInfo]:SlotLoginInfo in.";
    // The exam-list timer is stopped here too, so it cannot fire during a login reply.
    if (m_timer.isActive())
        m_timer.stop();
    const WebRequest::Reply answer = WebRequest::read(reply);
    // On a network failure the login reports -1 with a network-error text and nothing is parsed or
    // stored.
    if (!answer.arrived()) {
        logNetworkError(answer, "SlotLoginInfo error ", 3);
        emit SigLogin(-1, QStringLiteral("网络出错"));
        reply->deleteLater();
        return;
    }

    // The code stays -1 when the body is not a JSON object, so nothing is stored and SigLogin
    // carries -1 with an empty text.
    int code = -1;
    QString text;
    g_dovavodarLogger(1) << "[JVMainWindows::SlotLoginInfo]:SlotLoginInfo in "
                         << logExcerpt(answer.body, {QStringLiteral("sessionKey"), QStringLiteral("sessionVal")});

    if (answer.hasObject()) {
        const QJsonObject &root = answer.object;
        code = answer.code;
        if (code != 0) {
            text = stringMember(root, "msg");
        } else {
            // Name and uid are replaced, with an empty string when absent. The school fields keep
            // their earlier values unless the reply carries them as strings.
            const QJsonObject data = root.value(QLatin1String("data")).toObject();
            LoginUserInfo user = GlobalData::loginUser();
            user.userName = stringMember(data, "name");
            user.uid = stringMember(data, "uid");
            const QJsonValue school = data.value(QLatin1String("school"));
            if (school.isObject()) {
                const QJsonObject schoolObject = school.toObject();
                user.schoolId = stringMember(schoolObject, "id", user.schoolId);
                user.schoolName = stringMember(schoolObject, "name", user.schoolName);
                user.schoolAddr = stringMember(schoolObject, "addr", user.schoolAddr);
            }
            GlobalData::setLoginUser(user);
            // The session key and value keep their earlier values unless the reply's data carries
            // new ones.
            QString sessionKey = GlobalData::sessionKey();
            QString sessionVal = GlobalData::sessionVal();
            if (data.contains(QLatin1String("sessionKey")))
                sessionKey = data.value(QLatin1String("sessionKey")).toString();
            if (data.contains(QLatin1String("sessionVal")))
                sessionVal = data.value(QLatin1String("sessionVal")).toString();
            GlobalData::setSession(sessionKey, sessionVal);
        }
    }

    // Only a successful login is stored: a refused or garbled one would
    // remember an account the service never confirmed.
    if (code == 0) {
        SaveLoginUser();
        if (!GlobalData::loginUser().schoolId.trimmed().isEmpty())
            SaveSchoolInfo();

        const LoginUserInfo user = GlobalData::loginUser();
        // The query carries the school parameters only when the school id is non-empty.
        const QUrl url = user.schoolId.isEmpty()
            ? WebForm::url(GlobalData::getScanConfig(), {{QStringLiteral("account"), user.account}})
            : WebForm::url(GlobalData::getScanConfig(), {{QStringLiteral("account"), user.account},
                                                         {QStringLiteral("schoolId"), user.schoolId},
                                                         {QStringLiteral("addrCode"), user.schoolAddr}});
        RWZadeVudiConf *conf = GlobalData::g_pZadeVudiConf;
        // The configuration file is applied first, so it remains in force when the GET fails or
        // returns something that does not parse. A parsed reply replaces it and is also sent to
        // the scan service.
        const QByteArray confFile = conf->readConfFile();
        if (!confFile.isEmpty())
            conf->setScanConfig(confFile);
        const QString scanConfig = RWZadeVudiConf::httpGet(url.toString(QUrl::FullyEncoded), GlobalData::sessionKey(),
                                                           GlobalData::sessionVal(), kScanConfigTimeoutMs);
        if (WebRequest::parse(scanConfig.toUtf8()).ok()) {
            conf->setScanConfig(scanConfig.toUtf8());
            SendMessageToZaror(WindowProtocol::ToServer::SetScanConfig, scanConfig);
        }
        // The base URL is taken from the configuration whether or not the fetch succeeded.
        GlobalData::setBaseUrl(conf->getServiceUri());
    }

    // The user caption is refreshed for every reply that arrived, including a refused login.
    setSchoolUserInfo();
    ui->label_erroeNum->hide();
    g_dovavodarLogger(1) << "[JVMainWindows::SlotLoginInfo]:SlotLoginInfo out";
    emit SigLogin(code, text);
    reply->deleteLater();
}

void JVMainWindows::SlotExam(QNetworkReply *reply)
{
    g_dovavodarLogger(1) << "[JVMainWindows::SlotExam]:SlotExam in.";
    if (m_timer.isActive())
        m_timer.stop();
    const WebRequest::Reply answer = WebRequest::read(reply);
    // On a network failure the list, the database and SigGetExamInfo are all left alone, and only
    // sing_NetError is emitted.
    if (!answer.arrived()) {
        logNetworkError(answer, "[JVMainWindows::SlotExam]:found error ....code:", 3);
        emit sing_NetError();
        reply->deleteLater();
        return;
    }

    // Unlike the other replies, the exam list also counts with the code as a text of digits.
    const QJsonObject &root = answer.object;
    const QJsonValue data = root.value(QLatin1String("data"));
    const QJsonValue list = data.toObject().value(QLatin1String("list"));
    // The list is replaced only when the code is 0 and data.list is an array. Otherwise the
    // previous g_examList is kept, yet it is still saved and SigGetExamInfo(1) is still emitted.
    if (answer.hasObject() && root.contains(QLatin1String("code"))
        && examListCode(root.value(QLatin1String("code"))) == 0 && data.isObject() && list.isArray()) {
        GlobalData::g_examList.clear();
        for (const QJsonValue &element : list.toArray()) {
            // Elements that are not objects are skipped, and exam fields that are missing keep
            // their default values.
            if (!element.isObject())
                continue;
            const QJsonObject examObject = element.toObject();
            ExamItemInfo exam;
            exam.id = stringMember(examObject, "id", exam.id);
            exam.name = stringMember(examObject, "name", exam.name);
            exam.number_type = stringMember(examObject, "number_type", exam.number_type);
            // A missing or non-array "subjects" member gives an exam with no subjects, which then
            // adds no database rows.
            for (const QJsonValue &subjectValue : examObject.value(QLatin1String("subjects")).toArray()) {
                if (!subjectValue.isObject())
                    continue;
                const QJsonObject subjectObject = subjectValue.toObject();
                SubjectItemInfo subject;
                subject.subject_id = stringMember(subjectObject, "subject_id");
                subject.subject_name = stringMember(subjectObject, "subject_name");
                subject.sheet_id = stringMember(subjectObject, "sheet_id");
                exam.subjects.append(subject);
            }
            GlobalData::g_examList.append(exam);
        }
    }

    g_dovavodarLogger(1) << "[JVMainWindows::SlotExam]:SlotExam SaveExamInfoToDataBase in.";
    SaveExamInfoToDataBase();
    g_dovavodarLogger(1) << "[JVMainWindows::SlotExam]:SlotExam SaveExamInfoToDataBase out.";
    emit SigGetExamInfo(1);
    g_dovavodarLogger(1) << "[JVMainWindows::SlotExam]:SlotExam out.";
    reply->deleteLater();
}

void JVMainWindows::SlotGetScore(QNetworkReply *reply)
{
    const WebRequest::Reply answer = WebRequest::read(reply);
    // On a network failure the user is asked to check the network and choose the exam again.
    // Nothing is loaded or forwarded in that case.
    if (!answer.arrived()) {
        logNetworkError(answer, "[JVMainWindows::SlotGetScore]:standard answers not received, code:", 3);
        emit sing_ShowPopWindows(5, QStringLiteral("获取标准答案失败，请检查网络后重新选择考试"));
        reply->deleteLater();
        return;
    }
    const QByteArray &body = answer.body;
    RWScoreUtil &scoreUtil = subjectInfo().scoreUtil;
    // A refused answer text is only logged; the same bytes are still forwarded below.
    if (!scoreUtil.setRightAnswer(body))
        g_dovavodarLogger(3) << "[JVMainWindows::SlotGetScore]:standard answers refused: " << scoreUtil.errorText()
                             << " " << logExcerpt(body);
    // The server loads the same text whatever the console made of it.
    SendMessageToZaror(WindowProtocol::ToServer::SetRightAnswer, QString::fromUtf8(body));
    reply->deleteLater();
}
