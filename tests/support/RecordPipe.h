#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

#include <sys/socket.h>
#include <unistd.h>

// Both ends of an assistant pipe inside the test process: the code under test
// writes its records to writer() (as GlobalData::g_hServicePipe), the test
// takes them. One record is the character "2" followed by compact JSON.
class RecordPipe
{
public:
    RecordPipe() { m_valid = ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, m_ends) == 0; }
    ~RecordPipe()
    {
        if (m_valid) {
            ::close(m_ends[0]);
            ::close(m_ends[1]);
        }
    }
    RecordPipe(const RecordPipe &) = delete;
    RecordPipe &operator=(const RecordPipe &) = delete;

    bool isValid() const { return m_valid; }
    int writer() const { return m_ends[0]; }

    // The records written since the last call, their JSON objects in order.
    QList<QJsonObject> take()
    {
        QList<QJsonObject> records;
        char buffer[8192];
        ssize_t size;
        while ((size = ::recv(m_ends[1], buffer, sizeof buffer, 0)) > 0)
            records << QJsonDocument::fromJson(QByteArray(buffer + 1, int(size) - 1)).object();
        return records;
    }

private:
    int m_ends[2] = {-1, -1};
    bool m_valid = false;
};
