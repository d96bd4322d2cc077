#include "ExamService.h"

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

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

std::string rawQuery(const std::string &target)
{
    const auto q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
}

// A method name must stay inside the data folder.
bool isPlainName(const std::string &name)
{
    if (name.empty())
        return false;
    for (const char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
            return false;
    }
    return true;
}

} // namespace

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

int ExamService::bind(int port)
{
    if (port == 0)
        return m_server.bind_to_any_port("127.0.0.1");
    return m_server.bind_to_port("127.0.0.1", port) ? port : -1;
}

void ExamService::run()
{
    m_server.listen_after_bind();
}

void ExamService::serveApi(const httplib::Request &req, httplib::Response &res)
{
    const std::string method = req.matches[1];
    Override ov;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back({req.method, req.path, rawQuery(req.target), {req.headers.begin(), req.headers.end()},
                              req.body});
        const auto it = m_overrides.find(method);
        if (it != m_overrides.end())
            ov = it->second;
    }
    if (ov.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ov.delayMs));
    const std::string body = ov.hasReply ? ov.reply : readDataFile(method);
    if (!ov.hasReply && body.empty()) {
        res.status = 404;
        res.set_content("{\"code\":404,\"msg\":\"no such method\"}", "application/json");
        return;
    }
    res.status = ov.status;
    res.set_content(body, "application/json;charset=UTF-8");
}

void ExamService::control(const httplib::Request &req, httplib::Response &res)
{
    const std::string what = req.matches[1];
    std::lock_guard<std::mutex> lock(m_mutex);
    if (what == "requests") {
        res.set_content(requestsJson(), "application/json");
        return;
    }
    if (what == "reset") {
        m_overrides.clear();
        m_requests.clear();
        return;
    }
    const std::string method = req.get_param_value("method");
    if (!isPlainName(method)) {
        res.status = 400;
        return;
    }
    Override &ov = m_overrides[method];
    if (what == "reply") {
        ov.hasReply = true;
        ov.reply = req.body;
    } else if (what == "delay") {
        ov.delayMs = std::atoi(req.get_param_value("ms").c_str());
    } else if (what == "status") {
        ov.status = std::atoi(req.get_param_value("code").c_str());
    } else {
        res.status = 404;
    }
}

std::string ExamService::readDataFile(const std::string &method) const
{
    std::ifstream in(m_dataDir + "/" + method + ".json", std::ios::binary);
    if (!in)
        return std::string();
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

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
        out += "},\"body\":" + jsonString(r.body) + "}";
    }
    return out + "]";
}
