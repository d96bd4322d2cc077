#include "SecretMask.h"

#include <QRegularExpression>

QString maskSecret(const QString &secret)
{
    return secret.isEmpty() ? QString() : QStringLiteral("******");
}

QByteArray maskJsonMembers(const QByteArray &json, const QStringList &keys)
{
    QString text = QString::fromUtf8(json);
    for (const QString &key : keys) {
        const QRegularExpression member(
            QStringLiteral("(\"%1\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]+)")
                .arg(QRegularExpression::escape(key)));
        text.replace(member, QStringLiteral("\\1\"******\""));
    }
    return text.toUtf8();
}
