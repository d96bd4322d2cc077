/*
 * Issues the chooser's three network requests and handles their replies. The school list fills the
 * global school list. The answer card and the student list are both asked for the exam and subject
 * fixed at OK, and each reply is checked against that exam before use. The answer-card reply
 * installs the card in the subject info, writes it to disk and hands it to the main window. The
 * student-list reply stores the students and their not-yet-scanned rows and settles the class-list
 * gate. Whichever of these two replies arrives second closes the dialog, so they may come in
 * either order.
 */
#include "JVChoseExam.h"

#include "ClassListGate.h"
#include "ExamChoiceStore.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"
#include "WebRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

namespace {

// Texts shown to the operator in message boxes; the first two are also stored in m_strChoiceError,
// and the last two are passed to failChoice.
const QString kNetworkFailed = QStringLiteral("网络异常，请重新登录!");
const QString kCardRefused = QStringLiteral("设置当前科目的答题卡信息失败！");
const QString kStudentsFailed = QStringLiteral("获取考生名单失败，请重新选择考试");
const QString kDatabaseFailed = QStringLiteral("数据库出错，请重试");

// Writes the HTTP status, the numeric network error and its text to debug output; nothing is shown
// to the operator here.
void logNetworkError(const WebRequest::Reply &reply)
{
    qDebug("handle errors here");
    qDebug("found error ....code: %d %d\n", reply.httpStatus, static_cast<int>(reply.error));
    qDebug("%s", qUtf8Printable(reply.errorString));
}

} // namespace

void JVChoseExam::GetSchoolList(const QString &examId)
{
    // The reply is kept in a guarded pointer so the wait can abort it after the timeout; the
    // pointer turns null once the reply is deleted.
    m_pSchoolReply = m_pSchoolManager->get(ExamChoiceStore::schoolsRequest(examId));
}

void JVChoseExam::GetAnswerCard()
{
    // Lets pending events run before the request goes out.
    QCoreApplication::processEvents();
    m_pAnswerCardReply =
        m_pAnswerCardManager->get(ExamChoiceStore::answerCardRequest(m_strChosenExamId, m_strChosenSubjectId));
}

void JVChoseExam::GetExamStuList()
{
    // The list is asked for the logged-in user's school and the chosen exam, not the exam
    // currently selected in the combo.
    m_pStuListManager->get(ExamChoiceStore::studentListRequest(GlobalData::loginUser().schoolId, m_strChosenExamId));
}

bool JVChoseExam::SaveSchoolInfoToDataBase()
{
    const LoginUserInfo user = GlobalData::loginUser();
    QString error;
    // Unlike the two savers below, a failure here is only logged; no box is shown.
    if (ExamChoiceStore::saveSchool(user.schoolId, user.schoolName, &error))
        return true;
    g_dovavodarLogger(3) << "[JVChoseExam::SaveSchoolInfoToDataBase]:school not stored: " << error;
    return false;
}

bool JVChoseExam::SaveStuInfoToDataBase()
{
    QString error;
    if (ExamChoiceStore::saveStudents(GlobalData::g_examStuList, &error))
        return true;
    g_dovavodarLogger(3) << "[JVChoseExam::SaveStuInfoToDataBase]:students not stored: " << error;
    showBox(QMessageBox::Warning, QStringLiteral("警告"), kDatabaseFailed, this);
    return false;
}

bool JVChoseExam::SaveScanInfoToDataBase()
{
    QString error;
    // Builds the not-yet-scanned rows from the student list and the sheet count.
    if (ExamChoiceStore::saveScanPlaceholders(GlobalData::g_examStuList, GlobalData::g_iSheetCount, &error))
        return true;
    g_dovavodarLogger(3) << "[JVChoseExam::SaveScanInfoToDataBase]:placeholders not stored: " << error;
    showBox(QMessageBox::Warning, QStringLiteral("警告"), kDatabaseFailed, this);
    return false;
}

void JVChoseExam::SlotSchoolList(QNetworkReply *reply)
{
    // Deleted later, so the reply stays readable for the rest of this slot and is still freed on
    // every return path.
    reply->deleteLater();
    QCoreApplication::processEvents();
    const WebRequest::Reply answer = WebRequest::read(reply);
    // A failed school list is dropped silently and g_schoolList keeps what it held; unlike the
    // other two replies, this one is not checked against the chosen exam.
    if (!answer.arrived())
        return;
    ExamChoiceStore::readSchools(answer.body, GlobalData::g_schoolList);
}

