#pragma once

#include "ReviewFixture.h"

#include <QSqlQuery>
#include <QStringList>

// What the admission-number correction tests share: the listed item of a
// guid, the whole of both tables, and the row builders by type.
namespace CorrectionFixture {

using ReviewFixture::Mode;

// The student the box shows, and the number of a sheet whose number could
// not be read.
inline const QString kChosen = QStringLiteral("20260002");
inline const QString kUnread = QStringLiteral("XXXXXXXX");

// The open item the mode's lists hold for the guid.
inline StuScanInfo listedItem(Mode mode, const QString &guid)
{
    bool canLoad = true;
    ReviewData data;
    ReviewLoader::load(mode, canLoad, data);
    for (const QList<StuScanInfo> &list : data.lists) {
        for (const StuScanInfo &item : list) {
            if (item.m_guid == guid)
                return item;
        }
    }
    qWarning("no listed item");
    return StuScanInfo();
}

inline QStringList snapshot()
{
    return DataFixture::tableRows(QStringLiteral("ScanInfoError")) + DataFixture::tableRows(QStringLiteral("ScanInfo"));
}

// Every exception row: Stusysid, guid ("new" for one the correction made),
// errorCode, State, then `tail` (an expression over the row's columns).
inline QStringList errorRows(const QString &tail)
{
    QSqlQuery query(GlobalData::g_db());
    query.exec(QStringLiteral("select Stusysid||':'||case when length(guid) = 36 then 'new' else guid end||':'||"
                              "errorCode||':'||State%1 from ScanInfoError order by rowid")
                   .arg(tail));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

inline bool add(const DataFixture::Page &p)
{
    return DataFixture::addPage(p);
}

inline bool add(const DataFixture::ErrorRow &r)
{
    return DataFixture::addErrorRow(r);
}

// One data row per case, by index, named by the case.
template<typename Case>
void addCaseRows(const QVector<Case> &all)
{
    QTest::addColumn<int>("index");
    for (int i = 0; i < all.size(); ++i)
        QTest::newRow(all.at(i).name) << i;
}

} // namespace CorrectionFixture
