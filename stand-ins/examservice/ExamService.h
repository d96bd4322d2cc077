#pragma once

#include "AnswerLedger.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// A local stand-in of the exam web API: serves the replies kept in a data
// folder for the methods below "/exam-scan-webapp/api/scan/", records every
// request, and takes control requests below "/__control/". The two answer
// uploads check what is posted and keep what they accept in a ledger.
class ExamService
{
public:
    explicit ExamService(std::string dataDir);

    // Binds to 127.0.0.1; port 0 picks a free one. Returns the port or -1.
    int bind(int port);
    void run();

private:
    struct Override
    {
        bool hasReply = false;
        std::string reply;
        int delayMs = 0;
        int status = 200;
    };
    // A reply: the body with the status after delayMs, or the connection
    // closed before the body.
    struct Reply
    {
        std::string body;
        int status = 200;
        int delayMs = 0;
        bool drop = false;
    };
    struct Recorded
    {
        std::string method;
        std::string path;
        std::string query;
        std::multimap<std::string, std::string> headers;
        std::string body;
        // Why the request was refused with 400; empty when it was not.
        std::string refusal;
    };

    void serveApi(const httplib::Request &req, httplib::Response &res);
    void control(const httplib::Request &req, httplib::Response &res);
    std::string readDataFile(const std::string &method) const;
    std::string requestsJson();
    // The reply a request of `method` gets: the next scripted one, else the
    // override, else the data file (the uploads default to {"code":0});
    // false when there is none.
    bool nextReply(const std::string &method, bool upload, Reply &reply);
    bool addScript(const std::string &method, const std::string &json);

    std::string m_dataDir;
    httplib::Server m_server;
    std::mutex m_mutex;
    std::map<std::string, Override> m_overrides;
    std::vector<Recorded> m_requests;
    std::map<std::string, std::deque<Reply>> m_scripts;
    // Methods whose requests wait unanswered until they are released.
    std::set<std::string> m_held;
    std::condition_variable m_released;
    AnswerLedger m_ledger;
};
