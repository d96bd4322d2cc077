/*
 * Fits source names to the manager's list: listed drops commas and extra white space, unique
 * numbers a taken name, and both cut to kMaxBytes at a UTF-8 character boundary.
 */
#include "ProductName.h"

QString ProductName::listed(const QString &name)
{
    QString text = name;
    text.replace(QLatin1Char(','), QLatin1Char(' '));
    return cut(text.simplified(), kMaxBytes);
}

QString ProductName::unique(const QString &name, const QStringList &taken)
{
    if (!taken.contains(name))
        return name;
    for (int number = 2;; ++number) {
        const QString suffix = QStringLiteral(" (%1)").arg(number);
        // The suffix's bytes are set aside first: a 33-byte name with " (2)" keeps 29 bytes.
        const QString candidate = cut(name, kMaxBytes - suffix.toUtf8().size()) + suffix;
        if (!taken.contains(candidate))
            return candidate;
    }
}

QString ProductName::cut(const QString &name, int maxBytes)
{
    QByteArray utf8 = name.toUtf8();
    if (utf8.size() <= maxBytes)
        return name;
    // Back up over continuation bytes to the start of the character that
    // would be split.
    int size = maxBytes;
    // Byte maxBytes is the first one dropped.
    while (size > 0 && (uchar(utf8.at(size)) & 0xC0) == 0x80)
        --size;
    utf8.truncate(size);
    return QString::fromUtf8(utf8).trimmed();
}
