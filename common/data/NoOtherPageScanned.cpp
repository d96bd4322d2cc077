#include "NoOtherPageScanned.h"

#include "DbConnection.h"
#include "GlobalData.h"

#include <QSqlQuery>
#include <QVariant>

bool NoOtherPageScanned(const QString &stusysid, int page)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral(
        "SELECT count(*) FROM ScanInfo WHERE State <> -1 and errorCode in(0,8) and Stusysid = ? and  Page <> ? "
        "and Examid = ? and SubJectid = ? and Schoolid = ?"));
    query.addBindValue(stusysid);
    query.addBindValue(page);
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    query.addBindValue(context.schoolId);
    if (!query.exec() || !query.next())
        return false;
    return query.value(0).toInt() < 1;
}
