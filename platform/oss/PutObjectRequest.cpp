/*
 * Holds one upload's bucket, key and content stream, and derives the HTTP body and Content-Type
 * from them.
 */
#include "PutObjectRequest.h"

#include <iostream>
#include <iterator>
#include <string>

namespace Oss {

PutObjectRequest::PutObjectRequest(const QString &bucket, const QString &key, std::shared_ptr<std::iostream> content)
    : m_bucket(bucket)
    , m_key(key)
    , m_content(std::move(content))
{
}

QByteArray PutObjectRequest::body() const
{
    if (!m_content)
        return QByteArray();
    // Clearing the state flags first keeps an earlier ended or failed read from stopping seekg, so
    // each call returns the bytes from the start.
    m_content->clear();
    m_content->seekg(0);
    const std::string bytes{std::istreambuf_iterator<char>(*m_content), std::istreambuf_iterator<char>()};
    return QByteArray(bytes.data(), int(bytes.size()));
}

QByteArray PutObjectRequest::contentType() const
{
    // A key without a dot gives lastIndexOf -1 and so the whole key: "photo.JPG" yields "jpg".
    const QString extension = m_key.mid(m_key.lastIndexOf(QLatin1Char('.')) + 1).toLower();
    if (extension == QLatin1String("jpg") || extension == QLatin1String("jpeg"))
        return "image/jpeg";
    if (extension == QLatin1String("png"))
        return "image/png";
    if (extension == QLatin1String("bmp"))
        return "image/bmp";
    return "application/octet-stream";
}

} // namespace Oss
