/*
 * Runs the student searches of the admission-number correction. byName and byNumber only choose an
 * extra where clause and its values. run appends that clause to the shared join, binds the current
 * exam, subject and school ahead of the caller's values, and turns each row into a StuScanInfo
 * hit.
 */
#include "StudentSearch.h"

#include "DbConnection.h"
#include "GlobalData.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

namespace {

// Only the current school: a correction rewrites rows of that school alone.
constexpr char kSelect[] = "select b.Stusysid,a.StuName,a.ClassName,a.StuSchoolName from StuInfo a,ScanInfo b "
                           "where a.StuId = b.Stuid and a.SchoolId = b.Schoolid  and b.Examid = ? and "
                           "b.SubJectid = ? and b.Schoolid = ?";

// condition is taken by value so the sheet-mode grouping can be appended without touching the
// caller's text. GROUP BY folds the rows of one Stusysid, for example three sheets of one student,
// into one hit.
std::optional<QList<StuScanInfo>> run(QString condition, const QVariantList &values, bool sheetMode)
{
    if (sheetMode)
        condition += QLatin1String(" GROUP BY Stusysid");
    QSqlQuery query(GlobalData::g_db());
    if (!query.prepare(QLatin1String(kSelect) + condition))
        return std::nullopt;
    // The three ids bind first because their placeholders come first in kSelect; the condition's
    // values follow in their own order.
    query.addBindValue(GlobalData::examId());
    query.addBindValue(GlobalData::subjectId());
    query.addBindValue(GlobalData::schoolId());
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return std::nullopt;
    QList<StuScanInfo> hits;
    while (query.next()) {
        StuScanInfo hit;
        hit.m_sysid = query.value(0).toString();
        hit.m_stuName = query.value(1).toString();
        hit.m_className = query.value(2).toString();
        hit.m_schoolName = query.value(3).toString();
        hits.append(hit);
    }
    return hits;
}

} // namespace

std::optional<QList<StuScanInfo>> StudentSearch::byName(const QString &name, const QString &number, bool sheetMode)
{
    if (number.isEmpty())
        return run(QStringLiteral(" and a.StuName like ?"), {QLatin1Char('%') + name + QLatin1Char('%')}, sheetMode);
    // A given number makes this byNumber's exact match, with the name as an exact filter as well.
    return byNumber(number, name, sheetMode);
}

std::optional<QList<StuScanInfo>> StudentSearch::byNumber(const QString &number, const QString &name, bool sheetMode)
{
    if (name.isEmpty())
        return run(QStringLiteral(" and b.Stusysid = ?"), {number}, sheetMode);
    return run(QStringLiteral(" and b.Stusysid = ? and a.StuName = ?"), {number, name}, sheetMode);
}
