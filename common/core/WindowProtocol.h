#pragma once

#include <QString>

// The window messages between Sheetdesk, Sheetserver and Sheetlaunch: the
// titles by which a sender finds its receiver, and the message numbers, one
// enumeration per direction (a number can mean two different messages in the
// two directions).
namespace WindowProtocol {

inline QString serverTitle() { return QStringLiteral("Sheetserver"); }
inline QString consoleTitle() { return QStringLiteral("Marlune登录程序"); }
inline QString launcherTitle() { return QStringLiteral("Sheetlaunch"); }

// Sent by the console to the server.
namespace ToServer {
enum Message : int {
    StartScan = 0,
    UploadStuInfo = 1,
    GetZadeVudiList = 2,
    InitZaror = 10,
    ReOCRFirstCheck = 11,
    CheckDiskSpace = 14,
    ReRec = 15,
    SetScanConfig = 16,
    ChageSysId = 17,
    UploadSheetsStuInfo = 18,
    ReRecSheets = 19,
    SetRightAnswer = 20,
    // Ends the running scan job as the scanner's own stop does; no answer.
    StopScan = 21,
};
}

// Sent by the server to the console.
namespace ToConsole {
enum Message : int {
    ShowErrorMsg = -1,
    StartScanResult = 0,
    Unsent = 1, // no program sends it; the console does nothing for it
    ZadeVudiList = 2,
    ScanCount = 3,
    ScanComplete = 4,
    UploadFinished = 5,
    UploadProgress = 6,
    UploadSingleFinished = 8,
    ScanItemComplete = 12,
    RecognitionDrained = 13,
    CheckDiskSpace = 14, // no program sends it; the console's handler stays
    ReRecResult = 15,
    ChageSysIdDone = 17,
};
}

// Received by the launcher. Only the console sends it 9; 10 may come from the
// outside assistant service; 0 to 6 have no sender of ours.
namespace ToLauncher {
enum Message : int {
    ScanComplete = 4,
    ExitAll = 9,
    AssistantNotice = 10,
    // The launcher takes the other numbers of this range as handled.
    FirstQuiet = 0,
    LastQuiet = 6,
};
}

} // namespace WindowProtocol
