#include "RecordPaging.h"

std::optional<int> RecordPaging::pageForScroll(int value, int rowsPerPage)
{
    if (rowsPerPage < 1)
        return std::nullopt;
    return value / rowsPerPage + (value % rowsPerPage != 0 ? 1 : 0);
}
