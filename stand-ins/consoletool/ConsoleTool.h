#pragma once

#include "WindowProtocol.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QEventLoop;
class QJsonObject;
class WindowReceiver;
struct WindowMessage;

// Plays the console on the window-message transport: registers the
// console's title, runs a list of actions (send, wait, wait for a message)
// and prints every message it receives as one JSON line on stdout.
class ConsoleTool : public QObject
{
    Q_OBJECT
public:
    explicit ConsoleTool(QObject *parent = nullptr);

    // False with errorString() for arguments it cannot use.
    bool parse(const QStringList &arguments);
    QString errorString() const { return m_error; }

    // 0 when every send was delivered and every awaited message came, else 1.
    int run();

    static QString usage();

private:
    struct Action
    {
        enum Kind { Send, Wait, Until } kind = Send;
        int number = 0;
        QByteArray payload;
        int milliseconds = 0;
    };

    bool dispatch(const WindowMessage &message);
    bool send(const Action &action);
    void wait(int milliseconds);
    bool until(int number, int milliseconds);
    bool takeReceived(int number);
    void hold(int milliseconds);
    void print(const QJsonObject &line);

    QString m_title = WindowProtocol::consoleTitle();
    QString m_target = WindowProtocol::serverTitle();
    int m_holdAll = 0;
    QHash<int, int> m_holdByNumber;
    QList<Action> m_actions;
    QString m_error;

    WindowReceiver *m_receiver = nullptr;
    bool m_sending = false;
    // Numbers received and not yet taken by an --until, in arrival order.
    QList<int> m_unclaimed;
    QEventLoop *m_untilLoop = nullptr;
    int m_untilNumber = 0;
};
