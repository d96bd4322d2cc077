#include "BarcodeReader.h"

#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace veduzu {

namespace {

QString decode(const QImage &image, bool harder)
{
    const QImage grey = image.format() == QImage::Format_Grayscale8
                            ? image
                            : image.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::LinearCodes);
    hints.setTryHarder(harder);
    hints.setTryRotate(harder);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                grey.bytesPerLine());
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return QString();
    return QString::fromStdString(result.text());
}

}

QString BarcodeReader::read(const QImage &page, const QRect &area, bool enhance)
{
    const QRect region = area.intersected(page.rect());
    QString text = decode(region.isEmpty() ? page : page.copy(region), false);
    if (text.isEmpty() && enhance)
        text = decode(page, true);
    return text;
}

}
