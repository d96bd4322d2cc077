#pragma once

#include <QByteArray>

#include <cstddef>

// Free functions of our object-store client.
namespace Oss {

// Prepares the process for clients: loads the TLS library once, so the first
// HTTPS request of a worker thread does not. True when HTTPS is available.
bool InitializeSdk();

// The Content-MD5 header value: base64 of the binary MD5 of the bytes.
QByteArray ComputeContentMd5(const char *data, std::size_t size);

// "OSS <keyId>:<signature>", the signature being the base64 of the HMAC-SHA1
// with the secret over verb, Content-MD5, Content-Type, Date and
// "/<bucket>/<key>", one per line.
QByteArray authorization(const QByteArray &keyId, const QByteArray &keySecret, const QByteArray &verb,
                         const QByteArray &contentMd5, const QByteArray &contentType, const QByteArray &date,
                         const QByteArray &resource);

} // namespace Oss
