#pragma once

#include "TwainDefs.h"

#include <QtGlobal>

// A source's events travel to the application's window as posted window
// messages. A posted record holds only numbers (the event and the token of
// the enabled session), never a pointer into this library, so an event still
// queued when the library is unloaded is harmless and is refused as stale.
class SourceEvents
{
public:
    // A token for a new enabled session: never 0, never the same twice in
    // practice, also across loads of the library.
    static quint64 newToken();

    // Queues `twMessage` for the window given with MSG_OPENDSM.
    static bool post(TW_HANDLE window, TW_UINT16 twMessage, quint64 token);

    // The source message of an event record from MSG_PROCESSEVENT, when it
    // is one of ours and carries `token`; MSG_NULL otherwise.
    static TW_UINT16 read(TW_MEMREF event, quint64 token);
};
