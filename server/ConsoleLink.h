#pragma once

#include "WindowProtocol.h"

#include <QString>

// The server's way to the console window: finds it by its title and sends
// one message, waiting until the console has handled it. Stateless, so any
// thread may send through the same link. Callers hold no lock across send():
// the console may take long, and may send to the server meanwhile.
class ConsoleLink
{
public:
    explicit ConsoleLink(const QString &title = WindowProtocol::consoleTitle());

    // False when no console was there or it died during the send; the
    // message is then lost with an Error line.
    bool send(WindowProtocol::ToConsole::Message type, const QString &text) const;

    QString title() const { return m_title; }

private:
    QString m_title;
};
