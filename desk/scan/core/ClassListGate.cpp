/*
 * Keeps one shared state for the class list of the exam last passed to `expect`. `settle` counts
 * only for that exam and emits `settled`, which ends a `waitStored` loop early.
 */
#include "ClassListGate.h"

#include <QEventLoop>
#include <QTimer>

ClassListGate &ClassListGate::instance()
{
    static ClassListGate gate;
    return gate;
}

void ClassListGate::expect(const QString &examId)
{
    m_examId = examId;
    m_state = State::Waiting;
}

void ClassListGate::settle(const QString &examId, bool stored)
{
    if (examId != m_examId)
        return;
    m_state = stored ? State::Stored : State::Failed;
    emit settled();
}

bool ClassListGate::waitStored(int timeoutMs)
{
    if (m_state == State::Waiting) {
        // The local loop ends on whichever comes first, the timeout or `settled`. If the list is
        // still waiting after the timeout, the result is false.
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &ClassListGate::settled, &loop, &QEventLoop::quit);
        limit.start(timeoutMs);
        loop.exec();
    }
    return m_state == State::Stored;
}
