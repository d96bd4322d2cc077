#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// A small HTTP server on a loopback port for the download tests, run on its
// own thread:
//   /velmo.zip  the current package (200)
//   /missing    404
//   /redirect   302 to /velmo.zip
//   /stall      announces the whole package, sends its first half, then
//               sends nothing more until the server stops
//   /short      announces the whole package, sends its first half, then
//               closes the connection
//   /chunked    the package without a Content-Length, in pieces
//   /large      TestPackages::largeBody of the size set, generated piece by
//               piece as it is sent, with its Content-Length
//   /gzip       zero bytes of the size set, gzip-compressed and sent with
//               "Content-Encoding: gzip" whatever the request asked for
//   /trickle    announces a 1 MB package and sends one byte every 100 ms
class PackageServer
{
public:
    PackageServer();
    ~PackageServer();

    void setPackage(const QByteArray &package);
    void setLargeSize(qint64 size);
    void setGzipInflatedSize(qint64 size);
    QString url(const QString &path) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
