/*
 * Appends log lines to a file that output opens lazily. The first line opens "./log/" plus the
 * base name. Once the shared exam context holds all three ids, the next line moves to a
 * per-school, per-exam folder with a subject-prefixed file name. New folders get kFolderMode and
 * files kFileMode, and restrict tightens existing ones owned by this user. output runs under
 * BaseLogger's mutex, while the descriptor is an atomic that close swaps out.
 */
#include "FileLogger.h"

#include "GlobalData.h"
#include "SheetUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Constant-initialised: the loggers are built before main(), maybe before this file's statics.
constexpr char kLogDir[] = "./log/";

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

// Tightens what we own to `mode`; someone else's file or folder stays as it is.
void restrict(int fd, mode_t mode)
{
    struct stat st;
    // The mask 07777 compares all permission bits, setuid and sticky included. Files owned by
    // another user are left alone.
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 07777) != mode)
        ::fchmod(fd, mode);
}

// Creates each missing folder of `path` with kFolderMode.
void createPrivateFolders(const std::string &path)
{
    // The search starts at index 1 so a leading "/" yields no empty folder. For "./log/a/" the
    // folders tried are "." (skipped), "./log", "./log/a", then the whole string, which already
    // exists.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        // Only a folder this call has just created is opened and restricted. O_NOFOLLOW refuses a
        // symlink standing in its place.
        if (!folder.empty() && folder != "." && ::mkdir(folder.c_str(), kFolderMode) == 0) {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                restrict(fd, kFolderMode);
                ::close(fd);
            }
        }
        if (slash == std::string::npos)
            return;
    }
}

void writeAll(int fd, const std::string &data)
{
    const char *p = data.data();
    size_t left = data.size();
    // write may write only part of the buffer, so the loop continues from where it stopped. EINTR
    // retries; any other error drops the rest of the line.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= size_t(n);
    }
}
}

FileLogger::FileLogger(const std::string &baseName)
    : m_path(std::string(kLogDir) + baseName)
{
}

FileLogger::~FileLogger()
{
    close();
}

void FileLogger::createLogFolder()
{
    // Subtracting 2 drops the terminating NUL and the final slash: "./log/" has sizeof 7, which
    // leaves "./log".
    const std::string folder(kLogDir, sizeof(kLogDir) - 2);
    createPrivateFolders(folder);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        restrict(fd, kFolderMode);
        ::close(fd);
    }
}

void FileLogger::output(const char *time, const char *levelName, const std::string &text)
{
    // The context is checked on every line, so ids set later reroute the very next line.
    if (isContextChanged())
        retarget();
    // This also reopens the base file after retarget has closed the file for unsafe ids.
    if (m_fd.load() < 0)
        reopen(m_path);
    const int fd = m_fd.load();
    if (fd < 0)
        return;
    std::string line;
    line.reserve(text.size() + 64);
    line += '[';
    line += time;
    line += "][";
    // The kernel thread id tells apart lines written by different threads.
    line += std::to_string(long(::syscall(SYS_gettid)));
    line += "][";
    line += levelName;
    line += "]\t";
    line += text;
    line += '\n';
    writeAll(fd, line);
}

bool FileLogger::isContextChanged() const
{
    const GlobalData::ExamContext ctx = GlobalData::examContext();
    // Until all three ids are set, the context counts as unchanged and lines stay in the current
    // file.
    if (ctx.examId.isEmpty() || ctx.subjectId.isEmpty() || ctx.schoolId.isEmpty())
        return false;
    return ctx.schoolId.toStdString() != m_schoolId
        || ctx.examId.toStdString() != m_examId
        || ctx.subjectId.toStdString() != m_subjectId;
}

void FileLogger::retarget()
{
    const GlobalData::ExamContext ctx = GlobalData::examContext();
    m_schoolId = ctx.schoolId.toStdString();
    m_examId = ctx.examId.toStdString();
    m_subjectId = ctx.subjectId.toStdString();

    // Ids arrive from outside; only plain ones may become folder names.
    if (!isSafePathPart(ctx.schoolId) || !isSafePathPart(ctx.examId) || !isSafePathPart(ctx.subjectId)) {
        // The ids were stored before this check, so the same unsafe context is not retried on
        // every line. Output falls back to the base file.
        close();
        return;
    }
    // Dropping the 6 characters of "./log/" recovers the base name.
    const std::string baseName = m_path.substr(sizeof(kLogDir) - 1);
    const std::string folder = std::string(kLogDir) + m_schoolId + "/" + m_examId + "/";
    createPrivateFolders(folder);
    // For example, school s1, exam e2, subject m3 and base "Zaror_x.log" give
    // "./log/s1/e2/m3_Zaror_x.log".
    reopen(folder + m_subjectId + "_" + baseName);
}

void FileLogger::reopen(const std::string &path)
{
    close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode);
    if (fd >= 0)
        restrict(fd, kFileMode);
    m_fd = fd;
}

void FileLogger::close()
{
    // exchange sets -1 and returns the old value in one step, so a descriptor is closed once even
    // if close runs twice.
    const int fd = m_fd.exchange(-1);
    if (fd >= 0)
        ::close(fd);
}
