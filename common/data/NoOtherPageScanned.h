#pragma once

#include <QString>

// True when no page of the student other than `page` is stored (State not
// -1) with errorCode 0 or 8 in the current exam, subject and school: the
// page has no partner yet. False when such a page exists, and false when the
// query fails. Runs on the calling thread's connection and changes nothing.
//
// The one implementation behind JVMainWindows::NoOtherPageScanned (the
// console's sheet-mode correction) and JVDealScanResult::NoOtherPageScanned
// (the server storing a page of a multi-sheet student).
bool NoOtherPageScanned(const QString &stusysid, int page);
