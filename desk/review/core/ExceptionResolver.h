#pragma once

#include "ReviewLoader.h"
#include "StuScanInfo.h"

#include <QString>

class RWDataManager;

// The database side of settling exceptions: resolving one item, the
// auto-handling before an upload, undoing an absence and deleting a
// student's scans. Statements run on the calling thread's connection and are
// limited to the current exam, subject and school; every statement that
// picks rows by guid binds those ids too and is never run with an empty guid.
// Each method logs its own lines under the window's method names.
class ExceptionResolver
{
public:
    using Mode = ReviewLoader::Mode;

    // Settles `item` of `category` (the mode's category table) in one
    // transaction. Empty when it committed, else the log text of the step
    // that failed (logged at Warning); nothing is written then. `absent` is
    // read for the absence category only. May set item.m_errorCode to 4
    // (see updateScanInfoPage). A settled absence brings the student's
    // posted or batched rows (State 5 or 4) back to 3, to be posted again.
    static QString resolve(Mode mode, int category, StuScanInfo &item, bool absent);

    // Rewrites page item.m_sheet of `stusysid` from `item` inside the
    // caller's transaction: the settled State when openCount is 0 or below,
    // else a placeholder becomes 2. An empty upload path keeps the row's.
    // Sets item.m_errorCode to 4 when the page is a confirmed absence.
    // False when the write failed (the error goes to the debug output) or
    // found no page row of the current school to rewrite.
    static bool updateScanInfoPage(StuScanInfo &item, const QString &stusysid, int openCount);

    // Files `item` as an open exception row; opens no transaction.
    static bool errorDataToDataBase(const StuScanInfo &item);

    // The State of a page settled from `state`: a placeholder, exception or
    // uploaded page becomes 3 with an upload path, else 1; 1, 4 and 5 stay.
    static int settledState(int state, const QString &uploadPath);

    // Before an upload: the open objective rows that are the only open row
    // of their guid become handled, and each one's own page, when no other
    // open row of the student is left on it, gets errorCode 0 and leaves
    // State 2 for 1 or 3. One transaction; false when it was rolled back.
    static bool ignoreObjectivesBeforeUpload();

    // Undoes an absence: sheet mode sets the student's scanned pages back to
    // absence pending and deletes their rows 4, 6 and 9; the other modes
    // reopen the absence row and delete rows 6, 9 and 10. The deletion runs
    // only when the first statement succeeded; false when either failed.
    static bool resetLackMiss(Mode mode, const QString &stusysid);

    // Every page of the student back to the placeholder and all their
    // exception rows deleted, in one transaction.
    static bool deleteStudentScans(const QString &stusysid, RWDataManager &dataManager);
};
