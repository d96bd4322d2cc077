/*
 * Runs the consoletool program with the given arguments and waits for it within a time limit,
 * polling an optional abandon callback while it waits. It then reads the tool's standard output as
 * one JSON object per line and keeps each "received" event as a number and text pair. texts and
 * numbers filter those pairs, and describe joins the exit summary with the tail of the output.
 */
#include "ConsolePlay.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

ConsolePlay ConsolePlay::run(const QStringList &actions, int timeoutMs, const std::function<bool()> &abandon)
{
    ConsolePlay play;
    QProcess tool;
    tool.setProcessChannelMode(QProcess::SeparateChannels);
    tool.start(QStringLiteral(SHEET_BIN_DIR "/consoletool"), actions);
    QElapsedTimer timer;
    timer.start();
    bool finished = false;
    bool abandoned = false;
    while (!finished && !abandoned && timer.elapsed() < timeoutMs) {
        // With a callback, the wait is cut into 100 ms slices so the callback can be asked between
        // them. Without one, a single wait covers the whole timeout. The NotRunning test catches a
        // tool that has already ended, for which waitForFinished returns false.
        finished = tool.waitForFinished(abandon ? 100 : timeoutMs) || tool.state() == QProcess::NotRunning;
        abandoned = !finished && abandon && abandon();
    }
    if (!finished) {
        play.m_exit = abandoned ? QStringLiteral("consoletool abandoned after %1 ms").arg(timer.elapsed())
                                : QStringLiteral("consoletool still running after %1 ms").arg(timeoutMs);
        tool.kill();
        // Waiting after the kill lets the output read below include everything the tool wrote
        // before it was stopped.
        tool.waitForFinished(5000);
    } else {
        // ok stays false on a timeout or an abandonment, even though the output is still parsed.
        play.ok = tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
        play.m_exit = QStringLiteral("consoletool exit %1").arg(tool.exitCode());
    }
    play.output = tool.readAllStandardOutput();
    for (const QByteArray &line : play.output.split('\n')) {
        // A line that is not a JSON object gives an empty object and is skipped, so plain log
        // lines do no harm.
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value(QLatin1String("event")).toString() == QLatin1String("received"))
            play.received.append(
                {event.value(QLatin1String("number")).toInt(), event.value(QLatin1String("text")).toString()});
    }
    return play;
}

QStringList ConsolePlay::texts(int number) const
{
    QStringList list;
    for (const Received &r : received)
        if (r.number == number)
            list << r.text;
    return list;
}

QList<int> ConsolePlay::numbers(const QList<int> &skip) const
{
    QList<int> list;
    for (const Received &r : received)
        if (!skip.contains(r.number))
            list << r.number;
    return list;
}

QString ConsolePlay::describe() const
{
    // The tail only: a scan of a class prints a few hundred lines.
    return m_exit + QStringLiteral(", last output:\n") + QString::fromUtf8(output.right(3000));
}
