/*
 * Counts a student's stored pages with one SQL query scoped to the current exam, subject and
 * school. AllPagesScanned and NoOtherPageScanned both build on that count and turn a failed query
 * into nullopt or false.
 */
#include "NoOtherPageScanned.h"

#include "DbConnection.h"
#include "GlobalData.h"

#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

std::optional<int> ScannedPageCount(const QString &stusysid, std::optional<int> exceptPage)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    // The optional page filter sits right after Stusysid. That keeps the bind values below in
    // placeholder order.
    query.prepare(
        QStringLiteral("SELECT count(*) FROM ScanInfo WHERE State <> -1 and errorCode in(0,8) and Stusysid = ? ")
        + (exceptPage ? QStringLiteral("and  Page <> ? ") : QString())
        + QStringLiteral("and Examid = ? and SubJectid = ? and Schoolid = ?"));
    query.addBindValue(stusysid);
    if (exceptPage)
        query.addBindValue(*exceptPage);
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    query.addBindValue(context.schoolId);
    if (!query.exec() || !query.next())
        return std::nullopt;
    return query.value(0).toInt();
}

// The page being added is left out of the count and then added as one, so its own row is never
// counted twice.
std::optional<bool> AllPagesScanned(const QString &stusysid, std::optional<int> withPage)
{
    const std::optional<int> in = ScannedPageCount(stusysid, withPage);
    if (!in)
        return std::nullopt;
    // For example, with g_iSheetCount 2 and one other page in, 1 + 1 ≥ 2 gives true. A sheet count
    // of 0 is treated as 1.
    return *in + (withPage ? 1 : 0) >= std::max(1, GlobalData::g_iSheetCount.load());
}

bool NoOtherPageScanned(const QString &stusysid, int page)
{
    const std::optional<int> others = ScannedPageCount(stusysid, page);
    // A failed query gives false.
    return others && *others < 1;
}
