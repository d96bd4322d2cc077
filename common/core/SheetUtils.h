#pragma once

#include <QString>

// A new GUID as lower-case 8-4-4-4-12 hexadecimal text.
QString createGuid();

// Makes sure the folder exists, creating missing parents first; returns path.
QString createDirPath(const QString &path);

// True when every character is a decimal digit; true for the empty text.
bool isDigitString(const QString &text);

// True for a non-empty id made only of ASCII letters, digits, "_" and "-",
// the only ids that may become parts of a path.
bool isSafePathPart(const QString &id);
