#include "TestCertificates.h"

#include <QFile>
#include <QDebug>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTest>

namespace {

// The key is made together with each request; -nodes writes it without a pass phrase, so a server
// can load it unattended.
const QStringList kEcKey{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

QString baseName(TestCertificates::Kind kind)
{
    // SelfSigned breaks out to the return after the switch, which also covers any value outside
    // the enum.
    switch (kind) {
    case TestCertificates::Trusted:
        return QStringLiteral("trusted");
    case TestCertificates::OtherHost:
        return QStringLiteral("otherhost");
    case TestCertificates::SelfSigned:
        break;
    }
    return QStringLiteral("selfsigned");
}

} // namespace

TestCertificates::TestCertificates()
{
    // The authority comes first because both makeSigned calls sign with ca.key and ca.pem. The
    // self-signed certificate is made by req -x509 directly, so its subjectAltName goes in with
    // -addext.
    m_valid = m_dir.isValid()
        && openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey
                   + QStringList{QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("ca.key")),
                                 QStringLiteral("-out"), m_dir.filePath(QStringLiteral("ca.pem")),
                                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                                 QStringLiteral("/CN=Sheets test authority")})
        && makeSigned(baseName(Trusted), QStringLiteral("IP:127.0.0.1"))
        && makeSigned(baseName(OtherHost), QStringLiteral("DNS:elsewhere.example"))
        && openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey
                   + QStringList{QStringLiteral("-keyout"), keyPath(SelfSigned), QStringLiteral("-out"),
                                 certificatePath(SelfSigned), QStringLiteral("-days"), QStringLiteral("2"),
                                 QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                                 QStringLiteral("subjectAltName=IP:127.0.0.1")});
}

QString TestCertificates::certificatePath(Kind kind) const
{
    return m_dir.filePath(baseName(kind) + QStringLiteral(".pem"));
}

QString TestCertificates::keyPath(Kind kind) const
{
    return m_dir.filePath(baseName(kind) + QStringLiteral(".key"));
}

void TestCertificates::addRows()
{
    QTest::addColumn<int>("certificate");
    QTest::addColumn<QString>("told");
    // "told" holds the text a test expects to see reported, empty for the trusted certificate.
    QTest::newRow("trusted") << int(Trusted) << QString();
    QTest::newRow("for another host") << int(OtherHost) << QStringLiteral("The host name did not match");
    QTest::newRow("not trusted") << int(SelfSigned) << QStringLiteral("self-signed");
}

bool TestCertificates::trustOnlyTheTestAuthority() const
{
    // Exactly one certificate is expected from ca.pem; anything else leaves the default
    // configuration untouched.
    const QList<QSslCertificate> authority = QSslCertificate::fromPath(m_dir.filePath(QStringLiteral("ca.pem")));
    if (authority.size() != 1)
        return false;
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    // This replaces the CA list rather than adding to it, so connections using the default
    // configuration afterwards trust only the test authority.
    configuration.setCaCertificates(authority);
    QSslConfiguration::setDefaultConfiguration(configuration);
    return true;
}

bool TestCertificates::openssl(const QStringList &arguments) const
{
    QProcess process;
    // With the channels merged, the warning shows everything openssl printed.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("openssl"), arguments);
    // Allows 30 s; a program that fails to start also makes waitForFinished false.
    const bool made =
        process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!made)
        qWarning().noquote() << "openssl" << arguments.join(QLatin1Char(' ')) << "failed:" << process.readAll();
    return made;
}

// A key and a request, then the certificate the test authority signs for
// the names given.
bool TestCertificates::makeSigned(const QString &name, const QString &subjectAltName)
{
    const QString request = m_dir.filePath(name + QStringLiteral(".csr"));
    const QString extensions = m_dir.filePath(name + QStringLiteral(".ext"));
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly) || ext.write(("subjectAltName=" + subjectAltName + "\n").toLatin1()) < 0)
        return false;
    ext.close();
    return openssl(QStringList{QStringLiteral("req")} + kEcKey
                   + QStringList{QStringLiteral("-keyout"), m_dir.filePath(name + QStringLiteral(".key")),
                                 QStringLiteral("-out"), request, QStringLiteral("-subj"),
                                 QStringLiteral("/CN=") + subjectAltName.section(QLatin1Char(':'), 1)})
        && openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                    QStringLiteral("-CA"), m_dir.filePath(QStringLiteral("ca.pem")), QStringLiteral("-CAkey"),
                    m_dir.filePath(QStringLiteral("ca.key")), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"), extensions,
                    QStringLiteral("-out"), m_dir.filePath(name + QStringLiteral(".pem"))});
}
