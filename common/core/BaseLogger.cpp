/*
 * A call logger(level) returns a LogStream that collects one statement's text. When that stream is
 * destroyed, it passes the text to endline. endline holds the logger's mutex while it names the
 * level, stamps the time and hands the line to the subclass's output. Moving a stream nulls the
 * source, so each statement's line is written once.
 */
#include "BaseLogger.h"

#include <QDateTime>

#include <cstdio>

const std::map<int, std::string> g_levelNames = {
    {0, "Debug"}, {1, "Info"}, {2, "Warning"}, {3, "Error"}, {4, "Fatal"},
};

BaseLogger::LogStream::LogStream(BaseLogger &logger, int level)
    : m_logger(&logger), m_level(level)
{
}

BaseLogger::LogStream::LogStream(LogStream &&other) noexcept
    : std::ostringstream(std::move(other)), m_logger(other.m_logger), m_level(other.m_level)
{
    other.m_logger = nullptr;
}

BaseLogger::LogStream::~LogStream()
{
    // A moved-from stream has a null logger and writes nothing.
    if (m_logger)
        m_logger->endline(m_level, str());
}

BaseLogger::~BaseLogger() = default;

BaseLogger::LogStream BaseLogger::operator()(int level)
{
    return LogStream(*this, level);
}

void BaseLogger::endline(int level, const std::string &text)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto it = g_levelNames.find(level);
    // Levels outside 0 to 4 are printed as their number, e.g. level 7 shows as "7".
    const std::string levelName = it != g_levelNames.end() ? it->second : std::to_string(level);
    output(getTimeStr(), levelName.c_str(), text);
}

const char *BaseLogger::getTimeStr()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // m_timeBuf is shared by every call. endline uses it only while holding m_mutex, and the
    // returned pointer stays valid only until the next call.
    std::snprintf(m_timeBuf, sizeof m_timeBuf, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                  d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
    return m_timeBuf;
}

std::ostream &operator<<(std::ostream &out, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return out.write(utf8.constData(), utf8.size());
}

std::ostream &operator<<(std::ostream &out, const QByteArray &bytes)
{
    return out.write(bytes.constData(), bytes.size());
}
