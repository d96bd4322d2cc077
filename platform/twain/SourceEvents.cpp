/*
 * Posts TWAIN messages to the application's window object, tagged in the message number and
 * carrying the job's token as the record. read takes them back out of an event record, so the
 * application's own events and stale tokens are ignored.
 */
#include "SourceEvents.h"

#include "WindowMessage.h"
#include "WindowReceiver.h"

#include <QRandomGenerator>

namespace {

// Posted message numbers: a tag in the upper half, the source message below.
constexpr int kTag = 0x54570000;

} // namespace

// Zero is kept for "no token", so a drawn zero is drawn again.
quint64 SourceEvents::newToken()
{
    quint64 token = 0;
    while (token == 0)
        token = QRandomGenerator::system()->generate64();
    return token;
}

bool SourceEvents::post(TW_HANDLE window, TW_UINT16 twMessage, quint64 token)
{
    // The number is the tag OR the message: MSG_XFERREADY (0x0101) is posted as 0x54570101.
    return WindowReceiver::post(static_cast<QObject *>(window), kTag | twMessage,
                                reinterpret_cast<void *>(quintptr(token)));
}

TW_UINT16 SourceEvents::read(TW_MEMREF event, quint64 token)
{
    const WindowMessage *message = static_cast<const WindowMessage *>(event);
    // Anything other than a posted message bearing the tag gives MSG_NULL, so the application
    // handles it as its own event.
    if (!message || message->kind != WindowMessage::Posted || (message->number & ~0xffff) != kTag)
        return MSG_NULL;
    // With no token, or another job's token, the message is ignored.
    if (token == 0 || quintptr(message->record) != quintptr(token))
        return MSG_NULL;
    return TW_UINT16(message->number & 0xffff);
}
