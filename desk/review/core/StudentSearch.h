#pragma once

#include "StuScanInfo.h"

#include <QList>
#include <QString>

#include <optional>

// The two student searches of the admission-number correction over StuInfo
// joined with ScanInfo of the current exam, subject and school: the
// students a correction can write to. Typed texts are bound, never written into the statement. Each
// hit fills m_sysid, m_stuName, m_className and m_schoolName; in sheet mode
// a student with several sheets is one hit. nullopt when the statement fails.
namespace StudentSearch {

// With an empty number: every student whose name contains `name`;
// otherwise the student with exactly that number and name.
std::optional<QList<StuScanInfo>> byName(const QString &name, const QString &number, bool sheetMode);

// The students with exactly that number and, when a name is given, exactly
// that name.
std::optional<QList<StuScanInfo>> byNumber(const QString &number, const QString &name, bool sheetMode);

} // namespace StudentSearch
