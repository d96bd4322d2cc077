#pragma once

#include <httplib.h>

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// A local stand-in of the object store: checks the signature, the Date and
// the Content-MD5 of every PUT, writes the objects below a root folder as
// <root>/<bucket>/<key>, serves them back on GET, and takes control requests
// below "/__control/".
class ObjectStore
{
public:
    ObjectStore(const QString &root, const QByteArray &keyId, const QByteArray &keySecret, const QString &bucket);

    // Binds to 127.0.0.1; port 0 picks a free one. Returns the port or -1.
    int bind(int port);
    void run();

private:
    struct Refusal
    {
        int status = 0;
        const char *code = nullptr;
        std::string message;
    };
    struct Recorded
    {
        std::string key;
        std::string md5;
        int status = 0;
        std::string time;
    };

    void put(const httplib::Request &req, httplib::Response &res);
    void get(const httplib::Request &req, httplib::Response &res);
    void control(const httplib::Request &req, httplib::Response &res);
    // Bucket and key of a request, by the Host's first label or else the
    // path's first segment; false when the bucket is not ours or the key
    // would leave the bucket's folder.
    bool objectOf(const httplib::Request &req, QString *key, Refusal *refusal) const;
    Refusal checkPut(const httplib::Request &req, const QString &key) const;
    void refuse(httplib::Response &res, const Refusal &refusal);
    void record(const httplib::Request &req, const QString &key, int status);
    std::string requestsJson();

    const QString m_root;
    const QByteArray m_keyId;
    const QByteArray m_keySecret;
    const QString m_bucket;
    httplib::Server m_server;
    std::mutex m_mutex;
    // PUTs being handled; a reset waits until there are none.
    int m_putsInProgress = 0;
    std::condition_variable m_putsDone;
    int m_failCount = 0;
    int m_failStatus = 500;
    int m_delayMs = 0;
    int m_requestCounter = 0;
    std::vector<Recorded> m_requests;
};
