/*
 * Catches fatal signals and records them without allocating in the handler. install copies the
 * prefix, suffix, parsed time tokens, UTC offset and log descriptor into g_settings, loads the
 * unwinder and sets an alternate stack, then registers onFatalSignal. On a signal, the first
 * thread in builds the file name into a Line, writes writeDump's report and writeFatalLine's log
 * line, then re-raises the signal with its default action. dumpFileName runs the same parsePattern
 * and addTime on a QTime. All text passes through Line, which drops bytes past its 2048.
 */
#include "CrashDump.h"

#include <QByteArray>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

namespace CrashDump {

namespace {

// Everything the handler needs, prepared at install: the handler allocates nothing.
constexpr int kMaxName = 512;
// parsePattern drops any token past this count.
constexpr int kMaxTokens = 128;
constexpr int kMaxFrames = 64;

enum TokenKind : char { Literal, Hour, Minute, Second, Milli };

struct Token
{
    TokenKind kind;
    char width;        // digits: 1 = no leading zero, 2 or 3 = padded
    char literal[8];   // a UTF-8 character of the pattern
};

struct Settings
{
    char prefix[kMaxName];
    char suffix[kMaxName];
    Token tokens[kMaxTokens];
    int tokenCount;
    // Seconds east of UTC, taken once by install and added to the clock at crash time.
    long utcOffset;
    // Loaded at crash time, so the descriptor may change after install; a negative value skips the
    // log line.
    const std::atomic<int> *logFd;
};

Settings g_settings;
// Set by the first thread that enters the handler and never cleared.
std::atomic<bool> g_crashing{false};
char g_altStack[64 * 1024];

const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS, SIGTRAP};

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
    }
}

// A fixed buffer with the append operations the handler needs.
struct Line
{
    char text[2048];
    size_t size = 0;

    // Copies what fits and drops the rest, so size never passes sizeof text; a caller checks size
    // < sizeof text before writing a terminator.
    void add(const char *s, size_t n)
    {
        while (n-- > 0 && size < sizeof text)
            text[size++] = *s++;
    }
    void add(const char *s) { add(s, std::strlen(s)); }
    // Collects digits lowest first, pads with zeros up to width, then appends them reversed: 7
    // with width 3 gives "007". A wider value is never cut, so 1234 with width 2 gives "1234".
    void number(unsigned long value, int width, unsigned base = 10)
    {
        char digits[32];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % base];
            value /= base;
        } while (value > 0 && n < int(sizeof digits));
        while (n < width && n < int(sizeof digits))
            digits[n++] = '0';
        while (n > 0)
            add(&digits[--n], 1);
    }
    // No prefix and no padding are added, so 255 gives "ff".
    void hex(unsigned long value) { number(value, 1, 16); }
};

// Repeats on short writes and on EINTR; any other error drops the rest without a report.
void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= size_t(n);
    }
}

struct LocalTime
{
    long year, month, day, hour, minute, second, milli;
};

// Civil date from days since 1970-01-01 (proleptic Gregorian), plain arithmetic.
void civilFromDays(long z, long *y, long *m, long *d)
{
    // For example, z = 0 traces to era 4, doe 135080, yoe 369, doy 306 and mp 10, giving day 1,
    // month 1 and year 369 + 1600 + 1 = 1970; months are counted from March, so January and
    // February add one to the year.
    z += 719468;
    // The division is floored, so days before the shifted start fall in the era below.
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

LocalTime localNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long seconds = long(now.tv_sec) + g_settings.utcOffset;
    long days = seconds / 86400;
    long rest = seconds % 86400;
    // Before 1970 in local time the remainder is negative, and borrowing a day keeps rest in
    // 0..86399: -1 s gives day -1 at 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalTime t{};
    civilFromDays(days, &t.year, &t.month, &t.day);
    t.hour = rest / 3600;
    t.minute = rest / 60 % 60;
    t.second = rest % 60;
    // Milliseconds are truncated, never rounded.
    t.milli = now.tv_nsec / 1000000;
    return t;
}

void addTime(Line &out, const Token *tokens, int count, long hour, long minute, long second, long milli)
{
    for (int i = 0; i < count; ++i) {
        const Token &token = tokens[i];
        switch (token.kind) {
        case Literal: out.add(token.literal); break;
        case Hour: out.number(unsigned(hour), token.width); break;
        case Minute: out.number(unsigned(minute), token.width); break;
        case Second: out.number(unsigned(second), token.width); break;
        case Milli:
            if (token.width == 3) {
                out.number(unsigned(milli), 3);
            } else {
                // "z": the fraction of the second without trailing zeros.
                long value = milli;
                // For example, 120 gives "12", 5 gives "005" and 0 gives "0".
                int digits = 3;
                while (digits > 1 && value % 10 == 0) {
                    value /= 10;
                    --digits;
                }
                out.number(unsigned(value), digits);
            }
            break;
        }
    }
}

