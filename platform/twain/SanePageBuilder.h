#pragma once

#include <QByteArray>
#include <QImage>

#include <sane/sane.h>

// Turns the frames SANE delivers for one page into an image: grey of 1, 8 or
// 16 bits (16 reduced to 8), colour in one frame or in three (red, green and
// blue in any order), lines wider than their pixels, and frames whose height
// was unknown before reading (lines -1).
class SanePageBuilder
{
public:
    // One frame's parameters and its bytes as read; false when the frame
    // cannot be used (a format, depth or size this page cannot take).
    bool addFrame(const SANE_Parameters &parameters, const QByteArray &data);

    // The page once its last frame is in: Format_Mono (1-bit grey, set bits
    // black), Format_Grayscale8 or Format_RGB888.
    QImage image() const { return m_image; }

private:
    bool startImage(QImage::Format format, int width, int height);

    QImage m_image;
};
