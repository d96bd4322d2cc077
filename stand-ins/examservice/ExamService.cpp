#include "ExamService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// API paths are this prefix followed by one method name, which the constructor's pattern captures.
const std::string kApiPrefix = "/exam-scan-webapp/api/scan/";

std::string jsonString(const std::string &text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

// Everything after the first '?', left undecoded; empty when the target has no query.
std::string rawQuery(const std::string &target)
{
    const auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// A method name must stay inside the data folder.
bool isPlainName(const std::string &name)
{
    // Only letters, digits, '_' and '-' are allowed, so neither '/' nor '.' can enter a file path
    // built from the name.
    if (name.empty())
        return false;
    for (const char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    }
    return true;
}

bool isAnswerUpload(const std::string &method)
{
    return method == "uploadStudentAnswer" || method == "uploadStudentAnswerAndScore";
}

// Tests presence only; a header with an empty value still counts.
bool hasHeader(const httplib::Request &req, const char *name)
{
    return req.headers.find(name) != req.headers.end();
}

} // namespace

// Handlers run on httplib's worker threads, so the shared state is guarded by m_mutex. The capture
// group in each pattern becomes req.matches[1].
ExamService::ExamService(std::string dataDir)
    : m_dataDir(std::move(dataDir))
{
    const auto api = [this](const httplib::Request &req, httplib::Response &res) { serveApi(req, res); };
    const auto ctl = [this](const httplib::Request &req, httplib::Response &res) { control(req, res); };
    const std::string apiPattern = kApiPrefix + "([A-Za-z0-9_-]+)";
    m_server.Get(apiPattern, api);
    m_server.Post(apiPattern, api);
    m_server.Get("/__control/([a-z]+)", ctl);
    m_server.Post("/__control/([a-z]+)", ctl);
}

// Binds only 127.0.0.1. bind_to_any_port returns the port it picked.
int ExamService::bind(int port)
{
    if (port == 0)
        return m_server.bind_to_any_port("127.0.0.1");
    return m_server.bind_to_port("127.0.0.1", port) ? port : -1;
}

// Blocks while serving requests; bind must have succeeded first.
void ExamService::run()
{
    m_server.listen_after_bind();
}

// The lock stays held through validation, recording, reply choice and ledger storage. The hold
// wait then releases it, so other requests and control calls can proceed. The delay and the
// response itself happen after the lock is dropped.
void ExamService::serveApi(const httplib::Request &req, httplib::Response &res)
{
    const std::string method = req.matches[1];
    const bool upload = isAnswerUpload(method);
    Reply reply;
    bool found = false;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        std::string refusal;
        if (upload) {
            // timestamp and nonce come from the query string; a missing item reads as an empty
            // string.
            const AnswerLedger::Request posted{req.body, req.get_param_value("timestamp"),
                                               req.get_param_value("nonce"),
                                               hasHeader(req, "sessionKey") && hasHeader(req, "sessionVal")};
            refusal = AnswerLedger::refusal(posted, static_cast<long long>(std::time(nullptr)));
        }
        // Every API request is recorded, refused ones included with their reason, before any reply
        // is chosen.
        m_requests.push_back({req.method, req.path, rawQuery(req.target), {req.headers.begin(), req.headers.end()},
                              req.body, refusal});
        if (!refusal.empty()) {
            res.status = 400;
            res.set_content("{\"code\":400,\"msg\":" + jsonString(refusal) + "}", "application/json");
            return;
        }
        // The reply is dequeued now, even for a held method, so scripted replies follow arrival
        // order.
        found = nextReply(method, upload, reply);
        // What the service answers is what it took, whether or not the
        // answer reaches the client in time.
        if (upload && !reply.drop && AnswerLedger::accepts(reply.body))
            m_ledger.store(method, req.body, reply.body);
        // Blocks while the method is held. A reset clears m_held and notifies, which frees these
        // waiters as well.
        m_released.wait(lock, [this, &method] { return m_held.count(method) == 0; });
    }
    // Sleeping outside the lock keeps one delayed reply from stalling the other requests.
    if (reply.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(reply.delayMs));
    // An unknown method still waits out any hold and any override delay before its 404.
    if (!found) {
        res.status = 404;
        res.set_content("{\"code\":404,\"msg\":\"no such method\"}", "application/json");
        return;
    }
    if (reply.drop) {
        // The status line and headers go out, then the connection closes
        // before the body. A connection closed before any byte of an answer
        // would make the client send the request again by itself.
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink &) { return false; });
        return;
    }
    // Scripted replies always carry status 200; only override and data-file replies take the
    // override's status.
    res.status = reply.status;
    res.set_content(reply.body, "application/json;charset=UTF-8");
}

