#pragma once

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

// A local stand-in of the exam web API: serves the replies kept in a data
// folder for the methods below "/exam-scan-webapp/api/scan/", records every
// request, and takes control requests below "/__control/".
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
    struct Recorded
    {
        std::string method;
        std::string path;
        std::string query;
        std::multimap<std::string, std::string> headers;
        std::string body;
    };

    void serveApi(const httplib::Request &req, httplib::Response &res);
    void control(const httplib::Request &req, httplib::Response &res);
    std::string readDataFile(const std::string &method) const;
    std::string requestsJson();

    std::string m_dataDir;
    httplib::Server m_server;
    std::mutex m_mutex;
    std::map<std::string, Override> m_overrides;
    std::vector<Recorded> m_requests;
};
