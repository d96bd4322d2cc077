/*
 * Runs the examservice program as a child process on a data folder and learns its port from the
 * first line it prints. It then steers that process over HTTP control paths sent to the port.
 * start must succeed before the other calls, since each one addresses m_port. The setters report
 * success when the control reply is a non-null byte array. requests and ledger parse their replies
 * as JSON, and the destructor stops the process.
 */
#include "ExamServiceStandIn.h"

#include "TestHttp.h"
#include "TestProcesses.h"

#include <QJsonDocument>
#include <QJsonObject>

ExamServiceStandIn::ExamServiceStandIn(const QString &dataDir)
    : m_dataDir(dataDir.isEmpty() ? QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/data") : dataDir)
{
}

ExamServiceStandIn::~ExamServiceStandIn()
{
    stop();
}

bool ExamServiceStandIn::start()
{
    // This keeps stderr apart from stdout, which carries the line read below.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    const QByteArray line = TestProcesses::startAndReadLine(m_process, QStringLiteral(SHEET_BIN_DIR "/examservice"),
                                                            {QStringLiteral("--data"), m_dataDir});
    if (!line.startsWith("listening "))
        return false;
    // "listening " is ten characters long, so "listening 8123" gives port 8123. Text that is not a
    // number gives 0, and start then returns false.
    m_port = line.mid(10).toInt();
    return m_port > 0;
}

void ExamServiceStandIn::stop()
{
    // When the process is not running this does nothing, so a stop followed by the destructor
    // kills it only once. The wait lasts at most five seconds.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

QString ExamServiceStandIn::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/exam-scan-webapp/api/scan/").arg(m_port);
}

bool ExamServiceStandIn::setReply(const QString &method, const QByteArray &body)
{
    // An empty but non-null reply still counts as success.
    return !control("POST", QStringLiteral("reply?method=") + method, body).isNull();
}

bool ExamServiceStandIn::setDelay(const QString &method, int ms)
{
    return !control("POST", QStringLiteral("delay?method=%1&ms=%2").arg(method).arg(ms), QByteArray()).isNull();
}

bool ExamServiceStandIn::setStatus(const QString &method, int code)
{
    return !control("POST", QStringLiteral("status?method=%1&code=%2").arg(method).arg(code), QByteArray()).isNull();
}

bool ExamServiceStandIn::hold(const QString &method)
{
    return !control("POST", QStringLiteral("hold?method=%1").arg(method), QByteArray()).isNull();
}

bool ExamServiceStandIn::release(const QString &method)
{
    return !control("POST", QStringLiteral("release?method=%1").arg(method), QByteArray()).isNull();
}

bool ExamServiceStandIn::setReplies(const QString &method, const QJsonArray &replies)
{
    return !control("POST", QStringLiteral("replies?method=") + method, QJsonDocument(replies).toJson()).isNull();
}

bool ExamServiceStandIn::reset()
{
    return !control("POST", QStringLiteral("reset"), QByteArray()).isNull();
}

QJsonArray ExamServiceStandIn::requests()
{
    // A reply that is not a JSON array gives an empty array.
    return QJsonDocument::fromJson(control("GET", QStringLiteral("requests"), QByteArray())).array();
}

QJsonObject ExamServiceStandIn::ledger()
{
    return QJsonDocument::fromJson(control("GET", QStringLiteral("ledger"), QByteArray())).object();
}

QJsonArray ExamServiceStandIn::requestsFor(const QString &method)
{
    QJsonArray matching;
    for (const QJsonValue &r : requests()) {
        // A request matches on its last path segment. Method "upload" matches ".../scan/upload"
        // but not ".../scan/preupload".
        if (r.toObject().value(QLatin1String("path")).toString().endsWith(QLatin1Char('/') + method))
            matching.append(r);
    }
    return matching;
}

QString ExamServiceStandIn::header(const QJsonObject &request, const QString &name)
{
    const QJsonObject headers = request.value(QLatin1String("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        // Names are compared without case, so "content-type" finds "Content-Type". The first match
        // in the object's key order is returned; a missing header gives a null string.
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value().toString();
    }
    return QString();
}

QByteArray ExamServiceStandIn::control(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body)
{
    return TestHttp::control(m_port, verb, pathAndQuery, body);
}
