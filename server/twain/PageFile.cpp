#include "PageFile.h"

#include "PackedDib.h"
#include "PrivateFiles.h"
#include "UnstoredPages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QRegularExpression>

#include <cstdio>
#include <png.h>
#include <zlib.h>

namespace {
const QLatin1String kSuffix(".part");
// When this process started: what it wrote itself may still be on its way
// into a row.
const QDateTime kProcessStart = QDateTime::currentDateTimeUtc();

// Our own names: a page "<guid>.png" or "<guid>.bmp", its temporary name, and
// the recognition's outputs "<guid>_rec.jpg" and, beside a BMP page,
// "<guid>_ori.jpg" (the page as JPEG).
const QRegularExpression kOwnName(QStringLiteral(
    "^([0-9a-fA-F]{8}(-[0-9a-fA-F]{4}){3}-[0-9a-fA-F]{12})(\\.(png|bmp)(\\.part)?|_rec\\.jpg|_ori\\.jpg)$"));
// Qt maps a PNG quality q to the zlib level (100 - q) * 9 / 91: 80 gives 1.
const int kFastestLevelQuality = 80;

// An 8-bit image whose pixel values are its greys, as a grey scan is.
bool isGreyRamp(const QImage &image)
{
    if (image.format() == QImage::Format_Grayscale8)
        return true;
    if (image.format() != QImage::Format_Indexed8)
        return false;
    const QVector<QRgb> table = image.colorTable();
    for (int i = 0; i < table.size(); ++i)
        if (table.at(i) != qRgb(i, i, i))
            return false;
    return !table.isEmpty();
}

void writeToFile(png_structp png, png_bytep data, png_size_t length)
{
    auto *file = static_cast<QFile *>(png_get_io_ptr(png));
    if (file->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        png_error(png, "page file not written");
}

void flushFile(png_structp) {}

// An 8-bit grey page by its rows, top row first, each `width` bytes of grey;
// a resolution of 0 is not written.
struct GreyRows
{
    int width = 0;
    QVector<const uchar *> rows;
    int dotsPerMeterX = 0;
    int dotsPerMeterY = 0;
};

// libpng tries every row filter on every row unless told otherwise, which
// costs more than compressing; on a scanned grey page run-length deflate
// of the unfiltered rows is several times faster than the filters at zlib
// level 1, for a file about as large. False when libpng failed.
bool encodeGrey(png_structp png, png_infop info, const GreyRows &page, QFile *file)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, file, writeToFile, flushFile);
    png_set_IHDR(png, info, png_uint_32(page.width), png_uint_32(page.rows.size()), 8, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The scan's resolution, as Qt's writer keeps it.
    if (page.dotsPerMeterX > 0 && page.dotsPerMeterY > 0)
        png_set_pHYs(png, info, png_uint_32(page.dotsPerMeterX), png_uint_32(page.dotsPerMeterY),
                     PNG_RESOLUTION_METER);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, Z_BEST_SPEED);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (const uchar *row : page.rows)
        png_write_row(png, row);
    png_write_end(png, info);
    return true;
}

bool writeGreyPng(const GreyRows &page, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    const bool encoded = info && encodeGrey(png, info, page, &file);
    png_destroy_write_struct(&png, &info);
    return encoded && file.flush();
}

GreyRows greyRows(const QImage &image)
{
    GreyRows page{image.width(), {}, image.dotsPerMeterX(), image.dotsPerMeterY()};
    page.rows.reserve(image.height());
    for (int y = 0; y < image.height(); ++y)
        page.rows << image.constScanLine(y);
    return page;
}

bool writeAnyPng(const QImage &image, const QString &path)
{
    QImageWriter writer(path, QByteArrayLiteral("PNG"));
    writer.setQuality(kFastestLevelQuality);
    return writer.write(image);
}

} // namespace

QString PageFile::temporaryPath(const QString &finalPath)
{
    return finalPath + kSuffix;
}

bool PageFile::commit(const QString &finalPath)
{
    const QString temporary = temporaryPath(finalPath);
    // A student's page: private before it takes its final name.
    PrivateFiles::restrictFile(temporary);
    // rename(2) replaces atomically, where QFile::rename would refuse an existing target.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(finalPath).constData()) == 0)
        return true;
    QFile::remove(temporary);
    return false;
}

bool PageFile::writePng(const QImage &image, const QString &finalPath)
{
    if (image.isNull())
        return false;
    return writeThrough(finalPath, [&image](const QString &temporary) {
        return isGreyRamp(image) ? writeGreyPng(greyRows(image), temporary) : writeAnyPng(image, temporary);
    });
}

bool PageFile::writeDib(const PackedDib &dib, const QString &finalPath)
{
    if (!dib.isGrey())
        return writePng(QImage::fromData(dib.bmpFile(), "BMP"), finalPath);
    return writeThrough(finalPath, [&dib](const QString &temporary) {
        return writeGreyPng({dib.width(), dib.rowsTopDown(), dib.dotsPerMeterX(), dib.dotsPerMeterY()}, temporary);
    });
}

bool PageFile::writeThrough(const QString &finalPath, const std::function<bool(const QString &)> &write)
{
    const QString temporary = temporaryPath(finalPath);
    if (write(temporary))
        return commit(finalPath);
    QFile::remove(temporary);
    return false;
}

PageFile::Leftovers PageFile::clearLeftovers(const QString &folder, const std::optional<QSet<QString>> &namedFiles)
{
    Leftovers found;
    if (folder.isEmpty())
        return found;
    const QDir dir(folder);
    QStringList keep;
    for (const QFileInfo &file : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QString name = file.fileName();
        if (!kOwnName.match(name).hasMatch())
            continue;
        // Pages are written on the thread that starts the scans: no
        // temporary page is being written now.
        if (name.endsWith(kSuffix)) {
            if (QFile::remove(file.absoluteFilePath()))
                ++found.removed;
            continue;
        }
        const bool earlier = file.lastModified().toUTC() < kProcessStart;
        if (!namedFiles || namedFiles->contains(name) || !earlier)
            continue;
        if (name.endsWith(QLatin1String("_rec.jpg"))) {
            if (QFile::remove(file.absoluteFilePath()))
                ++found.removed;
        } else if (!name.endsWith(QLatin1String("_ori.jpg"))) {
            keep << file.absoluteFilePath();
        }
    }
    found.keptPages = UnstoredPages(folder).keep(keep).size();
    return found;
}