int parsePattern(const QString &pattern, Token *tokens)
{
    int count = 0;
    // The token's literal is zeroed, so a character of up to 7 UTF-8 bytes keeps a terminator for
    // add(); a longer one, or one past kMaxTokens, is dropped.
    const auto literal = [&](const QString &text) {
        const QByteArray utf8 = text.toUtf8();
        if (count < kMaxTokens && size_t(utf8.size()) < sizeof tokens[0].literal) {
            tokens[count] = Token{Literal, 0, {}};
            std::memcpy(tokens[count].literal, utf8.constData(), size_t(utf8.size()));
            ++count;
        }
    };
    for (int i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Each character up to the closing quote becomes its own literal. Two quotes in a row
            // give one quote, and an unclosed quote runs to the end of the pattern.
            const int end = pattern.indexOf(QLatin1Char('\''), i + 1);
            const int stop = end < 0 ? pattern.size() : end;
            if (stop == i + 1)
                literal(QStringLiteral("'"));
            for (int j = i + 1; j < stop; ++j)
                literal(pattern.mid(j, 1));
            i = stop + 1;
            continue;
        }
        TokenKind kind = Literal;
        int maxRun = 1;
        switch (c.unicode()) {
        case 'H': case 'h': kind = Hour; maxRun = 2; break;
        case 'm': kind = Minute; maxRun = 2; break;
        case 's': kind = Second; maxRun = 2; break;
        case 'z': kind = Milli; maxRun = 3; break;
        default: break;
        }
        if (kind == Literal) {
            // A surrogate pair stays one literal.
            const int length = c.isHighSurrogate() && i + 1 < pattern.size() ? 2 : 1;
            literal(pattern.mid(i, length));
            i += length;
            continue;
        }
        int run = 1;
        // Longer runs split, so "HHH" gives an hour of width 2 followed by an hour of width 1.
        while (run < maxRun && i + run < pattern.size() && pattern.at(i + run) == c)
            ++run;
        // A run of two z is cut to one, so "zz" gives two trimmed fractions. "HH-mm-ss-zzz" gives
        // seven tokens: hour 2, '-', minute 2, '-', second 2, '-', milli 3.
        if (kind == Milli && run == 2)
            run = 1;
        if (count < kMaxTokens)
            tokens[count++] = Token{kind, char(run), {}};
        i += run;
    }
    return count;
}

void copyText(char *target, const QString &text)
{
    // Cuts the UTF-8 text to kMaxName - 1 bytes and always terminates it.
    const QByteArray utf8 = text.toUtf8().left(kMaxName - 1);
    std::memcpy(target, utf8.constData(), size_t(utf8.size()));
    target[utf8.size()] = '\0';
}

// Reads the program counter from the saved registers on x86-64, x86 and AArch64; elsewhere, or
// with no context, it reports si_addr instead.
unsigned long instructionAddress(const void *context, const siginfo_t *info)
{
    const auto *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    if (uc)
        return (unsigned long)uc->uc_mcontext.gregs[REG_RIP];
#elif defined(__i386__)
    if (uc)
        return (unsigned long)uc->uc_mcontext.gregs[REG_EIP];
#elif defined(__aarch64__)
    if (uc)
        return (unsigned long)uc->uc_mcontext.pc;
#endif
    return (unsigned long)info->si_addr;
}

void writeDump(int fd, int sig, const siginfo_t *info, unsigned long address, long tid)
{
    Line text;
    text.add("Signal: ");
    text.number(unsigned(sig), 1);
    text.add(" (");
    text.add(signalName(sig));
    text.add(")\nSignal code: ");
    // The code is printed without its sign, and the note is added when it was negative.
    text.number(unsigned(info->si_code < 0 ? -info->si_code : info->si_code), 1);
    text.add(info->si_code < 0 ? " (sent by a process)" : "");
    text.add("\nFault address: 0x");
    text.hex((unsigned long)info->si_addr);
    text.add("\nInstruction address: 0x");
    text.hex(address);
    text.add("\nProcess: ");
    text.number(unsigned(::getpid()), 1);
    text.add("\nThread: ");
    text.number(unsigned(tid), 1);
    text.add("\nBacktrace:\n");
    writeAll(fd, text.text, text.size);

    void *frames[kMaxFrames];
    // backtrace_symbols_fd writes each frame straight to the descriptor, unlike backtrace_symbols,
    // which allocates.
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
}

