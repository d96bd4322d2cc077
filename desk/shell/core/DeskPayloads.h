#pragma once

#include <QByteArray>
#include <QString>

// The JSON texts the console sends to the scan server, built from the
// program's state, written indented.
namespace DeskPayloads {

// Message 10: the exam context, the session pair, the image store path, the
// chosen scanner and the four values of the answer card.
QByteArray initZaror(const QString &scannerName);

} // namespace DeskPayloads
