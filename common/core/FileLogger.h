#pragma once

#include "BaseLogger.h"

#include <atomic>

// Appends log lines to "./log/" + base name, and once the program's exam
// context is known to "./log/<school>/<exam>/<subject>_" + base name.
// Logs may name students and exams: the log folders are 0700 and the log
// files 0600, whatever the umask, and older ones of ours are tightened so.
class FileLogger : public BaseLogger
{
public:
    explicit FileLogger(const std::string &baseName);
    ~FileLogger() override;

    // Creates "./log" (0700) when it is missing; no logger writes without it.
    static void createLogFolder();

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
