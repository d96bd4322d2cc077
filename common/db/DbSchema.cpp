/*
 * Builds the sqlite_master count query that tells whether a table with the given name exists.
 */
#include "DbSchema.h"

namespace DbSchema {

QString tableExistsStatement(const char *tableName)
{
    return QStringLiteral("select count(*) from sqlite_master where type='table' and name='%1'")
        .arg(QLatin1String(tableName));
}

} // namespace DbSchema
