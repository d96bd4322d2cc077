#pragma once

#include <QImage>

// A grey page whose pixels tell it apart from the page of every other seed.
QImage greyPage(int seed, int width = 41, int height = 29);

// Both images hold the same pixels, whatever their formats.
bool samePixels(const QImage &a, const QImage &b);
