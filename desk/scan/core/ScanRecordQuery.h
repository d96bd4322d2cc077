#pragma once

#include "ScanRecordInfo.h"

#include <QList>
#include <QString>
#include <QStringList>

// The scan-records tab without widgets: the record query of the current
// exam, subject and school, the status filters, the texts of the table and
// of the spreadsheet, and the count the upload asks about.
namespace ScanRecordQuery {

// The filter items of the mode, "全部" first.
QStringList filterItems(bool sheetMode, bool handMarking);

// The records of the current context, one per ScanInfo row and joined
// exception row; an empty keyword searches nothing, a keyword of digits
// searches admission numbers, any other keyword names. A failed query
// gives no records.
QList<ScanRecordInfo> query(bool sheetMode, const QString &keyword);

// Whether the record passes the filter item; an unknown item passes nothing.
bool passes(const ScanRecordInfo &record, const QString &filter, bool sheetMode);
QList<ScanRecordInfo> filtered(const QList<ScanRecordInfo> &records, const QString &filter, bool sheetMode);

// What a record reads as: the sheet (sheet mode only), the error type and
// the card state. An empty text stands for a cell without item.
struct StatusTexts
{
    QString sheet;
    QString errorType;
    QString cardState;
};
StatusTexts tableTexts(const ScanRecordInfo &record, bool sheetMode);
QString uploadText(const ScanRecordInfo &record);

// One spreadsheet row of the record at list position `index`: 8 texts, or
// 9 in sheet mode.
QStringList exportRow(const ScanRecordInfo &record, int index, bool sheetMode);

// Open objective-mark exception rows of students with no other open
// exception, in the current context; 0 when the query fails.
int objectiveAnomalyCount();

} // namespace ScanRecordQuery
