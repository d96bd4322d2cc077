/*
 * Writes the record table to an .xlsx file with libxlsxwriter. write() first clears the last error
 * and picks the target path with xlsxPath(). It then builds the whole sheet in memory: a merged
 * title on row 0, headings on row 1 and the data rows from row 2, with every cell in the bordered
 * format. The file appears only when workbook_close() runs, and that call's error becomes
 * errorString().
 */
#include "SheetExportWriter.h"

#include <QFileInfo>

#include <xlsxwriter.h>

namespace {

constexpr double kTitleHeight = 30;
constexpr double kRowHeight = 20;
constexpr double kTitleFontSize = 18;

} // namespace

SheetExportWriter::SheetExportWriter(const QStringList &headings, const QList<QStringList> &rows, bool sheetMode)
    : m_headings(headings)
    , m_rows(rows)
    , m_sheetMode(sheetMode)
{
}

QString SheetExportWriter::xlsxPath(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix();
    // Examples: "a.XLSX" is kept as it is, "a.xls" becomes "a.xlsx" (left() drops only the three
    // suffix letters and keeps the dot), "a.csv" becomes "a.csv.xlsx", and "a" becomes "a.xlsx".
    if (suffix.compare(QLatin1String("xlsx"), Qt::CaseInsensitive) == 0)
        return path;
    if (suffix.compare(QLatin1String("xls"), Qt::CaseInsensitive) == 0)
        return path.left(path.size() - suffix.size()) + QStringLiteral("xlsx");
    return path + QStringLiteral(".xlsx");
}

bool SheetExportWriter::write(const QString &path)
{
    m_error.clear();
    // libxlsxwriter takes a char path, so the UTF-8 bytes are kept in a named local that outlives
    // the workbook_new() call.
    const QByteArray file = xlsxPath(path).toUtf8();
    lxw_workbook *workbook = workbook_new(file.constData());
    if (!workbook) {
        m_error = QStringLiteral("无法创建工作簿");
        return false;
    }
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, nullptr);

    lxw_format *title = workbook_add_format(workbook);
    format_set_font_size(title, kTitleFontSize);
    format_set_text_wrap(title);
    format_set_align(title, LXW_ALIGN_CENTER);
    format_set_align(title, LXW_ALIGN_VERTICAL_CENTER);
    lxw_format *grid = workbook_add_format(workbook);
    format_set_border(grid, LXW_BORDER_THIN);
    format_set_border_color(grid, LXW_COLOR_BLACK);

    // The title spans the headings; the data rows span the mode's columns.
    const int headingColumns = m_headings.size();
    const int dataColumns = m_sheetMode ? 9 : 8;
    // Both rows are filled out to the wider of the two counts. For example, 7 headings in sheet
    // mode give 9 columns; value() returns an empty text past the end, so the two extra heading
    // cells come out blank but still bordered.
    const int columns = qMax(headingColumns, dataColumns);
    // Empty texts go out as blank cells with the grid format, so the border still frames them.
    const auto cell = [&](lxw_row_t row, lxw_col_t column, const QString &text) {
        if (text.isEmpty())
            worksheet_write_blank(sheet, row, column, grid);
        else
            worksheet_write_string(sheet, row, column, text.toUtf8().constData(), grid);
    };

    // The merge covers only the heading columns, and at least column 0 when there are no headings.
    worksheet_merge_range(sheet, 0, 0, 0, lxw_col_t(qMax(headingColumns, 1) - 1), "学生信息", title);
    worksheet_set_row(sheet, 0, kTitleHeight, nullptr);
    for (int column = 0; column < columns; ++column)
        cell(1, lxw_col_t(column), m_headings.value(column));
    for (int row = 0; row < m_rows.size(); ++row) {
        for (int column = 0; column < columns; ++column)
            cell(lxw_row_t(row + 2), lxw_col_t(column), m_rows.at(row).value(column));
    }
    // Sets the row height for the heading row (1) and for each data row (2 to n+1); the title row
    // keeps its own height.
    for (int row = 1; row <= m_rows.size() + 1; ++row)
        worksheet_set_row(sheet, lxw_row_t(row), kRowHeight, nullptr);

    // Nothing is on disk before this call: workbook_close() writes the file and releases the
    // workbook, whether it succeeds or fails.
    const lxw_error result = workbook_close(workbook);
    if (result == LXW_NO_ERROR)
        return true;
    m_error = QString::fromUtf8(lxw_strerror(result));
    return false;
}
