#pragma once

#include <QList>
#include <QString>

// The rows of the sheets a first check looked at, in the current exam
// context. Accept and check again both return them to the state of sheets
// not yet scanned, so the next recognition or scan brings them back.
class FirstCheckRows
{
public:
    struct Sheet
    {
        QString stusysid;
        int page = 0;
        QString guid; // the exception row the sheet came from; may be empty
    };

    // In one transaction, of the rows the first-check scan wrote: each
    // sheet's ScanInfo row back to a placeholder, every open ScanInfoError
    // row of its student on its page deleted, and the rows its guid names.
    // Rows of other scans stay. False with the reason when a statement
    // failed; nothing is changed then.
    static bool reset(const QList<Sheet> &sheets, QString *error);
};
