#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, what the launcher sends when it ends a program it started
// (QProcess::terminate), as a request to end in order instead of at once.
// The handler only notes the request: long work looks at received() between
// its steps, and the GUI thread hears of it through requested() when its
// event loop runs.
class QuitSignal : public QObject
{
    Q_OBJECT
public:
    // Installs the handler once; the object lives on the calling (GUI)
    // thread. Null when the signal could not be taken over.
    static QuitSignal *install();
    // Whether SIGTERM has come. Callable from any thread.
    static bool received();

signals:
    void requested();

private:
    explicit QuitSignal(int readFd);
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
    int m_readFd = -1;
};
