#pragma once

#include <QByteArray>
#include <QtGlobal>

// What a window's dispatch function receives as `message` when `eventType`
// equals WindowMessage::eventType(): either a message sent by another thread
// or program (the counterpart of WM_COPYDATA) or a record posted within this
// process. Any other event type is not ours and goes to the base class.
struct WindowMessage
{
    enum Kind {
        CopyData = 1, // sent with WindowMessenger::send; the sender waits
        Posted = 2    // posted with WindowReceiver::post; nobody waits
    };

    Kind kind = CopyData;
    int number = 0;       // the message number (dwData), signed
    quintptr wParam = 0;  // CopyData only
    QByteArray data;      // CopyData only; copy what outlives the dispatch
    void *record = nullptr; // Posted only; owned by whoever posted it
    // Set by the dispatch function to handle the message later, when
    // WindowReceiver::dispatchHeld runs: a sent one keeps its sender waiting
    // until then.
    bool held = false;
    // Dispatched again by WindowReceiver::dispatchHeld: the messages still
    // held came after this one.
    bool heldBefore = false;

    static QByteArray eventType() { return QByteArrayLiteral("sheet_window_message"); }

    // The message of a dispatch call, or null when the event is not ours.
    static WindowMessage *from(const QByteArray &type, void *message)
    {
        return type == eventType() ? static_cast<WindowMessage *>(message) : nullptr;
    }
};
