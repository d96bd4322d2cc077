#pragma once

#include <QString>

// Ids of the exam service as parts of local file and folder names.
namespace IdFileName {

// The id percent-encoded, "_" and "." too: no "/" and no ".." are left, so
// the name stays inside its folder, and two ids never give one name.
QString encode(const QString &id);

} // namespace IdFileName
