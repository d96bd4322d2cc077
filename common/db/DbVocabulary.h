#pragma once

#include <QString>

// The coded columns of the local database: one vocabulary for both programs.

// errorCode of ScanInfo and ScanInfoError. There is no code 2; the column
// default 0 is JV_ERR_NONE.
constexpr int JV_ERR_UNSCANNED = -1;
constexpr int JV_ERR_NONE = 0;
constexpr int JV_ERR_IMAGE = 1;
constexpr int JV_ERR_ID_UNRECOGNIZED = 3;
constexpr int JV_ERR_ABSENT = 4;
constexpr int JV_ERR_ID_REPEAT = 5;
constexpr int JV_ERR_OBJECTIVE = 6;
constexpr int JV_ERR_PAGE_UNRECOGNIZED = 7;
constexpr int JV_ERR_PAGE_MISSING = 8;
constexpr int JV_ERR_CHOOSE_TOPIC = 9;
constexpr int JV_ERR_SUBJECTIVE = 10;

// ScanInfo.State. 0 is only the column default; nothing writes it.
constexpr int JV_STATE_UNSCANNED = -1;
constexpr int JV_STATE_RECOGNIZED = 1;
constexpr int JV_STATE_EXCEPTION = 2;
constexpr int JV_STATE_IMAGE_UPLOADED = 3;
constexpr int JV_STATE_UPLOADING = 4;
constexpr int JV_STATE_UPLOADED = 5;

// ScanInfoError.State; every inserted row starts open.
constexpr int JV_ERRSTATE_OPEN = 1;
constexpr int JV_ERRSTATE_HANDLED = 2;
// The console confirmed the absence (normal and hand mode).
constexpr int JV_ERRSTATE_ABSENT_CONFIRMED = 3;

// isAbsent; 1 and 2 are used in sheet mode.
constexpr int JV_ABSENT_NO = 0;
constexpr int JV_ABSENT_PENDING = 1;
constexpr int JV_ABSENT_CONFIRMED = 2;

// FirstCheck holds the server's scan parameter Type (0 first check, 1 normal
// scan), -1 before any scan parameters arrived and on rows the console inserts.

// The console's label of an error code ("正常" for 0); empty for an unknown code.
QString jvErrorCodeLabel(int errorCode);
