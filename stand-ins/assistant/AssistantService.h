#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Serves the assistant's named pipes and appends every record a client
// writes, one per line, to a record file.
class AssistantService
{
public:
    AssistantService(const QStringList &pipeNames, const QString &recordFile);
    ~AssistantService();
    AssistantService(const AssistantService &) = delete;
    AssistantService &operator=(const AssistantService &) = delete;

    // Opens the record file and starts listening; false with errorText() when not possible.
    bool listen();
    // Serves until stop() is called (also from a signal handler).
    void run();
    static void stop();
    QString errorText() const { return m_error; }

private:
    void accept(int listener);
    void receive(size_t index);

    QStringList m_pipeNames;
    QString m_recordFile;
    QString m_error;
    int m_recordFd = -1;
    std::vector<int> m_listeners;
    std::vector<QByteArray> m_socketPaths;
    std::vector<int> m_clients;
    std::vector<char> m_buffer;
};
