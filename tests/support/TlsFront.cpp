/*
 * A TLS front for loopback tests. The constructor loads the certificate and key into an httplib
 * TLS server, sends GET, POST and PUT on every path to forward, and starts the server on a port of
 * its own through LoopbackHttp. forward relays each request synchronously to the plain backend
 * port and copies back the status, headers and body. The destructor stops the server before
 * joining its thread.
 */
#include "TlsFront.h"

#include "LoopbackHttp.h"

#include <httplib.h>

#include <chrono>
#include <set>
#include <thread>

namespace {

// Headers the front's own connections decide, and the peer addresses the
// server notes among the headers.
const std::set<std::string> kNotForwarded{"Connection",  "Content-Length", "Transfer-Encoding", "Accept-Encoding",
                                          "REMOTE_ADDR", "REMOTE_PORT",    "LOCAL_ADDR",        "LOCAL_PORT"};

} // namespace

struct TlsFront::Private
{
    Private(const QString &certificatePath, const QString &keyPath)
        : server(certificatePath.toLocal8Bit().constData(), keyPath.toLocal8Bit().constData())
    {
    }

    // Runs on the server's thread and creates a new client for each request. If the backend cannot
    // be reached, or does not answer within the 60 s read time-out, the reply is a 502 with no
    // body.
    void forward(const httplib::Request &req, httplib::Response &res) const
    {
        httplib::Client backend("127.0.0.1", backendPort);
        // The target is passed on without re-encoding, so the backend receives the same bytes the
        // client sent.
        backend.set_url_encode(false);
        backend.set_read_timeout(60, 0);
        httplib::Request out;
        out.method = req.method;
        // target keeps the query string together with the path.
        out.path = req.target;
        out.body = req.body;
        for (const auto &header : req.headers) {
            // Hop-by-hop and length headers are left to the outgoing connection to decide, and the
            // peer-address entries that httplib adds are dropped.
            if (!kNotForwarded.count(header.first))
                out.headers.insert(header);
        }
        const httplib::Result answer = backend.send(out);
        if (!answer) {
            res.status = 502;
            return;
        }
        res.status = answer->status;
        for (const auto &header : answer->headers) {
            if (!kNotForwarded.count(header.first))
                res.headers.insert(header);
        }
        res.body = answer->body;
    }

    httplib::SSLServer server;
    std::thread thread;
    int backendPort = 0;
    int port = -1;
};

TlsFront::TlsFront(const QString &certificatePath, const QString &keyPath, int backendPort)
    : d(new Private(certificatePath, keyPath))
{
    Private *p = d.get();
    p->backendPort = backendPort;
    // With an unusable certificate or key, no route is added and no thread is started, so port()
    // stays at -1.
    if (!p->server.is_valid())
        return;
    // Capturing the raw pointer is sound only because the destructor stops and joins the server
    // thread before d is destroyed.
    const auto forward = [p](const httplib::Request &req, httplib::Response &res) { p->forward(req, res); };
    p->server.Get(".*", forward);
    p->server.Post(".*", forward);
    p->server.Put(".*", forward);
    p->port = LoopbackHttp::start(p->server, p->thread);
}

TlsFront::~TlsFront()
{
    // stop must come first: without it, the listening loop on the thread would never end and join
    // would wait for ever.
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

int TlsFront::port() const
{
    return d->port;
}

QString TlsFront::origin() const
{
    return QStringLiteral("https://127.0.0.1:%1").arg(d->port);
}
