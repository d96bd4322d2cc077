#pragma once

#include <QString>
#include <QTemporaryDir>

// Certificates made for one test by the openssl command: a test authority,
// a server certificate it signs for 127.0.0.1, one it signs for another
// host, and a self-signed one for 127.0.0.1 that no authority vouches for.
class TestCertificates
{
public:
    enum Kind { Trusted, OtherHost, SelfSigned };

    // Makes them all; isValid() tells whether that worked.
    TestCertificates();

    bool isValid() const { return m_valid; }
    QString certificatePath(Kind kind) const;
    QString keyPath(Kind kind) const;

    // Test data, a row per kind: "certificate" (a Kind) and "told", the words
    // of Qt's reason for refusing it (empty for the trusted one).
    static void addRows();

    // Makes the test authority the only one this process trusts: every
    // request whose configuration is left at Qt's default then checks
    // against it alone.
    bool trustOnlyTheTestAuthority() const;

private:
    bool openssl(const QStringList &arguments) const;
    bool makeSigned(const QString &name, const QString &subjectAltName);

    QTemporaryDir m_dir;
    bool m_valid = false;
};
