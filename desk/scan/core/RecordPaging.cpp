/*
 * Integer paging for the records table: rowsPerPage sets the page size, pageCount and
 * pageForScroll round up, and window picks rows around a page.
 */
#include "RecordPaging.h"

#include <algorithm>

std::optional<int> RecordPaging::pageForScroll(int value, int rowsPerPage)
{
    if (rowsPerPage < 1)
        return std::nullopt;
    return pageCount(value, rowsPerPage);
}

int RecordPaging::rowsPerPage(int tableHeight, int rowHeight)
{
    if (rowHeight < 1)
        return 1;
    return std::max(1, tableHeight / rowHeight - 1);
}

int RecordPaging::pageCount(int records, int rowsPerPage)
{
    return records / rowsPerPage + (records % rowsPerPage != 0 ? 1 : 0);
}

RecordPaging::Window RecordPaging::window(int page, int rowsPerPage, int records)
{
    Window rows;
    // For page 3, 20 rows and 150 records, the window is rows 40 up to 100.
    rows.first = (page <= 1 ? page : page - 1) * rowsPerPage;
    rows.end = std::min((page + 2) * rowsPerPage, records);
    return rows;
}
