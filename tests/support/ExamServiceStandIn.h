#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>

// Runs stand-ins/examservice on a free loopback port for one test, and
// talks to its control requests.
class ExamServiceStandIn
{
public:
    // dataDir defaults to the sample data of the stand-in.
    explicit ExamServiceStandIn(const QString &dataDir = QString());
    ~ExamServiceStandIn();

    bool start();
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>/exam-scan-webapp/api/scan/"
    QString baseUrl() const;

    bool setReply(const QString &method, const QByteArray &body);
    bool setDelay(const QString &method, int ms);
    bool setStatus(const QString &method, int code);
    // The method's requests wait unanswered until it is released.
    bool hold(const QString &method);
    bool release(const QString &method);
    // Appends to the method's script: each request takes the next reply,
    // an object with "body", "delayMs" and "drop" (README of the stand-in).
    bool setReplies(const QString &method, const QJsonArray &replies);
    bool reset();
    // The answers the uploads accepted: {"students":[...],"repeats":n}.
    QJsonObject ledger();
    // Recorded requests: objects with method, path, query, headers, body,
    // refusal.
    QJsonArray requests();
    // The recorded requests whose path ends with the method's name.
    QJsonArray requestsFor(const QString &method);
    // A header of a recorded request, its name in any case; empty when absent.
    static QString header(const QJsonObject &request, const QString &name);

private:
    QByteArray control(const QByteArray &verb, const QString &pathAndQuery, const QByteArray &body);

    QString m_dataDir;
    QProcess m_process;
    int m_port = -1;
};
