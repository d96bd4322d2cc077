#pragma once

#include <QByteArray>
#include <QtGlobal>

class QWidget;

// The console's messages to the scan server. A blocking send serves nothing
// but the messages sent to the console while it waits, so a server slow to
// answer (a scanner that does not reply at a start) or not answering at all
// would freeze the console, its close button included. Here the message goes
// out from a thread of its own while the GUI thread runs a local event loop:
// the console repaints and receives the server's messages (those the server
// sends inside its handler, as 0's answer, arrive before send returns, as
// inside a blocking send), and input reaches only the close button and the
// dialogs opened meanwhile (the question whether to leave, a server's
// popup); other input is dropped until the send returns. A console that ends
// meanwhile leaves the send behind.
class ServerSend
{
public:
    // The button that closes the console: it answers during every send.
    static void setCloseButton(QWidget *button);
    // True when the server's handler received the message and returned.
    static bool send(int number, const QByteArray &payload, quintptr wParam = 0);
};
