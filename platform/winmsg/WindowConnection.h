#pragma once

#include "WindowFrame.h"

#include <QObject>

class QSocketNotifier;

// One accepted message socket of a WindowReceiver: collects the sender's
// request frame and answers it with the acknowledgement. Internal to the
// receiver.
class WindowConnection : public QObject
{
    Q_OBJECT
public:
    enum ReadResult { Incomplete, Complete, Broken };

    WindowConnection(int fd, QObject *parent);
    ~WindowConnection() override;

    int fd() const { return m_fd; }

    // While busy, the request is being dispatched: the socket is not watched.
    bool isBusy() const { return m_busy; }
    void setBusy(bool busy);

    // Reads everything that has arrived without blocking.
    ReadResult readAvailable();
    const WindowFrame::Header &header() const { return m_header; }
    QByteArray payload() const;

    void sendAck();

    // Closes the socket now and deletes the object later.
    void shut();

signals:
    void readable(WindowConnection *connection);

private:
    int m_fd;
    QSocketNotifier *m_notifier;
    QByteArray m_buffer;
    WindowFrame::Header m_header;
    bool m_haveHeader = false;
    bool m_busy = false;
};
