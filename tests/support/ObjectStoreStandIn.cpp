/*
 * Starts the objectstore program with a temporary root, the key pair and the bucket name, and
 * learns its port from the first line it prints. Control requests go through TestHttp::control on
 * that port, while stored objects are read straight from the bucket folder under the temporary
 * root.
 */
#include "ObjectStoreStandIn.h"

#include "TestFiles.h"
#include "TestHttp.h"
#include "TestProcesses.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>

ObjectStoreStandIn::ObjectStoreStandIn(const QString &keyId, const QString &keySecret)
    : m_keyId(keyId)
    , m_keySecret(keySecret)
{
}

ObjectStoreStandIn::~ObjectStoreStandIn()
{
    stop();
}

bool ObjectStoreStandIn::start()
{
    // An uncreatable temporary folder leaves the store unstarted and the port at -1.
    if (!m_root.isValid())
        return false;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    const QByteArray line = TestProcesses::startAndReadLine(
        m_process, QStringLiteral(SHEET_BIN_DIR "/objectstore"),
        {QStringLiteral("--root"), m_root.path(), QStringLiteral("--key-id"), m_keyId, QStringLiteral("--key-secret"),
         m_keySecret, QStringLiteral("--bucket"), QLatin1String(kBucket)});
    if (!line.startsWith("listening "))
        return false;
    // Skips the ten characters of "listening "; a line "listening 41234" gives 41234, and text
    // that is no number gives 0, which returns false.
    m_port = line.mid(10).toInt();
    return m_port > 0;
}

void ObjectStoreStandIn::stop()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        // Waits at most five seconds; the destructor calls stop(), so a running store goes with
        // the object.
        m_process.waitForFinished(5000);
    }
}

QString ObjectStoreStandIn::endpoint() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString ObjectStoreStandIn::publicUrlPrefix() const
{
    return endpoint() + QLatin1Char('/') + QLatin1String(kBucket) + QLatin1Char('/');
}

QByteArray ObjectStoreStandIn::object(const QString &key) const
{
    const QString path = m_root.path() + QLatin1Char('/') + QLatin1String(kBucket) + QLatin1Char('/') + key;
    return QFile::exists(path) ? TestFiles::read(path) : QByteArray();
}

QStringList ObjectStoreStandIn::keys() const
{
    const QDir bucket(m_root.path() + QLatin1Char('/') + QLatin1String(kBucket));
    QStringList keys;
    // Hidden files count too; each key is the path relative to the bucket folder, so nested keys
    // keep their slashes.
    QDirIterator it(bucket.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        keys << bucket.relativeFilePath(it.next());
    keys.sort();
    return keys;
}

bool ObjectStoreStandIn::removeObjects()
{
    return QDir(m_root.path() + QLatin1Char('/') + QLatin1String(kBucket)).removeRecursively();
}

bool ObjectStoreStandIn::setFail(int count, int status)
{
    // A null control reply counts as failure.
    return !TestHttp::control(m_port, "POST", QStringLiteral("fail?count=%1&status=%2").arg(count).arg(status)).isNull();
}

bool ObjectStoreStandIn::setDelay(int ms)
{
    return !TestHttp::control(m_port, "POST", QStringLiteral("delay?ms=%1").arg(ms)).isNull();
}

bool ObjectStoreStandIn::reset()
{
    // The store first lets the PUTs it is handling end.
    return !TestHttp::control(m_port, "POST", QStringLiteral("reset"), {}, 30000).isNull();
}

QJsonArray ObjectStoreStandIn::requests()
{
    // A failed or unparsable reply gives an empty array.
    return QJsonDocument::fromJson(TestHttp::control(m_port, "GET", QStringLiteral("requests"))).array();
}
