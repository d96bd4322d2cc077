#include "SecretMask.h"

#include <QRegularExpression>

QString maskSecret(const QString &secret)
{
    return secret.isEmpty() ? QString() : QStringLiteral("******");
}

QByteArray maskJsonMembers(const QByteArray &json, const QStringList &keys)
{
    // The whole text, past any zero byte a binary payload holds.
    QString text = QString::fromUtf8(json.constData(), json.size());
    for (const QString &key : keys) {
        const QRegularExpression member(
            QStringLiteral("(\"%1\"\\s*:\\s*)(\"(?:[^\"\\\\]|\\\\.)*\"?|[^,}\\]\\s]+)")
                .arg(QRegularExpression::escape(key)));
        text.replace(member, QStringLiteral("\\1\"******\""));
    }
    return text.toUtf8();
}

QByteArray logExcerpt(const QByteArray &payload, const QStringList &maskedKeys)
{
    // Masking the cut text still masks a value cut off in the middle; a
    // masked short value can grow, so the result is cut once more.
    QByteArray excerpt = payload.left(kLogExcerptBytes);
    if (!maskedKeys.isEmpty())
        excerpt = maskJsonMembers(excerpt, maskedKeys).left(kLogExcerptBytes);
    if (payload.size() > kLogExcerptBytes)
        excerpt += QByteArrayLiteral("...(") + QByteArray::number(payload.size()) + QByteArrayLiteral(" bytes)");
    return excerpt;
}

QByteArray messageExcerpt(const QByteArray &payload)
{
    static const QStringList kSecrets{QStringLiteral("SessionKey"),   QStringLiteral("SessionValue"),
                                      QStringLiteral("sessionKey"),   QStringLiteral("sessionVal"),
                                      QStringLiteral("DbPassword"),   QStringLiteral("password"),
                                      QStringLiteral("AccessKeyId"),  QStringLiteral("AccessKeySecret")};
    QByteArray excerpt = logExcerpt(payload, kSecrets);
    for (char &c : excerpt) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n' && c != '\r' && c != '\t') || byte == 0x7f)
            c = '.';
    }
    return excerpt;
}
