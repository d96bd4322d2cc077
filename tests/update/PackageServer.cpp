/*
 * An httplib server on a loopback port whose routes each behave in one chosen way. Handlers run on
 * the server's thread. The test thread changes the package and the gzip body under one mutex, and
 * the large size and the stop flag through atomics. Handlers copy the package once per request, so
 * a later setPackage only affects later requests. The destructor raises `stopping` before stopping
 * the server, which releases the /stall and /trickle providers that would otherwise keep their
 * connections busy.
 */
#include "PackageServer.h"

#include "TestPackages.h"

#include "LoopbackHttp.h"

#include <httplib.h>
#include <zlib.h>

#include <atomic>
#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// `size` zero bytes as a gzip stream, compressed a block at a time.
std::string gzipZeros(qint64 size)
{
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its own allocator.
    z_stream stream{};
    // Window bits 15 + 16 make zlib write a gzip header and trailer instead of a zlib wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::string();
    // The same 1 MiB block of zeros is fed again and again, so even 256 MiB of input needs only
    // this buffer plus the compressed output in memory.
    std::vector<unsigned char> zeros(1 << 20, 0);
    std::vector<unsigned char> out(1 << 16);
    std::string gzip;
    qint64 left = size;
    int flush = Z_NO_FLUSH;
    // The last piece is passed with Z_FINISH. For example, 2.5 MiB gives pieces of 1 MiB, 1 MiB
    // and 0.5 MiB, finishing on the third. A size of 0 makes the first, empty piece the last one,
    // which gives a valid empty gzip stream.
    while (flush != Z_FINISH) {
        const qint64 piece = std::min<qint64>(left, qint64(zeros.size()));
        left -= piece;
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = zeros.data();
        stream.avail_in = uInt(piece);
        // A completely filled 64 KiB output buffer means deflate may have more to give, so it is
        // called again until space is left over.
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            gzip.append(reinterpret_cast<const char *>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    return gzip;
}

} // namespace

struct PackageServer::Private
{
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::mutex mutex;
    // Shared with the handlers; it is read and written only under `mutex`.
    std::string package;
    // Set only by the destructor; the /stall and /trickle providers poll it.
    std::atomic<bool> stopping{false};
    std::atomic<qint64> largeSize{0};
    // Also guarded by `mutex`, because the /gzip handler copies it on the server thread.
    std::string gzipBody;

    // Returns a copy, so a handler keeps using its own package after the lock is released.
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
        // Redirects to the same server's package path. The port is read when the request arrives,
        // by which time the constructor has set it.
        res.set_redirect("http://127.0.0.1:" + std::to_string(p->port) + "/velmo.zip");
    });
    p->server.Get("/stall", [p](const httplib::Request &, httplib::Response &res) {
        const std::string body = p->currentPackage();
        // The flag lives outside the provider so that it remembers, between calls, that the first
        // half has been sent.
        auto sent = std::make_shared<bool>(false);
        res.set_content_provider(body.size(), "application/zip",
                                 [p, body, sent](size_t, size_t, httplib::DataSink &sink) {
                                     if (!*sent) {
                                         *sent = true;
                                         // For a 1000-byte package with Content-Length 1000, the
                                         // first call sends 500 bytes.
                                         return sink.write(body.data(), body.size() / 2);
                                     }
                                     while (!p->stopping)
                                         std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                     // Returning false abandons the response with the second half
                                     // never sent.
                                     return false;
                                 });
    });
    p->server.Get("/short", [p](const httplib::Request &, httplib::Response &res) {
        const std::string body = p->currentPackage();
        res.set_content_provider(body.size(), "application/zip", [body](size_t, size_t, httplib::DataSink &sink) {
            // Half the body followed by false closes the connection. For a 1000-byte package, the
            // client gets 500 of the 1000 announced bytes.
            sink.write(body.data(), body.size() / 2);
            return false;
        });
    });
    p->server.Get("/chunked", [p](const httplib::Request &, httplib::Response &res) {
        const std::string body = p->currentPackage();
        res.set_chunked_content_provider("application/zip", [body](size_t offset, httplib::DataSink &sink) {
            // offset is the number of bytes sent so far. A 10000-byte package goes out as 4096,
            // 4096 and 1808 bytes, then done() ends the chunked stream.
            if (offset < body.size())
                sink.write(body.data() + offset, std::min<size_t>(body.size() - offset, 4096));
            else
                sink.done();
            return true;
        });
    });
    p->server.Get("/large", [p](const httplib::Request &, httplib::Response &res) {
        // The size is read once per request, so a later setLargeSize does not change a body that
        // has already been announced.
        const qint64 size = p->largeSize;
        res.set_content_provider(size_t(size), "application/octet-stream",
                                 [size](size_t offset, size_t, httplib::DataSink &sink) {
                                     // largeBody stops at the next 64 KiB boundary, and httplib
                                     // calls the provider again with the advanced offset until
                                     // `size` bytes are sent.
                                     const QByteArray piece = TestPackages::largeBody(qint64(offset), size);
                                     return sink.write(piece.constData(), size_t(piece.size()));
                                 });
    });
    p->server.Get("/gzip", [p](const httplib::Request &, httplib::Response &res) {
        // Held while gzipBody is copied into the response, because setGzipInflatedSize may replace
        // it at the same time.
        std::lock_guard<std::mutex> lock(p->mutex);
        res.set_header("Content-Encoding", "gzip");
        res.set_content(p->gzipBody, "application/zip");
    });
    p->server.Get("/trickle", [p](const httplib::Request &, httplib::Response &res) {
        // 1 MiB at one byte per 100 ms would take about 104858 s, roughly 29 hours, to finish, so
        // only the client or `stopping` ends the transfer.
        res.set_content_provider(1 << 20, "application/zip", [p](size_t, size_t, httplib::DataSink &sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // Once `stopping` is set, the provider returns false without writing, which ends the
            // response.
            return !p->stopping && sink.write("p", 1);
        });
    });
    // Every route is registered before start, so each exists when the first request arrives. start
    // returns the port, which url() uses.
    p->port = LoopbackHttp::start(p->server, p->thread);
}

PackageServer::~PackageServer()
{
    // Raised before stop() so that a provider blocked in /stall or /trickle returns; stop and join
    // could otherwise hang.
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

void PackageServer::setGzipInflatedSize(qint64 size)
{
    // Compressing outside the lock keeps the /gzip handler from blocking while a large body is
    // being built.
    const std::string body = gzipZeros(size);
    std::lock_guard<std::mutex> lock(d->mutex);
    d->gzipBody = body;
}

QString PackageServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(d->port).arg(path);
}
