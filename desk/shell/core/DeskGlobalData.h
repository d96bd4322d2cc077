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

// How the console reviews the current card: sheet mode when a student hands
// in more than one sheet, else hand mode for answer-sheet type 4, else
// normal mode.
enum class ReviewMode { Sheet, Hand, Normal };
ReviewMode reviewMode(int sheetCount, int answerSheetType);
// The mode of the card GetTitleInfo read last.
ReviewMode reviewMode();

// Told when a message the console waits an answer for cannot reach the
// scan service.
QString scanServiceDownText();

} // namespace DeskGlobalData
