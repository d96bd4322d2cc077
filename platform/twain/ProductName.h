#pragma once

#include <QString>
#include <QStringList>

// A source's product name as the manager lists it. The console splits the
// scanner list at "," and sends a name back for an exact match, and the
// identity record holds 33 bytes of UTF-8, so a listed name has no "," and
// is cut at a character boundary.
class ProductName
{
public:
    static constexpr int kMaxBytes = 33;

    // "," becomes a space, runs of white space one space, and the rest is
    // cut to kMaxBytes.
    static QString listed(const QString &name);

    // `name` itself, or with " (2)", " (3)", ... when `taken` has it; still
    // within kMaxBytes.
    static QString unique(const QString &name, const QStringList &taken);

private:
    static QString cut(const QString &name, int maxBytes);
};
