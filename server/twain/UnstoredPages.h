#pragma once

#include <QString>
#include <QStringList>

// The pages of a scan folder that went through the scanner but will get no
// row (the unpaired page of an incomplete sheet, the pages a killed run
// stored without their rows) are kept aside in the folder
// "<scan folder>_unstored" beside it, for the operator to scan again, and
// the operator is told of each once. A page is noted as not yet told in that
// folder before it is moved, and the note is cleared only once the operator
// has the message: a process killed in between tells again at the next
// scan start rather than never.
class UnstoredPages
{
public:
    explicit UnstoredPages(const QString &scanFolder);

    // The folder beside `scanFolder` that keeps its unstored pages.
    static QString keptFolder(const QString &scanFolder);
    QString folder() const { return m_folder; }

    // Notes the pages (files of the scan folder) as not yet told, then moves
    // each, with the "<guid>_ori.jpg" beside it, into the kept folder (0700).
    // Returns the names of the pages moved; none when the note could not be
    // written, so nothing is moved that is not noted.
    QStringList keep(const QStringList &pages) const;
    // The pages in the kept folder the operator has not been told of.
    QStringList untold() const;
    // The operator has been told of `names`.
    void told(const QStringList &names) const;

private:
    QString notePath() const;
    bool writeNote(const QStringList &names) const;

    QString m_folder;
};
