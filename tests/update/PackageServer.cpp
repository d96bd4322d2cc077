#include "PackageServer.h"

#include "TestPackages.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

struct PackageServer::Private
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    std::string package;
    std::atomic<bool> stopping{false};
    std::atomic<qint64> largeSize{0};

    std::string currentPackage()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return package;
    }
};

PackageServer::PackageServer()
    : d(new Private)
{
    Private *p = d.get();
    p->server.Get("/velmo.zip", [p](const httplib::Request &, httplib::Response &res) {
        res.set_content(p->currentPackage(), "application/zip");
    });
    p->server.Get("/missing", [](const httplib::Request &, httplib::Response &res) {
        res.status = 404;
        res.set_content("not found", "text/plain");
    });
    p->server.Get("/redirect", [p](const httplib::Request &, httplib::Response &res) {
        res.set_redirect("http://127.0.0.1:" + std::to_string(p->port) + "/velmo.zip");
    });
    p->server.Get("/stall", [p](const httplib::Request &, httplib::Response &res) {
        const std::string body = p->currentPackage();
        auto sent = std::make_shared<bool>(false);
        res.set_content_provider(body.size(), "application/zip",
                                 [p, body, sent](size_t, size_t, httplib::DataSink &sink) {
                                     if (!*sent) {
                                         *sent = true;
                                         return sink.write(body.data(), body.size() / 2);
                                     }
                                     while (!p->stopping)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     return false;
                                 });
    });
    p->server.Get("/short", [p](const httplib::Request &, httplib::Response &res) {
        const std::string body = p->currentPackage();
        res.set_content_provider(body.size(), "application/zip", [body](size_t, size_t, httplib::DataSink &sink) {
            sink.write(body.data(), body.size() / 2);
            return false;
        });
    });
    p->server.Get("/chunked", [p](const httplib::Request &, httplib::Response &res) {
        const std::string body = p->currentPackage();
        res.set_chunked_content_provider("application/zip", [body](size_t offset, httplib::DataSink &sink) {
            if (offset < body.size())
                sink.write(body.data() + offset, std::min<size_t>(body.size() - offset, 4096));
            else
                sink.done();
            return true;
        });
    });
    p->server.Get("/large", [p](const httplib::Request &, httplib::Response &res) {
        const qint64 size = p->largeSize;
        res.set_content_provider(size_t(size), "application/octet-stream",
                                 [size](size_t offset, size_t, httplib::DataSink &sink) {
                                     const QByteArray piece = TestPackages::largeBody(qint64(offset), size);
                                     return sink.write(piece.constData(), size_t(piece.size()));
                                 });
    });
    p->port = p->server.bind_to_any_port("127.0.0.1");
    if (p->port < 0)
        return;
    p->thread = std::thread([p] { p->server.listen_after_bind(); });
    // stop() does nothing before the server runs, so a test that never
    // reaches the server would otherwise wait for ever in the destructor.
    while (!p->server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PackageServer::~PackageServer()
{
    d->stopping = true;
    d->server.stop();
    if (d->thread.joinable())
        d->thread.join();
}

void PackageServer::setPackage(const QByteArray &package)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->package = package.toStdString();
}

void PackageServer::setLargeSize(qint64 size)
{
    d->largeSize = size;
}

QString PackageServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path);
}
