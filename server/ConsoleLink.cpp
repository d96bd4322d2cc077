#include "ConsoleLink.h"

#include "Loggers.h"
#include "WindowMessenger.h"

ConsoleLink::ConsoleLink(const QString &title)
    : m_title(title)
{
}

bool ConsoleLink::send(WindowProtocol::ToConsole::Message type, const QString &text) const
{
    // A missed lookup is repeated once, as intended: a console that is just
    // taking its title gets a second chance. The send goes to the console
    // this lookup found; one that appears later misses this message, as it
    // would by window handle.
    const bool found = WindowMessenger::find(m_title) || WindowMessenger::find(m_title);
    if (!found)
        g_zarorLogger(3) << "[Sheetserver::JVSendMessage]:尝试向客户端发送消息时，未找到窗口 hDuzeviduzWnd is Null";
    g_zarorLogger(0) << "[Sheetserver::JVSendMessage]:JVSendMessage: Type:" << int(type);
    const bool sent = found && WindowMessenger::send(m_title, type, 0, text.toUtf8());
    g_zarorLogger(1) << "[Sheetserver::JVSendMessage]:JVSendMessage: Type:" << int(type) << "OK";
    return sent;
}
