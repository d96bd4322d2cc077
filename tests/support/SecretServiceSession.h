#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private desktop session for one test: a D-Bus session bus on a socket of
// its own and gnome-keyring's secret service on it, its login keyring made
// and unlocked with a known password in a temporary home. start() points
// this process's DBUS_SESSION_BUS_ADDRESS at that bus; both daemons end with
// the object.
class SecretServiceSession
{
public:
    SecretServiceSession() = default;
    ~SecretServiceSession();
    SecretServiceSession(const SecretServiceSession &) = delete;
    SecretServiceSession &operator=(const SecretServiceSession &) = delete;

    // Whether both programs are installed at all.
    static bool isInstalled();

    // False with errorString() when a daemon did not start.
    bool start();
    QString errorString() const { return m_error; }
    // Where the keyring keeps its files.
    QString home() const { return m_home.path(); }

private:
    bool startBus();
    bool startKeyring();

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
    QString m_error;
};
