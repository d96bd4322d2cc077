#pragma once

#include <QNetworkRequest>

// The standard-answer request "getSheetScore" of the current exam and
// subject: the ids percent-encoded in the query, the session pair as raw
// headers, and a transfer time-out, so a stalled reply ends in an error.
namespace SheetScoreRequest {

QNetworkRequest build();

// 30 s by default, the score utility's own limit; tests shorten it.
void setTransferTimeout(int ms);

} // namespace SheetScoreRequest
