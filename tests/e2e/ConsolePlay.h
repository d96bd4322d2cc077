#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One run of the console tool playing the console: the messages it sent and
// those the server sent back, in order of arrival.
class ConsolePlay
{
public:
    struct Received
    {
        int number;
        QString text;
    };

    // Runs consoletool with `actions` until it exits, at most `timeoutMs`;
    // `abandon`, asked about every 100 ms, ends the tool early when true.
    static ConsolePlay run(const QStringList &actions, int timeoutMs, const std::function<bool()> &abandon = {});

    // True when the tool exited 0: every send delivered, every --until met.
    bool ok = false;
    QList<Received> received;
    QByteArray output;

    // The texts of message `number`, in order.
    QStringList texts(int number) const;
    // The numbers received, without those in `skip`.
    QList<int> numbers(const QList<int> &skip = {}) const;
    // Output and exit for failure messages.
    QString describe() const;

private:
    QString m_exit;
};
