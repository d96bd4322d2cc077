// The other program of the two-process window-message tests. Usage:
//   winmsg_peer <own title> <title of the test>
// Prints "ready" once its title is registered, then reacts to:
//   100  send 101 back with the same wParam and bytes, from inside the handler
//   104  run a modal dialog; from inside it send 107, close it on 106
//   108  once back in the event loop, print "crossing" and send 109 at once
//   110  return once a line arrives on standard input (at most 10 s)
//   111  die inside the handler, as a receiver killed while a sender waits
//   9    quit
#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowReceiver.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString peer = QString::fromUtf8(argv[2]);
    QPointer<QDialog> dialog;

    WindowReceiver receiver;
    receiver.setDispatch([&](const QByteArray &type, void *raw, long *) {
        if (type != WindowMessage::eventType())
            return false;
        const auto *message = static_cast<WindowMessage *>(raw);
        switch (message->number) {
        case 100:
            WindowMessenger::send(peer, 101, message->wParam, message->data);
            break;
        case 104: {
            QDialog modal;
            dialog = &modal;
            QTimer::singleShot(0, &modal, [&] { WindowMessenger::send(peer, 107, 0, "in modal"); });
            modal.exec();
            break;
        }
        case 106:
            if (dialog)
                dialog->accept();
            break;
        case 108:
            QTimer::singleShot(0, [&] {
                std::printf("crossing\n");
                std::fflush(stdout);
                WindowMessenger::send(peer, 109, 0, "crossing");
            });
            break;
        case 110: {
            pollfd input{STDIN_FILENO, POLLIN, 0};
            if (::poll(&input, 1, 10000) == 1) {
                char line[64];
                if (::read(STDIN_FILENO, line, sizeof line) < 0)
                    std::perror("read");
            }
            break;
        }
        case 111:
            ::kill(::getpid(), SIGKILL);
            break;
        case 9:
            app.quit();
            break;
        default:
            break;
        }
        return true;
    });
    if (!receiver.listen(QString::fromUtf8(argv[1]))) {
        std::fprintf(stderr, "%s\n", qPrintable(receiver.errorString()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
