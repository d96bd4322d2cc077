#pragma once

#include "ClientConfiguration.h"
#include "PutObjectRequest.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace Oss {

// The store's error: its XML Code and Message, or one of ours for a failed
// transport ("RequestTimeout", "NetworkError").
struct OssError
{
    QString code;
    QString message;
};

class PutObjectOutcome
{
public:
    PutObjectOutcome() = default;
    explicit PutObjectOutcome(const OssError &error)
        : m_success(false)
        , m_error(error)
    {
    }

    bool isSuccess() const { return m_success; }
    const OssError &error() const { return m_error; }

private:
    bool m_success = true;
    OssError m_error;
};

// A client of the object store's HTTP interface. Each call sends one request
// on the calling thread and blocks until the reply or the time-out. The
// endpoint is "host[:port]" (plain HTTP) or a URL with "http://" or
// "https://"; requests go to the endpoint with the bucket named in the Host
// header. The key pair is used for signing only and never logged.
class OssClient
{
public:
    OssClient(const QString &endpoint, const QString &accessKeyId, const QString &accessKeySecret,
              const ClientConfiguration &configuration);

    PutObjectOutcome PutObject(const PutObjectRequest &request) const;

private:
    QUrl m_endpoint;
    QByteArray m_accessKeyId;
    QByteArray m_accessKeySecret;
    ClientConfiguration m_configuration;
};

} // namespace Oss
