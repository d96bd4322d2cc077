/*
 * Builds form-encoded query text from ordered key-value pairs and attaches it to a method URL.
 */
#include "WebForm.h"

namespace WebForm {

QByteArray encode(const Fields &fields)
{
    QByteArray text;
    for (const auto &field : fields) {
        if (!text.isEmpty())
            text += '&';
        text += field.first.toUtf8() + '=' + QUrl::toPercentEncoding(field.second);
    }
    return text;
}

QUrl url(const QString &methodUrl, const Fields &fields)
{
    QUrl result(methodUrl, QUrl::TolerantMode);
    // The encoded text is already percent-escaped ASCII, so strict mode parses it as given.
    result.setQuery(QString::fromLatin1(encode(fields)), QUrl::StrictMode);
    return result;
}

} // namespace WebForm
