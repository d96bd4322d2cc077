#pragma once

#include <QString>

struct RwOmrParam;
struct RwOmrResult;

// The engine's parameters as the configuration and the current scan
// parameters give them; the fields without a source keep the record's
// defaults.
RwOmrParam RecognitionParam();

// Hands the current parameters to the engine for the calling thread; the
// engine's result, which nobody needs. Call right before every recognition.
// An exception of the engine reaches the caller.
int InitRecognitionEngine();

// The admission number of a result: the engine's text, or "XXXXXXXX" when
// it read none or the sheet is unusable (row error code 1).
QString ResultStudentId(const RwOmrResult &result, int errorCode);
