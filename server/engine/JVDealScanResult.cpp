#include "JVDealScanResult.h"

#include "DbConnection.h"
#include "GlobalData.h"
#include "RWSubjectInfo.h"

#include <QFile>
#include <QSqlQuery>
#include <QVariant>

JVDealScanResult *JVDealScanResult::Instance()
{
    static JVDealScanResult *const instance = new JVDealScanResult;
    return instance;
}

void JVDealScanResult::SetConsoleLink(const ConsoleLink *link)
{
    m_console = link;
}

int JVDealScanResult::LoadAnswerCard()
{
    m_lastImages.clear();

    const GlobalData::ExamContext context = GlobalData::examContext();
    QString path;
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("select * from ExamInfo where ExamId = ? and SubJectid = ?"));
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    if (query.exec()) {
        while (query.next())
            path = query.value(QStringLiteral("AnswerCardPath")).toString();
    }

    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        QMutexLocker locker(&m_answerCardMutex);
        m_strAnswerCard.clear();
        return -1;
    }
    const QString card = QString::fromUtf8(file.readAll());
    file.close();
    {
        QMutexLocker locker(&m_answerCardMutex);
        m_strAnswerCard = card;
    }
    subjectInfo().setAnswerCard(card.toUtf8());
    return 0;
}

QString JVDealScanResult::AnswerCard() const
{
    QMutexLocker locker(&m_answerCardMutex);
    return m_strAnswerCard;
}
