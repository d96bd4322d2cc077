#pragma once

#include "NamedPipe.h"

#include <QString>

// Program-wide state of the console alone; the state it shares with the
// server (exam context, review-mode values) stays in GlobalData. Written by
// the console's start-up and its scan start, read on the GUI thread.
namespace DeskGlobalData {

// Sheets the first check already scanned and carried into the current batch.
extern int g_iFirstCheckSheets;

extern QString g_strEngineVersion;
extern QString g_strMacAddr;
extern QString g_strCPUInfo;
extern int g_iMemSize; // megabytes
extern QString g_strOSInfo;
extern QString g_strIPAddr;
extern QString g_strGeographyAddr;

// The assistant service's pipe; no pipe until start-up opens it.
extern NamedPipe::Handle g_hDuzeviduzPipe;

// How the console reviews the card GetTitleInfo read last: sheet mode when
// a student hands in more than one sheet, else hand mode for a hand-marked
// card, else normal mode. Every question of mode is put to these.
enum class ReviewMode { Sheet, Hand, Normal };
ReviewMode reviewMode();
// reviewMode() is sheet mode.
bool sheetMode();
// The card's scores are marked by hand (answer-sheet type 4): hand mode with
// one sheet a student, sheet mode with the hand-marking panels with more.
bool handMarking();

// Told when a message the console waits an answer for cannot reach the
// scan service.
QString scanServiceDownText();

} // namespace DeskGlobalData
