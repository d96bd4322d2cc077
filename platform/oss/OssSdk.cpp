/*
 * Helpers for signing store requests: the TLS check, the Content-MD5 value and the Authorization
 * header.
 */
#include "OssSdk.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QSslSocket>

namespace Oss {

bool InitializeSdk()
{
    return QSslSocket::supportsSsl();
}

QByteArray ComputeContentMd5(const char *data, std::size_t size)
{
    return QCryptographicHash::hash(QByteArray::fromRawData(data, int(size)), QCryptographicHash::Md5).toBase64();
}

QByteArray authorization(const QByteArray &keyId, const QByteArray &keySecret, const QByteArray &verb,
                         const QByteArray &contentMd5, const QByteArray &contentType, const QByteArray &date,
                         const QByteArray &resource)
{
    // The fields must be in this order and match the sent headers byte for byte; an empty field
    // still leaves its newline.
    const QByteArray stringToSign = verb + '\n' + contentMd5 + '\n' + contentType + '\n' + date + '\n' + resource;
    const QByteArray signature =
        QMessageAuthenticationCode::hash(stringToSign, keySecret, QCryptographicHash::Sha1).toBase64();
    return "OSS " + keyId + ':' + signature;
}

} // namespace Oss
