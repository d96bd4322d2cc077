#pragma once

#include <QList>
#include <QRect>

#include <array>

// One title area of the answer card: where it lies and on which page; no
// page (-1) until the card says so.
struct SheetTitleArea
{
    QRect rect;
    int pageIndex = -1;
};

// The answer card's title areas, held by the main window.
struct SheetTitleInfo
{
    std::array<SheetTitleArea, 3> areas;
    QList<SheetTitleArea> list;
};
