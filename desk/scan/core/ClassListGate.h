#pragma once

#include <QObject>
#include <QString>

// Whether the class list of the chosen exam is stored. The exam chooser asks
// for it once the answer card is in and may return before the reply comes; a
// sheet stored before the list finds no student, so a scan starts only once
// the list is stored.
class ClassListGate : public QObject
{
    Q_OBJECT
public:
    enum class State { Stored, Waiting, Failed };

    static ClassListGate &instance();

    // The class list of `examId` was asked for.
    void expect(const QString &examId);
    // The reply for `examId` was stored, or it did not count or could not be
    // stored. A reply for an exam no longer expected changes nothing.
    void settle(const QString &examId, bool stored);

    State state() const { return m_state; }
    // Waits, with events running, while the list is on its way, at most
    // `timeoutMs`; true when it is stored.
    bool waitStored(int timeoutMs);

signals:
    void settled();

private:
    State m_state = State::Stored;
    QString m_examId;
};
