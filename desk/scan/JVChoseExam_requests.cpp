#include "JVChoseExam.h"

#include "ExamChoiceStore.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

const QString kNetworkFailed = QStringLiteral("网络异常，请重新登录!");
const QString kCardRefused = QStringLiteral("设置当前科目的答题卡信息失败！");
const QString kStudentsFailed = QStringLiteral("获取考生名单失败，请重新选择考试");
const QString kDatabaseFailed = QStringLiteral("数据库出错，请重试");

void logNetworkError(QNetworkReply *reply)
{
    qDebug("handle errors here");
    qDebug("found error ....code: %d %d\n", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
           static_cast<int>(reply->error()));
    qDebug("%s", qUtf8Printable(reply->errorString()));
}

} // namespace

void JVChoseExam::GetSchoolList(const QString &examId)
{
    m_pSchoolReply = m_pSchoolManager->get(ExamChoiceStore::schoolsRequest(examId));
}

void JVChoseExam::GetAnswerCard()
{
    QCoreApplication::processEvents();
    const ExamItemInfo exam = GlobalData::g_examList.value(m_iExamIndex);
    const SubjectItemInfo subject = exam.subjects.value(m_iSubjectIndex);
    m_pAnswerCardReply = m_pAnswerCardManager->get(ExamChoiceStore::answerCardRequest(exam.id, subject.subject_id));
}

void JVChoseExam::GetExamStuList()
{
    const QString examId = GlobalData::g_examList.value(m_iExamIndex).id;
    m_pStuListManager->get(ExamChoiceStore::studentListRequest(GlobalData::loginUser().schoolId, examId));
}

bool JVChoseExam::SaveSchoolInfoToDataBase()
{
    const LoginUserInfo user = GlobalData::loginUser();
    QString error;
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
    if (ExamChoiceStore::saveScanPlaceholders(GlobalData::g_examStuList, GlobalData::g_iSheetCount, &error))
        return true;
    g_dovavodarLogger(3) << "[JVChoseExam::SaveScanInfoToDataBase]:placeholders not stored: " << error;
    showBox(QMessageBox::Warning, QStringLiteral("警告"), kDatabaseFailed, this);
    return false;
}

void JVChoseExam::SlotSchoolList(QNetworkReply *reply)
{
    reply->deleteLater();
    QCoreApplication::processEvents();
    if (reply->error() != QNetworkReply::NoError)
        return;
    ExamChoiceStore::readSchools(reply->readAll(), GlobalData::g_schoolList);
}

void JVChoseExam::SlotAnswerCard(QNetworkReply *reply)
{
    reply->deleteLater();
    QCoreApplication::processEvents();
    if (reply->error() != QNetworkReply::NoError) {
        g_dovavodarLogger(3) << "[JVChoseExam::SlotAnswerCard]:GetAnswerCardJson Fail.";
        logNetworkError(reply);
        showBox(QMessageBox::Warning, QStringLiteral("提示"), kNetworkFailed, nullptr);
        m_strChoiceError = kNetworkFailed;
        m_answerCardLoop.quit();
        return;
    }

    const QByteArray body = reply->readAll();
    if (!subjectInfo().setAnswerCard(body)) {
        g_dovavodarLogger(3) << "GetTitleInfo->setAnswerCard->" << subjectInfo().getErrorString();
        showBox(QMessageBox::Information, QStringLiteral("警告"), kCardRefused, this);
        m_strChoiceError = kCardRefused;
        m_answerCardLoop.quit();
        return;
    }
    g_dovavodarLogger(1) << "[JVChoseExam::SlotAnswerCard]:AnswerCardJsonSize: " << QString::fromUtf8(body).length();

    const ExamItemInfo exam = GlobalData::g_examList.value(m_iExamIndex);
    const QString subjectId = GlobalData::subjectId();
    const QString path = ExamChoiceStore::answerCardPath(QDir::currentPath(), exam.id, subjectId);
    GlobalData::g_strAnswerCardPath = path;
    QString error;
    if (!ExamChoiceStore::writeAnswerCard(path, body, &error))
        g_dovavodarLogger(3) << "[JVChoseExam::SlotAnswerCard]: answerJson not written: " << error;

    if (!m_pParent || !QMetaObject::invokeMethod(m_pParent, "OnGetAnswerCardInfo", Qt::DirectConnection))
        g_dovavodarLogger(3) << "[JVChoseExam::SlotAnswerCard]:the answer card was not handed to the main window";

    m_bAnswerCardLoaded = true;
    if (m_bStuListLoaded) {
        emit sing_CloseWaitForm();
        close();
    }

    g_dovavodarLogger(1) << "[JVChoseExam::SlotAnswerCard]:GetAnswerCardJson OK.";
    if (!ExamChoiceStore::updateAnswerCardPath(path, exam.id, subjectId, &error))
        g_dovavodarLogger(3) << "[JVChoseExam::SlotAnswerCard]:AnswerCardPath not stored: " << error;
    m_answerCardLoop.quit();
}

void JVChoseExam::SlotExamStuList(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->error() != QNetworkReply::NoError) {
        logNetworkError(reply);
        emit sing_NetError();
        return;
    }
    QCoreApplication::processEvents();

    QVector<ExamStuInfo> students;
    const QString examId = GlobalData::g_examList.value(m_iExamIndex).id;
    if (!ExamChoiceStore::readStudents(reply->readAll(), examId, GlobalData::subjectId(), students)) {
        g_dovavodarLogger(3) << "[JVChoseExam::SlotExamStuList]:the student list does not count";
        failChoice(kStudentsFailed);
        showBox(QMessageBox::Information, QStringLiteral("警告"), kStudentsFailed, this);
        return;
    }
    GlobalData::g_examStuList = students;
    m_bStuListLoaded = true;

    if (!SaveStuInfoToDataBase() || !SaveScanInfoToDataBase()) {
        failChoice(kDatabaseFailed);
        return;
    }
    emit sing_CloseWaitForm();
    if (m_bAnswerCardLoaded)
        close();
}
