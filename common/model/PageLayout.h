#pragma once

#include "SheetSection.h"

#include <QList>

// One page of the answer card.
struct PageLayout
{
    int pageIndex = -1;
    QList<SheetSection> sections;
    // -1 when the card does not say which side the page is.
    int isFront = -1;
    // Card-wide settings that place the option boxes of objective blocks.
    int answerSheetType = 1;
    bool isObjectVerticalAlign = false;
};