// A scripted reply wins and ignores the override's status and delay, and an override reply skips
// the data file. Looking up m_scripts with operator[] adds an empty queue for a method seen here
// first.
bool ExamService::nextReply(const std::string &method, bool upload, Reply &reply)
{
    const auto override = m_overrides.find(method);
    const Override ov = override == m_overrides.end() ? Override() : override->second;
    std::deque<Reply> &script = m_scripts[method];
    if (!script.empty()) {
        reply = script.front();
        script.pop_front();
        return true;
    }
    reply.status = ov.status;
    reply.delayMs = ov.delayMs;
    if (ov.hasReply) {
        reply.body = ov.reply;
        return true;
    }
    // An empty or unreadable data file counts as not found, so the request gets 404.
    reply.body = upload ? std::string("{\"code\":0}") : readDataFile(method);
    return !reply.body.empty();
}

// The whole array is validated before anything is appended, so one bad element leaves the existing
// script untouched. A string body is sent verbatim, an object or array as compact JSON, and a
// missing body as {"code":0}.
bool ExamService::addScript(const std::string &method, const std::string &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    if (!doc.isArray())
        return false;
    std::deque<Reply> added;
    for (const QJsonValue &value : doc.array()) {
        if (!value.isObject())
            return false;
        const QJsonObject o = value.toObject();
        Reply reply;
        const QJsonValue body = o.value(QLatin1String("body"));
        if (body.isString())
            reply.body = body.toString().toStdString();
        else if (body.isObject())
            reply.body = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact).toStdString();
        else if (body.isArray())
            reply.body = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact).toStdString();
        else
            reply.body = "{\"code\":0}";
        // A missing delayMs gives 0 and a missing drop gives false.
        reply.delayMs = o.value(QLatin1String("delayMs")).toInt();
        reply.drop = o.value(QLatin1String("drop")).toBool();
        added.push_back(reply);
    }
    std::deque<Reply> &script = m_scripts[method];
    script.insert(script.end(), added.begin(), added.end());
    return true;
}

// The whole handler runs under the lock. requests, ledger and reset need no method; every other
// command needs a plain method name or gets 400.
void ExamService::control(const httplib::Request &req, httplib::Response &res)
{
    const std::string what = req.matches[1];
    std::lock_guard<std::mutex> lock(m_mutex);
    if (what == "requests") {
        res.set_content(requestsJson(), "application/json");
        return;
    }
    if (what == "ledger") {
        res.set_content(m_ledger.json(), "application/json");
        return;
    }
    // Clearing m_held and notifying wakes every parked API request, which then answers with the
    // reply it already took.
    if (what == "reset") {
        m_overrides.clear();
        m_requests.clear();
        m_scripts.clear();
        m_ledger.clear();
        m_held.clear();
        m_released.notify_all();
        return;
    }
    const std::string method = req.get_param_value("method");
    if (!isPlainName(method)) {
        res.status = 400;
        return;
    }
    if (what == "replies") {
        if (!addScript(method, req.body))
            res.status = 400;
        return;
    }
    if (what == "hold") {
        m_held.insert(method);
        return;
    }
    if (what == "release") {
        m_held.erase(method);
        m_released.notify_all();
        return;
    }
    // operator[] creates a default Override for the method even when the command turns out unknown
    // and gets 404.
    Override &ov = m_overrides[method];
    if (what == "reply") {
        ov.hasReply = true;
        ov.reply = req.body;
    } else if (what == "delay") {
        // A missing or non-numeric ms or code gives 0 through atoi.
        ov.delayMs = std::atoi(req.get_param_value("ms").c_str());
    } else if (what == "status") {
        ov.status = std::atoi(req.get_param_value("code").c_str());
    } else {
        res.status = 404;
    }
}

// The route pattern limits the name to letters, digits, '_' and '-'. A file that cannot be opened
// returns empty, which nextReply treats like an empty file.
std::string ExamService::readDataFile(const std::string &method) const
{
    std::ifstream in(m_dataDir + "/" + method + ".json", std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Built by hand with jsonString so the query, headers and body appear as exact strings; headers
// keep multimap order and duplicates. control calls this with m_mutex held.
std::string ExamService::requestsJson()
{
    std::string out = "[";
    for (size_t i = 0; i < m_requests.size(); ++i) {
        const Recorded &r = m_requests[i];
        if (i)
            out += ",";
        out += "{\"method\":" + jsonString(r.method) + ",\"path\":" + jsonString(r.path)
            + ",\"query\":" + jsonString(r.query) + ",\"headers\":{";
        bool first = true;
        for (const auto &h : r.headers) {
            if (!first)
                out += ",";
            first = false;
            out += jsonString(h.first) + ":" + jsonString(h.second);
        }
        out += "},\"body\":" + jsonString(r.body) + ",\"refusal\":" + jsonString(r.refusal) + "}";
    }
    return out + "]";
}
