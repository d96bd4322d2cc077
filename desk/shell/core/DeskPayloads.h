#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The JSON texts the console sends to the scan server, built from the
// program's state, written indented.
namespace DeskPayloads {

// Message 10: the exam context, the session pair, the image store path, the
// chosen scanner and the four values of the answer card.
QByteArray initZaror(const QString &scannerName);

// Message 0: start a scan into <store>/<school>/<exam>/<subject>, each id
// encoded as a file name (IdFileName), on that scanner, a first-sheet check ("Type" 0) or a normal scan ("Type" 1);
// "isReadRed" goes only with a hand-marked card (answer-sheet type 4).
QByteArray startScan(const QString &scannerName, bool isFirstCheck, bool readRed);

// Messages 1 and 18: the upload request. Sheet mode (message 18) names the
// scanner and, for answer-sheet type 4, whether red pen is read; the other
// modes (message 1) always say red pen is not read.
QByteArray uploadStuInfo(bool sheetMode, const QString &scannerName, bool readRed);

// Message 17: the page with these raw images is sheet `sheets` (1 first, 2
// second) of `stuSysId`; "ScanImagePath" lists each image followed by ",".
QByteArray chageSysId(int errorType, const QStringList &imagePaths, const QString &stuSysId, int sheets);

} // namespace DeskPayloads
