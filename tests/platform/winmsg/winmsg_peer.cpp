// The other program of the two-process window-message tests. Usage:
//   winmsg_peer <own title> <title of the test>
// Prints "ready" once its title is registered, then reacts to:
//   100  send 101 back with the same wParam and bytes, from inside the handler
//   104  run a modal dialog; from inside it send 107, close it on 106
//   108  at the epoch milliseconds in the payload, send 109
//   110  take 300 ms before returning
//   111  never return (the test kills the process)
//   9    quit
#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowReceiver.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstdio>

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
        case 108: {
            const qint64 delay = message->data.toLongLong() - QDateTime::currentMSecsSinceEpoch();
            QTimer::singleShot(int(qMax<qint64>(0, delay)), [&] { WindowMessenger::send(peer, 109, 0, "crossing"); });
            break;
        }
        case 110:
            QThread::msleep(300);
            break;
        case 111:
            for (;;)
                QThread::sleep(1);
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
