#pragma once

#include "ScanErrorInfo.h"

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include <optional>

// Statements shared by the storing of a sheet and of a page. They run on the
// calling thread's connection, in the current exam, subject and school.
namespace StoreStatements {

// `statement` prepared with `values` bound in order.
QSqlQuery prepared(const QString &statement, const QVariantList &values);

// The count of "select count(1)" over the ScanInfo rows `condition` selects;
// nullopt when the statement failed. `rowCame` tells whether a row came back.
std::optional<int> countStudentRows(const QString &condition, const QVariantList &values, bool *rowCame = nullptr);

// The count of "select count(1)" over the ScanInfoError rows `condition`
// selects; nullopt when the statement failed.
std::optional<int> countErrorRows(const QString &condition, const QVariantList &values);

// The update of the student's ScanInfo row of page `page`, prepared: `fields`
// are State, Imagepath, OcrImagepath, UploadImagepath, AnswerInfo,
// errorCode, tips, FirstCheck and isAbsent, in this order. `condition`, with
// no values of its own, is appended to the row's selection.
QSqlQuery pageRowUpdate(const QVariantList &fields, const QString &stusysid, int page,
                        const QString &condition = QString());

// The guid column of the first ScanInfoError row `condition` selects; empty
// when there is none, nullopt when the statement failed.
std::optional<QString> firstErrorRowGuid(const QString &condition, const QVariantList &values);

// The stored page `page` of the student as a duplicate record (errorCode 5,
// no guid): its images, answers, UploadImagepath, isAbsent and ObjectExcept
// from `tips`. Empty when there is no such row; false when the statement
// failed. `firstCheck` gets the row's FirstCheck: the earlier copy keeps the
// scan that wrote it, so accepting a first check never takes it away.
bool readEarlierPage(const QString &stusysid, int page, std::optional<ScanErrorInfo> &earlier, int &firstCheck);

} // namespace StoreStatements
