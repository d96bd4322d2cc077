#pragma once

#include <QString>

#include <memory>

// HTTPS in front of a plain stand-in on loopback: serves TLS with the given
// certificate on a port of its own and hands every request, as it came, to
// the stand-in's port, and the stand-in's answer back. The stand-in's control
// requests stay on its own plain port.
class TlsFront
{
public:
    TlsFront(const QString &certificatePath, const QString &keyPath, int backendPort);
    ~TlsFront();
    TlsFront(const TlsFront &) = delete;
    TlsFront &operator=(const TlsFront &) = delete;

    // -1 when the certificate or the port could not be used.
    int port() const;
    // "https://127.0.0.1:<port>"
    QString origin() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
