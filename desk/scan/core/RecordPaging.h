#pragma once

#include <optional>

// Page arithmetic of the scan-records table.
namespace RecordPaging {

// The page a scroll value reaches: value / rowsPerPage, one more when
// there is a remainder. No page for a page size below 1.
std::optional<int> pageForScroll(int value, int rowsPerPage);

} // namespace RecordPaging
