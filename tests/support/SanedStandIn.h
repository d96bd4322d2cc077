#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// saned (sane-utils) serving our SANE backend "sheetfault"
// (stand-ins/sanefault) as a network scanner does: on a loopback address of
// its own at port 6566, the only port SANE's net backend reaches here, from a
// configuration folder of its own, started and ended by the test. saned serves
// each connection from a child process; stopping or killing those is the
// device's server going silent or away in the middle of a page.
class SanedStandIn
{
public:
    SanedStandIn() = default;
    // Ends saned and its children, stopped ones included.
    ~SanedStandIn();
    SanedStandIn(const SanedStandIn &) = delete;
    SanedStandIn &operator=(const SanedStandIn &) = delete;

    // Starts saned with `settings` as sheetfault.conf; empty when it listens,
    // else why not.
    QByteArray start(const QByteArray &settings);
    // sheetfault.conf for the connections accepted from now on.
    bool setBackend(const QByteArray &settings) const;
    // dll.conf and net.conf of a client's SANE configuration folder that
    // reaches this saned (and nothing else).
    bool writeClientConfig(const QString &folder) const;

    // Sends `signal` to the children serving connections; how many got it.
    int signalConnections(int signal) const;
    // Sends `signal` to saned and its children.
    void signalAll(int signal) const;

private:
    bool listening() const;
    QList<qint64> children() const;

    QTemporaryDir m_dir;
    QProcess m_saned;
    QString m_address;
};
