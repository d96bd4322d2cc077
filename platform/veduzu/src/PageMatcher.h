#ifndef VEDUZU_PAGEMATCHER_H
#define VEDUZU_PAGEMATCHER_H

#include "PagePlane.h"

namespace veduzu {

struct CardPage;

// Tells from printed content which page of a sheet a registered page image
// is, for pages whose page-number code cannot be read.
class PageMatcher
{
public:
    // How clearly the image shows what `page` prints and `other` does not
    // (box and section outlines, the bar code): about 0 when none of it is
    // there, up to 1 for black outlines on white paper.
    static double evidence(const PagePlane &plane, double zoom, const CardPage &page, const CardPage &other);
};

}

#endif
