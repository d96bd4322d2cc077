#pragma once

#include "ReviewLoader.h"
#include "StuScanInfo.h"

#include <QList>
#include <QSqlRecord>
#include <QString>

#include <optional>

class RWDataManager;

// The database side of assigning an exception item's sheet to another
// admission number. Statements run on the calling thread's connection in
// the current exam, subject and school; every statement that picks rows by
// guid binds those ids too and is never run with an empty guid. A
// correction is whole or nothing: its statements share one transaction, and
// the first that fails (a count that cannot be read included) rolls it
// back; the failure is logged at Warning and its text returned. An empty
// text means committed.
namespace SysIdCorrection {

using Mode = ReviewLoader::Mode;

// The guid of the last exception row of the student on that page; empty when
// there is none, nullopt when the statement failed.
std::optional<QString> errorGuid(const QString &stusysid, int page);

// The open exception rows of the guid; nullopt when the statement failed.
std::optional<int> openRows(const QString &guid);

// Normal and hand mode: moves the item's rows to `chosen`, files a sheet
// the chosen student already has as a duplicate, fills the chosen
// student's page or reopens its handled duplicate, releases the old number
// and files the exceptions the answers call for.
QString correct(Mode mode, StuScanInfo &item, const QString &chosen, RWDataManager &dataManager);

// Sheet mode, every correction that does not hand the page to the server:
// `category` is the sheet-mode category, `sheet` the chosen sheet (the
// item's own sheet for category 2). May set item.m_errorCode to 0 or 8.
QString correctSheet(int category, int sheet, StuScanInfo &item, const QString &chosen, RWDataManager &dataManager);

// The rows a sheet-mode correction deletes before it hands the page to the
// server: the item's rows, only its duplicate row when `duplicateOnly`.
// Deleted in one transaction; their copies come back, nullopt on failure.
std::optional<QList<QSqlRecord>> deleteBeforeSend(const StuScanInfo &item, bool duplicateOnly);

// Writes rows deleteBeforeSend removed back as they were, in one transaction.
bool restoreRows(const QList<QSqlRecord> &rows);

// After the server stored the page as one of `chosen`'s sheets: the
// exceptions its answers call for, when every page of the student is clean.
QString settleAfterSend(const StuScanInfo &item, const QString &chosen, RWDataManager &dataManager);

// The page rewritten from the item: images, answers, tips, errorCode 0,
// FirstCheck 1, State 3 with an upload path, else 1. The upload path the
// server wrote to the item's rows wins; an empty path keeps the row's.
// False when no page row of the current school was rewritten.
bool updateSheetScanInfoPage(const StuScanInfo &item, const QString &stusysid, int page);

// errorCode 0 on the student's stored pages other than `page`.
bool clearOtherPagesErrorCode(const QString &stusysid, int page);

} // namespace SysIdCorrection
