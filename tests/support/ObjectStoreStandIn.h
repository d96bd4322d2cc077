#pragma once

#include <QJsonArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Runs stand-ins/objectstore on a free loopback port for one test, with its
// objects in a temporary folder, and talks to its control requests.
class ObjectStoreStandIn
{
public:
    static constexpr const char *kBucket = "velmo-online";

    ObjectStoreStandIn(const QString &keyId, const QString &keySecret);
    ~ObjectStoreStandIn();

    bool start();
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    QString endpoint() const;
    // Where the bucket's objects are served: "http://127.0.0.1:<port>/velmo-online/"
    QString publicUrlPrefix() const;
    // The stored object's bytes; null when there is none.
    QByteArray object(const QString &key) const;
    // Every file below the bucket's folder, as keys.
    QStringList keys() const;
    // Deletes the stored objects.
    bool removeObjects();

    // The next `count` PUTs fail with `status`.
    bool setFail(int count, int status = 500);
    // PUTs are held for `ms` before they are answered.
    bool setDelay(int ms);
    // No failures, no delay, no recorded requests, once the PUTs being
    // handled have ended.
    bool reset();
    // Every PUT: objects with key, md5, status, time.
    QJsonArray requests();

private:
    QString m_keyId;
    QString m_keySecret;
    QTemporaryDir m_root;
    QProcess m_process;
    int m_port = -1;
};