void JVChoseExam::SlotAnswerCard(QNetworkReply *reply)
{
    reply->deleteLater();
    // A reply for an earlier choice is ignored without quitting the answer-card wait.
    if (!ofChosenExam(reply, "[JVChoseExam::SlotAnswerCard]:"))
        return;
    QCoreApplication::processEvents();
    const WebRequest::Reply answer = WebRequest::read(reply);
    if (!answer.arrived()) {
        g_dovavodarLogger(3) << "[JVChoseExam::SlotAnswerCard]:GetAnswerCardJson Fail.";
        logNetworkError(answer);
        showBox(QMessageBox::Warning, QStringLiteral("提示"), kNetworkFailed, nullptr);
        // The error text is stored before the loop quits, so the code resumed after the wait can
        // see why it ended.
        m_strChoiceError = kNetworkFailed;
        m_answerCardLoop.quit();
        return;
    }

    const QByteArray &body = answer.body;
    if (!subjectInfo().setAnswerCard(body)) {
        g_dovavodarLogger(3) << "GetTitleInfo->setAnswerCard->" << subjectInfo().getErrorString();
        showBox(QMessageBox::Information, QStringLiteral("警告"), kCardRefused, this);
        m_strChoiceError = kCardRefused;
        m_answerCardLoop.quit();
        return;
    }
    g_dovavodarLogger(1) << "[JVChoseExam::SlotAnswerCard]:AnswerCardJsonSize: " << QString::fromUtf8(body).length();

    // The card is written under the current directory, named by the chosen exam and subject; a
    // failed write is only logged and the card still counts as loaded.
    const QString path = ExamChoiceStore::answerCardPath(QDir::currentPath(), m_strChosenExamId, m_strChosenSubjectId);
    GlobalData::g_strAnswerCardPath = path;
    QString error;
    if (!ExamChoiceStore::writeAnswerCard(path, body, &error))
        g_dovavodarLogger(3) << "[JVChoseExam::SlotAnswerCard]: answerJson not written: " << error;

    // A direct invocation runs the main window's handler before this slot goes on; a missing
    // parent or method is logged and is not treated as a failure.
    if (!m_pParent || !QMetaObject::invokeMethod(m_pParent, "OnGetAnswerCardInfo", Qt::DirectConnection))
        g_dovavodarLogger(3) << "[JVChoseExam::SlotAnswerCard]:the answer card was not handed to the main window";

    // Both replies set their own flag and check the other's, so whichever arrives second closes
    // the wait form and the dialog.
    m_bAnswerCardLoaded = true;
    if (m_bStuListLoaded) {
        emit sing_CloseWaitForm();
        close();
    }

    g_dovavodarLogger(1) << "[JVChoseExam::SlotAnswerCard]:GetAnswerCardJson OK.";
    if (!ExamChoiceStore::updateAnswerCardPath(path, m_strChosenExamId, m_strChosenSubjectId, &error))
        g_dovavodarLogger(3) << "[JVChoseExam::SlotAnswerCard]:AnswerCardPath not stored: " << error;
    // Quit last, after the path is stored, so the wait resumes with everything in place.
    m_answerCardLoop.quit();
}

void JVChoseExam::SlotExamStuList(QNetworkReply *reply)
{
    reply->deleteLater();
    if (!ofChosenExam(reply, "[JVChoseExam::SlotExamStuList]:"))
        return;
    ClassListGate &gate = ClassListGate::instance();
    const WebRequest::Reply answer = WebRequest::read(reply);
    if (!answer.arrived()) {
        logNetworkError(answer);
        // The gate is settled false on every failure and true only after both saves succeed.
        gate.settle(m_strChosenExamId, false);
        // A network failure only emits sing_NetError; failChoice is not called on this path.
        emit sing_NetError();
        return;
    }
    QCoreApplication::processEvents();

    QVector<ExamStuInfo> students;
    if (!ExamChoiceStore::readStudents(answer.body, m_strChosenExamId, m_strChosenSubjectId, students)) {
        g_dovavodarLogger(3) << "[JVChoseExam::SlotExamStuList]:the student list does not count";
        gate.settle(m_strChosenExamId, false);
        failChoice(kStudentsFailed);
        showBox(QMessageBox::Information, QStringLiteral("警告"), kStudentsFailed, this);
        return;
    }
    GlobalData::g_examStuList = students;
    m_bStuListLoaded = true;

    // The rows are saved only when the students were; each saver has already shown its own box on
    // failure.
    if (!SaveStuInfoToDataBase() || !SaveScanInfoToDataBase()) {
        gate.settle(m_strChosenExamId, false);
        failChoice(kDatabaseFailed);
        return;
    }
    gate.settle(m_strChosenExamId, true);
    // The wait form closes once the students are stored, even while the card is still loading; the
    // dialog itself waits for the card.
    emit sing_CloseWaitForm();
    if (m_bAnswerCardLoaded)
        close();
}

bool JVChoseExam::ofChosenExam(QNetworkReply *reply, const char *tag) const
{
    // Reads exam_id back from the request's own URL; for example, with exam B chosen, a late reply
    // asked for exam A yields A, is logged and rejected.
    const QString examId =
        QUrlQuery(reply->request().url()).queryItemValue(QStringLiteral("exam_id"), QUrl::FullyDecoded);
    if (examId == m_strChosenExamId)
        return true;
    g_dovavodarLogger(2) << tag << "a reply for exam " << examId << " left alone: exam " << m_strChosenExamId
                         << " is chosen";
    return false;
}
