#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The scan records as an .xlsx workbook: the title "学生信息" merged over
// the columns, the headings in row 2, one text row per record from row 3,
// thin black borders from the headings down.
class SheetExportWriter
{
public:
    SheetExportWriter() = default;
    // Each row holds one text per heading (missing ones stay blank).
    SheetExportWriter(const QStringList &headings, const QList<QStringList> &rows, bool sheetMode);

    int rowCount() const { return m_rows.size(); }

    // Writes the workbook to xlsxPath(path); false with errorString() when
    // the file could not be written.
    bool write(const QString &path);
    QString errorString() const { return m_error; }

    // The path with ".xlsx": added to another suffix or none, replacing ".xls".
    static QString xlsxPath(const QString &path);

private:
    QStringList m_headings;
    QList<QStringList> m_rows;
    bool m_sheetMode = false;
    QString m_error;
};
