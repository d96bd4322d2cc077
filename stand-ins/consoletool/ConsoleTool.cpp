/*
 * Drives a console endpoint on the window-message transport from the command line. parse turns
 * option/value pairs into hold settings and an ordered list of send, wait and until actions. run
 * registers a receiver under the title and performs those actions in order. Received messages
 * reach dispatch through the receiver's callback, where they are printed, queued in m_unclaimed
 * and optionally held in a nested event loop. until consumes numbers from that queue and quits its
 * own loop when dispatch sees the awaited number, and every event goes to stdout as one compact
 * JSON line.
 */
#include "ConsoleTool.h"

#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowReceiver.h"

#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include <cstdio>

namespace {

// Timeout of --until when its value has no ":MS" part, so "--until 7" waits at most 10000 ms.
const int kDefaultUntilMs = 10000;

// QString::toInt does the parsing; on failure it stores 0 in *value and the function returns
// false.
bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

// "N" or "N:REST"; the number may be negative.
bool splitNumber(const QString &text, int *number, QString *rest, bool *hasRest)
{
    // Only the first colon splits, so "3:a:b" gives number 3 and rest "a:b". Without a colon, rest
    // is empty and hasRest is false. The number part must parse on its own, so "3x" fails.
    const int colon = text.indexOf(QLatin1Char(':'));
    *hasRest = colon >= 0;
    *rest = *hasRest ? text.mid(colon + 1) : QString();
    return toInt(*hasRest ? text.left(colon) : text, number);
}

} // namespace

ConsoleTool::ConsoleTool(QObject *parent)
    : QObject(parent)
{
}

QString ConsoleTool::usage()
{
    return QStringLiteral(
               "usage: consoletool [--title T] [--to T] [--hold [N:]MS]... ACTION...\n"
               "  --title T          title to register (default \"%1\")\n"
               "  --to T             receiver of the sends (default \"%2\")\n"
               "  --hold MS          hold the acknowledgement of every received message MS ms\n"
               "  --hold N:MS        the same for message N only\n"
               "actions, run in order:\n"
               "  --send N[:TEXT]    send message N with TEXT as UTF-8 (empty without TEXT)\n"
               "  --send-file N:PATH send message N with the bytes of file PATH\n"
               "  --wait MS          receive for MS ms (negative: until ended)\n"
               "  --until N[:MS]     receive until message N arrives, at most MS ms (default 10000)\n")
        .arg(WindowProtocol::consoleTitle(), WindowProtocol::serverTitle());
}

// Every option takes exactly one value, so arguments are read in pairs and the first bad pair
// stops parsing with m_error set. Later --title, --to or blanket --hold values replace earlier
// ones, and a repeated "--hold N:MS" replaces that number's entry. Actions are appended in
// command-line order.
bool ConsoleTool::parse(const QStringList &arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &option = arguments.at(i);
        // An option in last position has no value, so even an unknown last option is reported here
        // as a missing value.
        if (i + 1 >= arguments.size()) {
            m_error = QStringLiteral("missing value of %1").arg(option);
            return false;
        }
        // The index moves past the value, so the loop's ++i lands on the next option.
        const QString value = arguments.at(++i);
        int number = 0;
        QString rest;
        bool hasRest = false;
        if (option == QLatin1String("--title")) {
            m_title = value;
        } else if (option == QLatin1String("--to")) {
            m_target = value;
        } else if (option == QLatin1String("--hold")) {
            int ms = 0;
            // "N" sets a blanket hold of N ms. "N:MS" holds message N for MS ms, and both parts
            // must parse.
            if (!splitNumber(value, &number, &rest, &hasRest) || (hasRest && !toInt(rest, &ms))) {
                m_error = QStringLiteral("bad --hold %1").arg(value);
                return false;
            }
            if (hasRest)
                m_holdByNumber.insert(number, ms);
            else
                m_holdAll = number;
        } else if (option == QLatin1String("--send") || option == QLatin1String("--send-file")) {
            if (!splitNumber(value, &number, &rest, &hasRest)) {
                m_error = QStringLiteral("bad %1 %2").arg(option, value);
                return false;
            }
            Action action;
            action.kind = Action::Send;
            action.number = number;
            if (option == QLatin1String("--send")) {
                // Without a colon rest is empty, so "--send 5" sends an empty payload.
                action.payload = rest.toUtf8();
            } else {
                // For --send-file the text after the colon is the path. The file is read now, at
                // parse time, so an unreadable file fails parsing before anything is sent.
                QFile file(rest);
                if (!file.open(QIODevice::ReadOnly)) {
                    m_error = QStringLiteral("cannot read %1: %2").arg(rest, file.errorString());
                    return false;
                }
                action.payload = file.readAll();
            }
            m_actions.append(action);
        } else if (option == QLatin1String("--wait")) {
            Action action;
            action.kind = Action::Wait;
            // Negative values are accepted here; wait then starts no timer.
            if (!toInt(value, &action.milliseconds)) {
                m_error = QStringLiteral("bad --wait %1").arg(value);
                return false;
            }
            m_actions.append(action);
        } else if (option == QLatin1String("--until")) {
            Action action;
            action.kind = Action::Until;
            // Preset before parsing, so "--until 7" keeps the default while "--until 7:500"
            // overwrites it.
            action.milliseconds = kDefaultUntilMs;
            if (!splitNumber(value, &action.number, &rest, &hasRest)
                || (hasRest && !toInt(rest, &action.milliseconds))) {
                m_error = QStringLiteral("bad --until %1").arg(value);
                return false;
            }
            m_actions.append(action);
        } else {
            m_error = QStringLiteral("unknown option %1").arg(option);
            return false;
        }
    }
    return true;
}

