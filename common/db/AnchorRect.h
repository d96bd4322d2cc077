#pragma once

#include <cstdint>

// One operator-placed anchor frame of a sheet page.
struct AnchorRect
{
    AnchorRect() = default;
    AnchorRect(int32_t x, int32_t y, int32_t width, int32_t height)
        : x(x), y(y), width(width), height(height)
    {
    }

    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
