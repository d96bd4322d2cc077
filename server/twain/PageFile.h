#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class PackedDib;
class QImage;

// A scanned page is written under a temporary name beside its final one and
// renamed into place once whole, so a page under its final name is always
// complete, even when the server is killed in the middle of writing it. A
// page is private to the user (0600). What such a kill leaves is cleared
// when the next scan into the folder starts: the temporary pages go, and the
// whole pages no row names, the only trace of sheets that went through the
// scanner, are kept aside for the operator.
class PageFile
{
public:
    // The temporary name of the page that will be `finalPath`.
    static QString temporaryPath(const QString &finalPath);

    // Renames the written temporary file into place; on failure it is removed.
    static bool commit(const QString &finalPath);

    // Writes `image` as the PNG `finalPath` through its temporary name, with
    // its pixels and depth, at the fastest zlib level: the page is written
    // on the thread that takes the scanner's pages, and a higher level costs
    // several times the time for a few percent of size on a scanned page.
    static bool writePng(const QImage &image, const QString &finalPath);

    // Writes a native transfer's packed DIB as the PNG `finalPath`, as
    // writePng writes its image; a grey page straight from the source's
    // block, without a copy.
    static bool writeDib(const PackedDib &dib, const QString &finalPath);

    // What a scan start found in its folder of what a killed run left.
    struct Leftovers
    {
        int removed = 0;   // temporary pages and unnamed recognition outputs, deleted
        int keptPages = 0; // whole pages no row names, kept aside (UnstoredPages)
    };

    // Clears `folder` of what an earlier process left: the temporary pages of
    // our naming are removed, and so are the recognition outputs
    // "<guid>_rec.jpg" that no name of `namedFiles` lists; the pages
    // "<guid>.png" and "<guid>.bmp" it does not list are kept aside, with
    // the "<guid>_ori.jpg" of such a page (UnstoredPages). Files written by
    // this process may still be on their way into a row and stay. Without
    // `namedFiles` (the rows could not be read) only the temporary pages go.
    static Leftovers clearLeftovers(const QString &folder, const std::optional<QSet<QString>> &namedFiles);

private:
    // Runs `write` on the temporary name, then commits; false, and nothing
    // left behind, when either fails.
    static bool writeThrough(const QString &finalPath, const std::function<bool(const QString &)> &write);
};
