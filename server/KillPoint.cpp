/*
 * Parses SHEET_KILL_POINT once, counts matching reaches atomically over all threads and raises
 * SIGKILL on the chosen one.
 */
#include "KillPoint.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <csignal>

namespace {

struct Target
{
    QByteArray name;
    int count = 0;
};

Target target()
{
    const QByteArray value = qgetenv("SHEET_KILL_POINT");
    // The last colon splits, so "a:b:3" names "a:b" with count 3; an empty name or a count below 1
    // leaves count 0.
    const int colon = value.lastIndexOf(':');
    Target t;
    if (colon <= 0)
        return t;
    bool ok = false;
    const int count = value.mid(colon + 1).toInt(&ok);
    if (ok && count > 0)
        t = {value.left(colon), count};
    return t;
}

} // namespace

void KillPoint::reach(const char *name)
{
    static const Target t = target();
    static std::atomic<int> reached{0};
    if (t.count == 0 || t.name != name)
        return;
    if (++reached == t.count)
        std::raise(SIGKILL);
}