void writeFatalLine(int fd, int sig, unsigned long address, long tid)
{
    const LocalTime t = localNow();
    Line line;
    line.add("[");
    line.number(unsigned(t.year), 4);
    line.add("-");
    line.number(unsigned(t.month), 2);
    line.add("-");
    line.number(unsigned(t.day), 2);
    line.add(" ");
    line.number(unsigned(t.hour), 2);
    line.add(":");
    line.number(unsigned(t.minute), 2);
    line.add(":");
    line.number(unsigned(t.second), 2);
    line.add(".");
    line.number(unsigned(t.milli), 3);
    line.add("][");
    line.number(unsigned(tid), 1);
    line.add("][Fatal]\t程序崩溃! 错误码：");
    // The signal and the address are written in hexadecimal without 0x, so signal 11 appears as b.
    line.hex(unsigned(sig));
    line.add("错误地址: ");
    line.hex(address);
    line.add("\n");
    writeAll(fd, line.text, line.size);
}

void onFatalSignal(int sig, siginfo_t *info, void *context)
{
    // Kept so errno reads as before the signal when the handler raises it again.
    const int savedErrno = errno;
    // A second crashing thread waits for the first to end the process.
    if (g_crashing.exchange(true)) {
        for (;;)
            ::pause();
    }
    // The kernel's thread id, fetched by a raw syscall.
    const long tid = long(::syscall(SYS_gettid));
    const unsigned long address = instructionAddress(context, info);

    const LocalTime t = localNow();
    Line name;
    name.add(g_settings.prefix);
    addTime(name, g_settings.tokens, g_settings.tokenCount, t.hour, t.minute, t.second, t.milli);
    name.add(g_settings.suffix);
    // A name that filled the Line has no room for its terminator, so no dump file is opened.
    if (name.size < sizeof name.text) {
        name.text[name.size] = '\0';
        // Private, as every file the programs write; one replaced keeps its
        // mode through O_TRUNC, so the mode is set again.
        const int dump = ::open(name.text, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        // O_NOFOLLOW makes open fail on a symbolic link at that name, and no dump is written then.
        if (dump >= 0) {
            ::fchmod(dump, 0600);
            writeDump(dump, sig, info, address, tid);
            ::close(dump);
        }
    }

    // When install got nullptr, as from main, no log line is written.
    if (g_settings.logFd) {
        const int log = g_settings.logFd->load();
        if (log >= 0)
            writeFatalLine(log, sig, address, tid);
    }

    // End by the same signal with its default action once this handler returns.
    struct sigaction fallback {};
    // Resetting the action first keeps the raised signal out of this handler; it stays blocked
    // until the handler returns.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    errno = savedErrno;
    ::raise(sig);
}

}

void install(const QString &prefix, const QString &timePattern, const QString &suffix,
             const std::atomic<int> *logFd)
{
    // Everything the handler reads is filled here, before the handlers are registered at the end.
    copyText(g_settings.prefix, prefix);
    copyText(g_settings.suffix, suffix);
    g_settings.tokenCount = parsePattern(timePattern, g_settings.tokens);
    g_settings.logFd = logFd;

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    // tm_gmtoff is in seconds east of UTC, e.g. 28800 for UTC+8.
    g_settings.utcOffset = local.tm_gmtoff;

    // backtrace() loads its unwinder on first use; do that now, not in the handler.
    void *frame[1];
    ::backtrace(frame, 1);

    // Room to run the handler when the fault was a stack overflow.
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    // SA_ONSTACK runs the handler on g_altStack, and SA_SIGINFO passes the siginfo and context it
    // reads.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int sig : kSignals)
        ::sigaction(sig, &action, nullptr);
}

// Only the time part goes through a Line. For example, "Sheetlaunch-", "HH-mm-ss-zzz" and ".bmp"
// at 09:05:07.042 give "Sheetlaunch-09-05-07-042.bmp".
QString dumpFileName(const QString &prefix, const QString &timePattern, const QString &suffix,
                     const QTime &time)
{
    Token tokens[kMaxTokens];
    const int count = parsePattern(timePattern, tokens);
    Line text;
    addTime(text, tokens, count, time.hour(), time.minute(), time.second(), time.msec());
    return prefix + QString::fromUtf8(text.text, int(text.size)) + suffix;
}

}
