#pragma once

#include <QByteArray>
#include <QString>

// The JSON texts the console sends to the scan server, built from the
// program's state, written indented.
namespace DeskPayloads {

// Message 10: the exam context, the session pair, the image store path, the
// chosen scanner and the four values of the answer card.
QByteArray initZaror(const QString &scannerName);

// Message 0: start a scan into <store>/<school>/<exam>/<subject> on that
// scanner, a first-sheet check ("Type" 0) or a normal scan ("Type" 1);
// "isReadRed" goes only with a hand-marked card (answer-sheet type 4).
QByteArray startScan(const QString &scannerName, bool isFirstCheck, bool readRed);

} // namespace DeskPayloads
