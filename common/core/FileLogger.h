#pragma once

#include "BaseLogger.h"

#include <atomic>

// Appends log lines to "./log/" + base name, and once the program's exam
// context is known to "./log/<school>/<exam>/<subject>_" + base name.
class FileLogger : public BaseLogger
{
public:
    explicit FileLogger(const std::string &baseName);
    ~FileLogger() override;

    // The descriptor of the open file (-1 when closed), kept current so a
    // crash handler can write its last line without taking the logger's lock.
    const std::atomic<int> &descriptor() const { return m_fd; }

protected:
    void output(const char *time, const char *levelName, const std::string &text) override;

private:
    bool isContextChanged() const;
    void retarget();
    void reopen(const std::string &path);
    void close();

    const std::string m_path;
    std::atomic<int> m_fd{-1};
    std::string m_schoolId;
    std::string m_examId;
    std::string m_subjectId;
};
