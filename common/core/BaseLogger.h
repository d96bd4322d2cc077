#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <mutex>
#include <sstream>
#include <string>

// Names of the five log levels, 0 "Debug" to 4 "Fatal".
extern const std::map<int, std::string> g_levelNames;

// A logger writes whole lines; a statement streams into a LogStream that
// hands its text over when the statement ends.
class BaseLogger
{
public:
    class LogStream : public std::ostringstream
    {
    public:
        LogStream(BaseLogger &logger, int level);
        LogStream(LogStream &&other) noexcept;
        ~LogStream() override;

    private:
        BaseLogger *m_logger;
        int m_level;
    };

    BaseLogger() = default;
    BaseLogger(const BaseLogger &) = delete;
    BaseLogger &operator=(const BaseLogger &) = delete;
    virtual ~BaseLogger();

    LogStream operator()(int level);

    void endline(int level, const std::string &text);

protected:
    virtual void output(const char *time, const char *levelName, const std::string &text) = 0;
    const char *getTimeStr();

private:
    std::mutex m_mutex;
    char m_timeBuf[32] = {};
};

// Program text reaches the log as UTF-8.
std::ostream &operator<<(std::ostream &out, const QString &text);
std::ostream &operator<<(std::ostream &out, const QByteArray &bytes);