// A failed send or until makes the exit code 1, but the loop still runs every later action; wait
// actions never fail. The receiver is parented to this tool.
int ConsoleTool::run()
{
    m_receiver = new WindowReceiver(this);
    // The callback converts the raw native message. A null conversion, or a message dispatch
    // rejects, reports false to the receiver.
    m_receiver->setDispatch([this](const QByteArray &type, void *message, long *) {
        const WindowMessage *msg = WindowMessage::from(type, message);
        return msg && dispatch(*msg);
    });
    if (!m_receiver->listen(m_title)) {
        print({{QStringLiteral("event"), QStringLiteral("error")},
               {QStringLiteral("text"), m_receiver->errorString()}});
        return 1;
    }
    print({{QStringLiteral("event"), QStringLiteral("listening")}, {QStringLiteral("title"), m_title}});

    bool allOk = true;
    for (const Action &action : qAsConst(m_actions)) {
        switch (action.kind) {
        case Action::Send:
            // send is evaluated before &&, so an earlier failure never skips later sends.
            allOk = send(action) && allOk;
            break;
        case Action::Wait:
            wait(action.milliseconds);
            break;
        case Action::Until:
            allOk = until(action.number, action.milliseconds) && allOk;
            break;
        }
    }
    return allOk ? 0 : 1;
}

// Runs from inside event processing, possibly while send is blocked or a wait, until or hold loop
// is running. Only CopyData messages are handled; any other kind returns false.
bool ConsoleTool::dispatch(const WindowMessage &msg)
{
    if (msg.kind != WindowMessage::CopyData)
        return false;
    const int number = msg.number;
    // inSend shows whether the message arrived while this tool's own send call was still in
    // progress.
    print({{QStringLiteral("event"), QStringLiteral("received")},
           {QStringLiteral("number"), number},
           {QStringLiteral("wParam"), double(msg.wParam)},
           {QStringLiteral("inSend"), m_sending},
           {QStringLiteral("size"), msg.data.size()},
           {QStringLiteral("text"), QString::fromUtf8(msg.data)}});
    // The number is queued even when no until is waiting, so a later --until for it returns at
    // once.
    m_unclaimed.append(number);
    // A per-number hold wins over the blanket one. For example, with "--hold 100 --hold 4:0",
    // message 4 is acknowledged at once and all others after 100 ms.
    hold(m_holdByNumber.value(number, m_holdAll));
    print({{QStringLiteral("event"), QStringLiteral("handled")}, {QStringLiteral("number"), number}});
    // Only a running until loop waiting for this very number is quit; any other number just stays
    // queued.
    if (m_untilLoop && number == m_untilNumber)
        m_untilLoop->quit();
    return true;
}

bool ConsoleTool::send(const Action &action)
{
    // m_sending brackets the blocking send so dispatch can mark messages that arrive during it.
    // The wParam sent is always 0.
    m_sending = true;
    const bool ok = WindowMessenger::send(m_target, action.number, 0, action.payload);
    m_sending = false;
    print({{QStringLiteral("event"), QStringLiteral("sent")},
           {QStringLiteral("number"), action.number},
           {QStringLiteral("ok"), ok}});
    return ok;
}

// Runs an event loop so messages are dispatched meanwhile. A negative value starts no timer, so
// this loop has no timeout of its own.
void ConsoleTool::wait(int milliseconds)
{
    QEventLoop loop;
    if (milliseconds >= 0)
        QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A number received earlier is consumed and counts at once. Otherwise a nested loop runs until
// dispatch quits it for this number or the timer expires. Each success removes one occurrence, so
// two "--until 3" actions need message 3 to arrive twice.
bool ConsoleTool::until(int number, int milliseconds)
{
    if (!takeReceived(number)) {
        QEventLoop loop;
        QTimer timer;
        timer.setSingleShot(true);
        connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(milliseconds);
        m_untilLoop = &loop;
        m_untilNumber = number;
        // exec is re-entered while the number is absent and the timer is still active, so an exec
        // that returns for any other reason keeps waiting.
        while (!m_unclaimed.contains(number) && timer.isActive())
            loop.exec();
        // Cleared before leaving so a later dispatch never quits a loop that no longer exists.
        m_untilLoop = nullptr;
        if (!takeReceived(number)) {
            print({{QStringLiteral("event"), QStringLiteral("timeout")}, {QStringLiteral("number"), number}});
            return false;
        }
    }
    return true;
}

// Removes only the earliest occurrence, leaving duplicates for later until actions.
bool ConsoleTool::takeReceived(int number)
{
    const int index = m_unclaimed.indexOf(number);
    if (index < 0)
        return false;
    m_unclaimed.removeAt(index);
    return true;
}

// As a modal dialog would: the acknowledgement waits, while further
// messages are still received.
void ConsoleTool::hold(int milliseconds)
{
    // Zero or negative means the acknowledgement goes out at once.
    if (milliseconds <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Flushed after every line so a process reading the pipe sees each event as it happens.
void ConsoleTool::print(const QJsonObject &line)
{
    const QByteArray text = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}
