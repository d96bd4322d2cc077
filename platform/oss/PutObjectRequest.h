#pragma once

#include <QByteArray>
#include <QString>

#include <iosfwd>
#include <memory>

namespace Oss {

// Stores the bytes of a stream under a key of a bucket.
class PutObjectRequest
{
public:
    PutObjectRequest(const QString &bucket, const QString &key, std::shared_ptr<std::iostream> content);

    void setContentMd5(const QByteArray &contentMd5) { m_contentMd5 = contentMd5; }

    QString bucket() const { return m_bucket; }
    QString key() const { return m_key; }
    QByteArray contentMd5() const { return m_contentMd5; }
    // The stream's bytes from its start.
    QByteArray body() const;
    // By the key's extension: image types, else "application/octet-stream".
    QByteArray contentType() const;

private:
    QString m_bucket;
    QString m_key;
    std::shared_ptr<std::iostream> m_content;
    QByteArray m_contentMd5;
};

} // namespace Oss
