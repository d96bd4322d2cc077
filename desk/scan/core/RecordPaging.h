#pragma once

#include <optional>

// Page arithmetic of the scan-records table.
namespace RecordPaging {

// The page a scroll value reaches: value / rowsPerPage, one more when
// there is a remainder. No page for a page size below 1.
std::optional<int> pageForScroll(int value, int rowsPerPage);

// Rows of a page: the table's height over its row height, less one, and
// never below 1.
int rowsPerPage(int tableHeight, int rowHeight);

// Pages for `records` rows: records / rowsPerPage, one more for a remainder.
int pageCount(int records, int rowsPerPage);

// The rows filled around a page: from one page before it (from the page
// itself for pages 0 and 1) to the end of the page after it.
struct Window
{
    int first = 0;
    int end = 0; // exclusive
};
Window window(int page, int rowsPerPage, int records);

} // namespace RecordPaging
