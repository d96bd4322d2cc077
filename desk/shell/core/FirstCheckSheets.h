#pragma once

#include "GlobalData.h"
#include "ScanItemInfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The sheets of a first-check scan, collected per student until the first
// check can open: each stored sheet's row read into a ScanItemInfo, the
// student's sheets checked as a whole, and the rows of a student cut short
// put back to not scanned.
class FirstCheckSheets
{
public:
    // What the server says of a stored sheet (message 12). A key absent or
    // of another JSON type keeps the value below: an unknown scan type counts
    // as a normal scan, so no check opens on a guess, and an unknown row
    // type names no row.
    struct StoredSheet
    {
        QString examId;
        QString schoolId;
        QString subjectId;
        QString sysid;
        QString guid;
        int scanType = 1;
        int errorType = -1;
        int pageSheet = 0;

        // False when the text is not a JSON object.
        static bool fromJson(const QByteArray &json, StoredSheet &sheet);
    };

    enum class Read {
        Ok,
        Failed,      // the statement failed or found no row; `error` says why
        Unacceptable // one sheet per student: unreadable (errorCode 1) or no image
    };
    // Reads the sheet's row (ScanInfo for row type 0, ScanInfoError by guid
    // for 1) into `record`. With several sheets per student a sheet of
    // errorCode 1 or 7 is read without images, which the check refuses.
    static Read readRecord(const StoredSheet &sheet, int sheetCount, ScanItemInfo &record, QString &error);

    enum class Verdict {
        Wait,  // more sheets of the student to come
        Open,  // sheets() are the student's, in the order received
        Refuse // a sheet twice, a sheet without page number or without images
    };
    Verdict add(const ScanItemInfo &record, int sheetCount);

    QList<ScanItemInfo> sheets() const { return m_sheets; }
    bool isEmpty() const { return m_sheets.isEmpty(); }
    void clear() { m_sheets.clear(); }

    // Some, but not all, of a student's sheets arrived.
    bool isPartial(int sheetCount) const;
    // Puts the collected sheets' ScanInfo rows back to not scanned, deletes
    // their exception rows and the student's open objective and optional-
    // question rows, all in one transaction. False, nothing changed and
    // `error` set, when a statement fails.
    bool discardRows(const GlobalData::ExamContext &context, QString &error) const;

private:
    QList<ScanItemInfo> m_sheets;
};
