/*
 * Recognises one sheet, given as one or two page images, against a parsed card layout. execute
 * runs the steps in order: decode the pages, reject blank paper, register each page by its corner
 * anchors into an affine map, resample every page to one zoomed, template-aligned plane, read the
 * page-number cells, and assign the pages to card positions. Next it measures every option box,
 * lets OptionJudge learn from the blank ones, and reads objective answers, choice boxes, fill
 * judgements and score bars into the shared result record. Finally it reads the student id from
 * bar codes and saves "_rec.jpg" images whose paths go into the result; an early failure saves the
 * raw pages instead, at zoom 1.
 */
#include "SheetRecognizer.h"

#include "AffineMap.h"
#include "AnchorLocator.h"
#include "BarcodeReader.h"
#include "CardLayout.h"
#include "OmrSettings.h"
#include "OptionJudge.h"
#include "PageDecoder.h"
#include "PageMatcher.h"
#include "PagePlane.h"
#include "PageWarper.h"

#include <QFileInfo>
#include <QMap>
#include <QPolygonF>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <thread>

namespace veduzu {

namespace {

// A page with less ink than this share of its pixels is blank paper.
constexpr double kBlankInkShare = 0.0005;
// Larger pages are not scans of an answer sheet; decoding them would only
// exhaust memory.
constexpr qint64 kMaxPixels = 120000000;
// Red hand marks are measured inside their middle 60 %, clear of the
// printed outline and of small registration errors.
constexpr double kInnerMargin = 0.2;
// The page order taken from content must beat the other order by this much
// outline contrast.
constexpr double kOrderMargin = 0.1;

// Scales the template rectangle to output pixels, then moves each side inward by margin times its
// width or height; a negative margin grows it. QRect's right and bottom edges are inclusive, hence
// the minus one. Example: rect (10,10,20,20), zoom 2, margin 0.2 gives (20,20,40,40), shrunk by 8
// to 28..52, so QRect (28,28)-(51,51), 24 pixels square.
QRect innerRect(const QRectF &templateRect, double zoom, double margin)
{
    const QRectF r(templateRect.left() * zoom, templateRect.top() * zoom, templateRect.width() * zoom,
                   templateRect.height() * zoom);
    const QRectF inner = r.adjusted(r.width() * margin, r.height() * margin, -r.width() * margin,
                                    -r.height() * margin);
    return QRect(QPoint(int(std::lround(inner.left())), int(std::lround(inner.top()))),
                 QPoint(int(std::lround(inner.right())) - 1, int(std::lround(inner.bottom())) - 1));
}

// The paper level around the other boxes of a question (their median), 0
// when it has none: what the paper around `option` would be without a
// smear of its own.
double paperBeside(const QVector<BoxMeter::Reading> &boxes, int option)
{
    std::vector<double> papers;
    for (int c = 0; c < boxes.size(); ++c) {
        if (c != option)
            papers.push_back(boxes[c].paper);
    }
    if (papers.empty())
        return 0;
    // nth_element places the upper middle value at k. For others at 200, 210, 220 and 230, k is 2
    // and the result is 220.
    const size_t k = papers.size() / 2;
    std::nth_element(papers.begin(), papers.begin() + long(k), papers.end());
    return papers[k];
}

// Written under a temporary name and renamed, so a thread reading the file
// while another recognises the same page again never sees half an image.
// The images show a student's sheet: readable by their owner only, as the
// pages beside them, whatever the umask or the mode of a file replaced.
bool saveJpeg(const QImage &image, const QString &path, int quality)
{
    // QSaveFile writes to a temporary file, and only commit replaces the target. If any earlier
    // step fails, commit is never reached and the target keeps its old content. The permissions
    // are set before any pixel is written.
    QSaveFile file(path);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        && image.save(&file, "JPG", quality) && file.commit();
}

// A frame whose centre lies this close (pixels) to where the card puts its
// anchor on the page stands where the console put it for the operator: the
// operator did not point at anything with it.
constexpr double kUnmovedFrame = 2.0;
// A registration the page can be read with keeps the card's shape: its scale
// within a quarter of the paper's on this image, its two axes as long as
// each other within this share and square to each other within this cosine,
// and the page not mirrored.
constexpr double kScaleTolerance = 0.25;
constexpr double kAxisLengthTolerance = 0.1;
constexpr double kAxisSquareTolerance = 0.1;

// The positive determinant excludes mirroring and collapse. The cosine is the angle between the
// two axis vectors. Example: paperScale 4 and map scale 4.8 give a ratio of 1.2, within 0.25; axes
// of 4.0 and 4.5 differ by 11 %, over 0.1, so the map is refused.
bool keepsCardShape(const AffineMap &map, double paperScale)
{
    const double xAxis = std::hypot(map.a(), map.d());
    const double yAxis = std::hypot(map.b(), map.e());
    if (map.a() * map.e() - map.b() * map.d() <= 0 || xAxis <= 0 || yAxis <= 0)
        return false;
    const double cosine = (map.a() * map.b() + map.d() * map.e()) / (xAxis * yAxis);
    return std::abs(map.scale() / paperScale - 1) <= kScaleTolerance
        && std::abs(xAxis / yAxis - 1) <= kAxisLengthTolerance && std::abs(cosine) <= kAxisSquareTolerance;
}

// The frame is floored, ceiled and cast to int for the search window. A NaN, an infinity or a huge
// value there would make that conversion undefined, so such a frame is refused first.
bool frameIsSane(const RwOmrAnchorFrame &f)
{
    const double limit = 1e6;
    for (double v : {f.x, f.y, f.width, f.height}) {
        if (!std::isfinite(v) || std::abs(v) > limit)
            return false;
    }
    return true;
}

float coverage(double share)
{
    // Maps a share from 0..1 onto 0..255, rounded; for example 0.4 becomes 102.
    return float(std::lround(share * 255));
}

void outline(QImage &image, const QRect &r)
{
    // The frame lies two pixels outside r and is clipped to the image, so where r runs off the
    // page its line is drawn along the image border.
    const QRect c = r.adjusted(-2, -2, 2, 2).intersected(image.rect());
    if (c.isEmpty())
        return;
    const bool grey = image.format() == QImage::Format_Grayscale8;
    // Non-grey images are written as 32-bit pixels, so the image must be either grey or in a
    // 32-bit format.
    auto put = [&](int x, int y) {
        if (grey)
            image.scanLine(y)[x] = 0;
        else
            reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgb(0, 0, 255);
    };
    for (int x = c.left(); x <= c.right(); ++x) {
        put(x, c.top());
        put(x, c.bottom());
    }
    for (int y = c.top(); y <= c.bottom(); ++y) {
        put(c.left(), y);
        put(c.right(), y);
    }
}

}

int SheetRecognizer::fail(int code)
{
    // The operator places the re-recognition frames on these copies, so they
    // keep the raw page's pixel coordinates.
    QVector<QPair<QString, QImage>> raws;
    // Pages that failed to decode are left out. A failed save does not change the returned code.
    for (const Page &page : m_pages) {
        if (!page.raw.isNull())
            raws.append({page.path, rawOf(page)});
    }
    m_result.zoom = 1;
    writeOutputs(raws);
    return code;
}

bool SheetRecognizer::readsColour() const
{
    // Red reading and depths above 8 bits both need the colour decode kept.
    return m_param.isReadRed || m_param.bitDepth > 8;
}

void SheetRecognizer::loadPage(Page &page) const
{
    PageDecoder::Page decoded;
    // On a failed decode, raw stays null, and load treats that as an unreadable page.
    if (!PageDecoder::decode(page.path, readsColour(), kMaxPixels, decoded))
        return;
    page.raw = decoded.grey;
    if (readsColour())
        page.rawColour = decoded.colour;
    // Beside a .bmp input a JPEG copy named "_ori.jpg" is saved. The left(size - 4) strips ".bmp".
    // Its save result is ignored.
    if (QFileInfo(page.path).suffix().compare("bmp", Qt::CaseInsensitive) == 0) {
        const QString ori = page.path.left(page.path.size() - 4) + "_ori.jpg";
        saveJpeg(decoded.colour.isNull() ? decoded.grey.image() : decoded.colour, ori,
                 std::clamp(m_param.compressImageRatio, 1, 100));
    }
}

bool SheetRecognizer::load()
{
    // The vector is sized before any thread starts and is never reallocated, so each thread writes
    // only its own element through the raw pointer.
    m_pages.resize(m_request.paths.size());
    Page *pages = m_pages.data();
    for (int i = 0; i < m_pages.size(); ++i)
        pages[i].path = m_request.paths[i];
    // Both pages of a sheet decode at once.
    if (m_pages.size() == 2) {
        try {
            // loadPage is const and writes only to the page it is given, so the two calls share no
            // state but the settings they read.
            std::thread second([this, pages] { loadPage(pages[1]); });
            loadPage(pages[0]);
            second.join();
        } catch (const std::system_error &) {
            for (int i = 0; i < 2; ++i) {
                if (pages[i].raw.isNull())
                    loadPage(pages[i]);
            }
        }
    } else {
        for (int i = 0; i < m_pages.size(); ++i)
            loadPage(pages[i]);
    }
    // A single undecoded page fails the whole request.
    for (const Page &page : m_pages) {
        if (page.raw.isNull())
            return false;
    }
    return true;
}

bool SheetRecognizer::registerPage(Page &page, const PagePlane &raw, int index)
{
    const CardPage &ref = m_layout.pages.first();
    // sx and sy are raw pixels per template unit, and s is their geometric mean. Example: card
    // 1000x1400 and raw 2000x2800 give s = 2.
    const double sx = raw.width() / ref.size.width(), sy = raw.height() / ref.size.height();
    const double s = std::sqrt(sx * sy);
    // Anchors are ink against the paper of their own corner, which uneven
    // lighting may have darkened.
    auto locator = [&](const QRect &window) {
        PagePlane::Histogram histogram;
        const long count = raw.histogram(window, histogram, 4);
        // An empty window counts as white paper. The max with 1 keeps the paper level positive.
        const int paper = count ? std::max(1, PagePlane::median(histogram, count)) : 255;
        const int level = m_param.thresholds[RwOmrThresholdLocatePoint];
        // The threshold follows the corner's paper level but never exceeds the configured one.
        // Example: level 120 with paper at 200 gives 94.
        return AnchorLocator(std::min(level, int(std::lround(level * paper / 255.0))), m_param.anchorFill,
                             m_param.anchorSizeTolerance);
    };
    QVector<QPointF> from, to;
    for (int k = 0; k < 4; ++k) {
        const QRectF anchor = ref.anchors[k];
        const QPointF expected(anchor.center().x() * sx, anchor.center().y() * sy);
        QPointF centre;
        if (m_request.frames) {
            const RwOmrAnchorFrame &f = m_request.frames[4 * index + k];
            if (!frameIsSane(f))
                return false;
            const QPointF frameCentre(f.x + f.width / 2, f.y + f.height / 2);
            const QRect window(int(std::floor(f.x)), int(std::floor(f.y)), int(std::ceil(f.width)),
                               int(std::ceil(f.height)));
            if (!locator(window).find(raw, window, anchor.width() * s, frameCentre, centre)) {
                // A frame the operator placed where an anchor was cut off
                // stands for it; one left where the card expects the anchor
                // would only repeat the guess that failed.
                if (std::hypot(frameCentre.x() - expected.x(), frameCentre.y() - expected.y()) <= kUnmovedFrame)
                    return false;
                centre = frameCentre;
            }
        } else {
            // With no frames, the search window is a square 24 % of the card's larger side,
            // centred where the card expects the anchor. Example: 1400 units at s = 2 gives half =
            // 336, a 672-pixel window. An anchor that is not found is skipped.
            const double half = 0.12 * std::max(ref.size.width(), ref.size.height()) * s;
            const QRect window(int(expected.x() - half), int(expected.y() - half), int(2 * half),
                               int(2 * half));
            if (!locator(window).find(raw, window, anchor.width() * s, expected, centre))
                continue;
        }
        from.append(anchor.center());
        to.append(centre);
    }
    // An affine fit needs at least three point pairs, so at most one anchor may be missing.
    if (from.size() < 3)
        return false;

    AffineMap map;
    if (!AffineMap::fit(from, to, map))
        return false;
    // Allowed misfit is at least 3 pixels, or 0.6 % of the page width in pixels: a width of 2000
    // pixels gives 12.
    const double tolerance = std::max(3.0, 0.006 * ref.size.width() * s);
    if (from.size() == 4 && map.residual(from, to) > tolerance) {
        // The operator's four corners must agree as they are. Of anchors
        // found on a scan, one blob may not have been the anchor: keep the
        // three that agree.
        bool repaired = false;
        // The first dropped anchor whose remaining three fit and keep the card's shape wins.
        for (int drop = 0; drop < 4 && !repaired && !m_request.frames; ++drop) {
            QVector<QPointF> f3 = from, t3 = to;
            f3.remove(drop);
            t3.remove(drop);
            AffineMap candidate;
            if (AffineMap::fit(f3, t3, candidate) && candidate.residual(f3, t3) <= tolerance
                && keepsCardShape(candidate, s)) {
                map = candidate;
                repaired = true;
            }
        }
        if (!repaired)
            return false;
    }
    // A page read through a map of another shape would yield marks from
    // wherever the boxes landed.
    if (!keepsCardShape(map, s))
        return false;
    page.map = map;
    return true;
}

void SheetRecognizer::readPageNumber(Page &page)
{
    // Several card pages may share one page-number box, so each distinct box is tried once.
    QVector<QRectF> boxes;
    for (const CardPage &p : m_layout.pages) {
        if (!p.pageNumber.isNull() && !boxes.contains(p.pageNumber))
            boxes.append(p.pageNumber);
    }
    const int level = m_param.thresholds[RwOmrThresholdBlackRectangle];
    const BoxMeter meter(page.plane, m_zoom);
    for (const QRectF &box : boxes) {
        int value = 0;
        bool readable = true;
        const QVector<QRectF> cells = CardLayout::pageNumberCells(box);
        // Cell k is bit k of a 1-based page position. Any uncertain cell makes the whole box
        // unreadable.
        for (int k = 0; k < cells.size(); ++k) {
            const double share = meter.cell(cells[k], box, level).share;
            const Mark mark = classify(share, m_param.codeCellRatio, m_param.cleanShare);
            if (mark == Mark::Uncertain)
                readable = false;
            else if (mark == Mark::Marked)
                value |= 1 << k;
        }
        // The decoded page must also use this very box, so a number read where a different page
        // keeps its box is refused. Example: cells 0 and 1 marked give 3, which is position 2 only
        // if pages[2] uses this box.
        if (readable && value >= 1 && value <= m_layout.pages.size()
            && m_layout.pages[value - 1].pageNumber == box) {
            page.position = value - 1;
            page.codeRead = true;
            return;
        }
    }
}

int SheetRecognizer::orderByContent(const QVector<int> &unread, const QVector<int> &positions) const
{
    // positions must hold two entries. Without a second unread image, the margin rests on the
    // first one alone.
    const CardPage &first = m_layout.pages[positions[0]], &second = m_layout.pages[positions[1]];
    auto fit = [&](int image, const CardPage &page, const CardPage &other) {
        const Page &p = m_pages[unread[image]];
        return PageMatcher::evidence(p.plane, m_zoom, page, other);
    };
    // The margin is the evidence for feed order minus the evidence for the swapped order. Example:
    // image 0 fits first 0.6 and second 0.45, so the margin is 0.15, at least 0.1, and feed order
    // is kept (1). Within ±0.1 the result is 0, undecided.
    double margin = fit(0, first, second) - fit(0, second, first);
    if (unread.size() > 1)
        margin += fit(1, second, first) - fit(1, first, second);
    if (margin >= kOrderMargin)
        return 1;
    return margin <= -kOrderMargin ? -1 : 0;
}

int SheetRecognizer::assignPages()
{
    int sheet = -1;
    for (const Page &page : m_pages) {
        if (!page.codeRead)
            continue;
        // Two positions make a sheet, so position 3 belongs to sheet 1. Every page number read
        // must name the same sheet.
        const int s = page.position / 2;
        if (sheet >= 0 && s != sheet)
            return RwOmrBadArguments;
        sheet = s;
    }
    // Without a number read, the sheet is the operator's appointed one, and failing that it is
    // sheet 0 on a single-sheet card.
    if (sheet < 0 && m_request.appointedSheet >= 0)
        sheet = m_request.appointedSheet;
    if (sheet < 0 && m_layout.sheetCount() == 1)
        sheet = 0;
    if (sheet < 0)
        return RwOmrPageNumberUnread;
    const QVector<int> positions = m_layout.pagesOfSheet(sheet);
    // Having no more images than positions means the unread pages never outnumber the free
    // positions indexed below.
    if (positions.isEmpty() || m_pages.size() > positions.size())
        return RwOmrBadArguments;
    QVector<int> used;
    QVector<int> unread;
    for (int i = 0; i < m_pages.size(); ++i) {
        const Page &page = m_pages[i];
        if (!page.codeRead) {
            unread.append(i);
        } else if (used.contains(page.position)) {
            return RwOmrBadArguments;
        } else {
            used.append(page.position);
        }
    }
    QVector<int> free;
    for (int pos : positions) {
        if (!used.contains(pos))
            free.append(pos);
    }
    // With no page number read, feed order would read a back page fed
    // first against the front template. The content decides instead; in
    // re-recognition the operator's order holds.
    const bool operatorOrder = m_request.frames || m_request.appointedSheet >= 0;
    if (!operatorOrder && !unread.isEmpty() && free.size() == 2) {
        const int order = orderByContent(unread, free);
        if (order == 0)
            return RwOmrPageOrderUnknown;
        if (order < 0)
            std::swap(free[0], free[1]);
    }
    // Unread pages take the free positions in feed order, unless the content swapped them above.
    for (int k = 0; k < unread.size(); ++k)
        m_pages[unread[k]].position = free[k];
    m_sheet = sheet;
    return RwOmrOk;
}

void SheetRecognizer::measureOptions(Page &page) const
{
    const BoxMeter meter(page.plane, m_zoom);
    const int level = m_param.thresholds[RwOmrThresholdNoAnswerMark];
    // One reading vector per question, in card order, so page.options[n][c] lines up with
    // questions[n].options[c]. position must already be assigned.
    for (const ObjectiveQuestion &q : m_layout.pages[page.position].questions) {
        QVector<BoxMeter::Reading> readings;
        for (const QRectF &box : q.options)
            readings.append(meter.box(box, level));
        page.options.append(readings);
    }
}

QString SheetRecognizer::sizeKey(const QRectF &box)
{
    // Rounded size, for example 12.4 by 8.6 gives "12x9".
    return QString("%1x%2").arg(std::lround(box.width())).arg(std::lround(box.height()));
}

QString SheetRecognizer::optionKey(const ObjectiveQuestion &question, int option)
{
    // Boxes sharing this key are grouped when blank readings are collected, and the same key is
    // used when judging.
    return OptionJudge::contentKey(option, sizeKey(question.options[option]), question.labels.value(option),
                                   question.isJudgement());
}

QMap<QString, QVector<BoxMeter::Reading>> SheetRecognizer::blankReadings(double light) const
{
    QMap<QString, QVector<BoxMeter::Reading>> blanks;
    // Readings are pooled from every page of the sheet before any box is judged.
    for (const Page &page : m_pages) {
        const QVector<ObjectiveQuestion> &questions = m_layout.pages[page.position].questions;
        for (int n = 0; n < questions.size(); ++n) {
            for (int c = 0; c < questions[n].options.size(); ++c) {
                // A box whose median pixel is paper is blank or lightly
                // touched: it shows what is printed there, unless an erased
                // mark's residue covers its print.
                const BoxMeter::Reading &r = page.options[n][c];
                if (r.darkness >= light || OptionJudge::smeared(r, paperBeside(page.options[n], c)))
                    continue;
                blanks[optionKey(questions[n], c)].append(r);
            }
        }
    }
    return blanks;
}

void SheetRecognizer::readObjective(Page &page, const OptionJudge &judge, Reading &reading)
{
    const CardPage &card = m_layout.pages[page.position];
    int next = 0;
    // Slots already filled by earlier pages have a non-zero type. Pages read in position order
    // therefore fill consecutive slots, and reading stops once RwOmrMaxQuestions is reached.
    while (next < RwOmrMaxQuestions && m_result.questions[next].type != 0)
        ++next;
    for (int n = 0; n < card.questions.size(); ++n) {
        const ObjectiveQuestion &q = card.questions[n];
        if (next >= RwOmrMaxQuestions)
            return;
        RwOmrQuestion &out = m_result.questions[next++];
        out.ix = q.ix;
        out.num = q.num;
        out.type = q.type;
        int val = 0;
        bool uncertain = false;
        for (int c = 0; c < q.options.size(); ++c) {
            double score = 0;
            const Mark mark = judge.judge(page.options[n][c], optionKey(q, c), paperBeside(page.options[n], c), score);
            if (mark == Mark::Clean)
                continue;
            if (mark == Mark::Marked) {
                // Option c is bit c, kept below bit 31 so the int stays positive. Example: options
                // 0 and 2 marked give val 5.
                if (c < 31)
                    val |= 1 << c;
                if (m_param.isDisRecMark)
                    outline(drawable(page), innerRect(q.options[c], m_zoom, 0));
            } else {
                uncertain = true;
            }
            // Marked and uncertain options are both listed with their score, up to RwOmrMaxChosen.
            if (out.chosenCount < RwOmrMaxChosen) {
                out.chosen[out.chosenCount].idx = c;
                out.chosen[out.chosenCount].score = coverage(score);
                ++out.chosenCount;
            }
        }
        // One uncertain option voids the whole answer to 0 and flags the sheet as ambiguous.
        out.val = uncertain ? 0 : val;
        reading.ambiguous = reading.ambiguous || uncertain;
    }
}

void SheetRecognizer::readChoices(Page &page, QMap<int, int> &groupIndex)
{
    const CardPage &card = m_layout.pages[page.position];
    const int level = m_param.thresholds[RwOmrThresholdNoAnswerMark];
    const BoxMeter meter(page.plane, m_zoom);
    for (const ChoiceBox &box : card.choices) {
        // groupIndex lives across pages, so a group that spans both pages collects into one entry.
        if (!groupIndex.contains(box.group)) {
            groupIndex.insert(box.group, int(m_result.chooseGroups.size()));
            RwOmrChooseGroup group;
            group.group = box.group;
            group.mode = box.mode;
            m_result.chooseGroups.push_back(group);
        }
        const double share = meter.box(box.rect, level).share;
        RwOmrChooseItem item;
        item.ix = box.ix;
        item.num = box.num;
        item.score = int(coverage(share));
        // Choice boxes have no uncertain band: they are chosen at markRatio or above.
        item.chosen = share >= m_param.markRatio;
        if (item.chosen && m_param.isDisRecMark)
            outline(drawable(page), innerRect(box.rect, m_zoom, 0));
        m_result.chooseGroups[size_t(groupIndex.value(box.group))].items.push_back(item);
    }
}

Mark SheetRecognizer::handMark(const Page &page, const QRectF &rect, double &share) const
{
    // For red reading, only ink inside the middle 60 % of the box counts. Otherwise the box meter
    // uses the select-branch threshold. Both are classified against outScore.
    share = m_param.isReadRed
                ? page.plane.inkShare(innerRect(rect, m_zoom, kInnerMargin), 0, true)
                : BoxMeter(page.plane, m_zoom).box(rect, m_param.thresholds[RwOmrThresholdSelectBranch]).share;
    return classify(share, m_param.outScore, m_param.cleanShare);
}

void SheetRecognizer::readFills(Page &page)
{
    const CardPage &card = m_layout.pages[page.position];
    for (const FillItem &item : card.fills) {
        double share = 0;
        RwOmrFillBlank fill;
        fill.key = item.key;
        fill.ix = item.ix;
        fill.num = item.num;
        // An uncertain mark counts as not right.
        fill.isRight = handMark(page, item.judgeRect, share) == Mark::Marked;
        m_result.fillBlanks.push_back(fill);
    }
}

void SheetRecognizer::readScoreBars(Page &page)
{
    const CardPage &card = m_layout.pages[page.position];
    for (const ScoreBar &bar : card.scoreBars) {
        RwOmrAnswerItem item;
        item.ixs.assign(bar.ixs.begin(), bar.ixs.end());
        for (int k = 0; k < bar.ixs.size(); ++k)
            item.nums.push_back(k < bar.nums.size() ? bar.nums[k] : 0);
        item.blockIndex = bar.blockIndex;
        const QVector<QRectF> cells = bar.cells();
        int perClass[3] = {0, 0, 0};
        bool uncertain = false;
        double score = 0;
        for (int k = 0; k < cells.size(); ++k) {
            double share = 0;
            const Mark mark = handMark(page, cells[k], share);
            if (mark == Mark::Uncertain)
                uncertain = true;
            if (mark != Mark::Marked)
                continue;
            const double value = bar.cellValues[k];
            item.cells.push_back(k);
            score += value;
            // Marked cell values fall into three classes: tens (10 or more), whole units below 10,
            // and fractions. Each class may hold at most one mark. Example: 10 and 5 give a valid
            // 15, while 5 and 3 put two marks in the units class.
            ++perClass[value >= 10 ? 0 : (value == std::floor(value) ? 1 : 2)];
        }
        item.score = float(score);
        // An unmarked bar or an uncertain cell is also an exception; the score still adds up the
        // cells that are marked.
        item.isException = item.cells.empty() || uncertain || perClass[0] > 1 || perClass[1] > 1
                           || perClass[2] > 1;
        m_result.answerItems.push_back(item);
    }
}

bool SheetRecognizer::writeOutputs(const QVector<QPair<QString, QImage>> &images)
{
    QStringList written;
    for (int i = 0; i < images.size(); ++i) {
        const QString &source = images[i].first;
        const int dot = source.lastIndexOf('.');
        const int slash = source.lastIndexOf('/');
        // The extension is cut only when the dot follows the last slash, so "dir.v/scan" keeps its
        // full name.
        const QString base = dot > slash ? source.left(dot) : source;
        const QString target = base + "_rec.jpg";
        QImage image = images[i].second;
        if (m_param.bitDepth <= 8 && image.format() != QImage::Format_Grayscale8)
            image = image.convertToFormat(QImage::Format_Grayscale8);
        // The first failed save stops the loop. Files already saved stay on disk, and imagePaths
        // is left as it was.
        if (!saveJpeg(image, target, std::clamp(m_param.compressImageRatio, 1, 100)))
            return false;
        written.append(target);
    }
    const QByteArray text = written.join(",").toLocal8Bit();
    // The comma-joined list must fit with its NUL.
    if (text.size() >= RwOmrImagePathsSize)
        return false;
    std::memcpy(m_result.imagePaths, text.constData(), size_t(text.size()));
    m_result.imagePaths[text.size()] = '\0';
    return true;
}

int SheetRecognizer::execute()
{
    if (!m_layout.isUsable())
        return RwOmrCardUnusable;
    // A negative appointedSheet means none.
    if (m_request.paths.isEmpty() || m_request.paths.size() > 2
        || (m_request.appointedSheet >= m_layout.sheetCount()))
        return RwOmrBadArguments;
    if (!load())
        return fail(RwOmrImageUnreadable);

    const int locateLevel = m_param.thresholds[RwOmrThresholdLocatePoint];
    for (int i = 0; i < m_pages.size(); ++i) {
        const PagePlane &raw = m_pages[i].raw;
        if (raw.pageInkShare(locateLevel) < kBlankInkShare)
            return fail(RwOmrBlankPage);
        if (!registerPage(m_pages[i], raw, i))
            return fail(RwOmrAnchorsMissing);
    }

    // One zoom for every page, taken from the first page's map and rounded to three decimals
    // (2.34567 becomes 2.346), so both output images share one size.
    m_zoom = std::round(m_pages.first().map.scale() * 1000) / 1000;
    const QSizeF pageSize = m_layout.pages.first().size;
    const double outWidth = pageSize.width() * m_zoom, outHeight = pageSize.height() * m_zoom;
    if (outWidth < 1 || outHeight < 1 || outWidth * outHeight > kMaxPixels)
        return fail(RwOmrAnchorsMissing);
    const QSize outSize(int(std::lround(outWidth)), int(std::lround(outHeight)));
    for (Page &page : m_pages) {
        if (readsColour()) {
            page.out = PageWarper::warp(rawOf(page), page.map, m_zoom, outSize);
            page.plane = PagePlane::fromImage(page.out, m_param.isReadRed ? OmrSettings::redMargin(m_param) : 0);
        } else {
            // A null plane here means memory ran out.
            page.plane = PageWarper::warp(page.raw, page.map, m_zoom, outSize);
        }
        if (page.plane.isNull())
            return fail(RwOmrImageUnreadable);
        readPageNumber(page);
    }

    Reading reading;
    const int assigned = assignPages();
    // An unread page number does not stop the run: marks are skipped, but the id is still read and
    // the images are still written.
    if (assigned == RwOmrBadArguments || assigned == RwOmrPageOrderUnknown)
        return fail(assigned);
    if (assigned == RwOmrOk) {
        // Sorting by position lets readObjective append each page's questions in card order.
        std::stable_sort(m_pages.begin(), m_pages.end(),
                         [](const Page &a, const Page &b) { return a.position < b.position; });
        for (Page &page : m_pages)
            measureOptions(page);
        OptionJudge judge(m_param, m_zoom);
        // Learning comes before any page is judged, so every page is judged with the same blank
        // readings.
        judge.learn(blankReadings(judge.lightDarkness()));
        QMap<int, int> groupIndex;
        for (Page &page : m_pages) {
            const CardPage &card = m_layout.pages[page.position];
            if (!card.absentMark.isNull()) {
                const double share = BoxMeter(page.plane, m_zoom)
                                         .box(card.absentMark, m_param.thresholds[RwOmrThresholdTestLackMark])
                                         .share;
                reading.absent = reading.absent || share >= m_param.markRatio;
            }
            readObjective(page, judge, reading);
            readChoices(page, groupIndex);
            readFills(page);
            readScoreBars(page);
        }
    }
    bool anyCodeRead = false;
    for (const Page &page : m_pages)
        anyCodeRead = anyCodeRead || page.codeRead;
    // pageIndex is 1-based. A sheet taken only because the card has one sheet leaves it 0, and the
    // run then returns RwOmrPageNumberUnread.
    if (m_sheet >= 0 && (anyCodeRead || m_request.appointedSheet >= 0))
        m_result.pageIndex = m_sheet + 1;

    reading.studentId = readStudentId();
    const QByteArray id = reading.studentId.toLocal8Bit();
    // An id that is too long is dropped, so studentId stays zeroed from clear() and the run
    // reports the id as unread.
    if (id.size() < RwOmrStudentIdSize)
        std::memcpy(m_result.studentId, id.constData(), size_t(id.size()));

    m_result.zoom = m_zoom;
    QVector<QPair<QString, QImage>> outs;
    for (const Page &page : m_pages)
        outs.append({page.path, outputOf(page)});
    if (!writeOutputs(outs))
        return RwOmrOutputFailed;

    // Absence outranks a missing id, which outranks a missing page number, which outranks
    // ambiguity.
    if (reading.absent)
        return RwOmrAbsent;
    if (m_result.studentId[0] == '\0')
        return RwOmrStudentIdUnread;
    if (m_result.pageIndex == 0)
        return RwOmrPageNumberUnread;
    return reading.ambiguous ? RwOmrAmbiguousMarks : RwOmrOk;
}

QString SheetRecognizer::readStudentId() const
{
    QStringList formats;
    int length = 0;
    for (const CardPage &p : m_layout.pages) {
        formats += p.barCodeFormats;
        // Formats come from every page; the length comes from the first page that gives a non-zero
        // one.
        length = length ? length : p.numberLength;
    }
    const BarcodeReader reader(formats, length);
    QString id;
    // The raw scan first, quick and then harder: resampling blurs thin
    // bars. The page whose template names a bar-code box holds it; a card
    // without one is searched page by page on the output images.
    for (const Page &page : m_pages) {
        const QRectF box = page.position >= 0 ? m_layout.pages[page.position].barCode : QRectF();
        if (box.isNull())
            continue;
        // The box, widened by 5 % on each side, is mapped through the page's registration to its
        // bounding rectangle on the raw scan.
        const QRectF wide = box.adjusted(-box.width() * 0.05, -box.height() * 0.05, box.width() * 0.05,
                                         box.height() * 0.05);
        const QPolygonF corners({page.map.map(wide.topLeft()), page.map.map(wide.topRight()),
                                 page.map.map(wide.bottomRight()), page.map.map(wide.bottomLeft())});
        const QRect area = corners.boundingRect().toAlignedRect().intersected(
            QRect(0, 0, page.raw.width(), page.raw.height()));
        if (area.isEmpty())
            continue;
        switch (reader.read(page.raw, area, true, id)) {
        case BarcodeReader::Outcome::Read:
            return id;
        // A disputed read ends the search with no id at all.
        case BarcodeReader::Outcome::Disputed:
            return QString();
        case BarcodeReader::Outcome::None:
            break;
        }
    }
    // Pass 0 reads pages whose template names a box, with that box grown by 5 %. Pass 1 reads the
    // remaining pages over the whole plane. With enhancement on, a miss is retried over the whole
    // plane.
    for (int pass = 0; pass < 2; ++pass) {
        for (const Page &page : m_pages) {
            const QRectF box = page.position >= 0 ? m_layout.pages[page.position].barCode : QRectF();
            if ((pass == 0) == box.isNull())
                continue;
            const QRect area = box.isNull() ? QRect() : innerRect(box, m_zoom, -0.05);
            BarcodeReader::Outcome outcome = reader.read(page.plane, area, false, id);
            if (outcome == BarcodeReader::Outcome::None && m_param.isBarCodeEnhance)
                outcome = reader.read(page.plane, QRect(), true, id);
            if (outcome == BarcodeReader::Outcome::Read)
                return id;
            if (outcome == BarcodeReader::Outcome::Disputed)
                return QString();
        }
    }
    return QString();
}

QImage SheetRecognizer::outputOf(const Page &page)
{
    return page.out.isNull() ? page.plane.image() : page.out;
}

QImage SheetRecognizer::rawOf(const Page &page)
{
    return page.rawColour.isNull() ? page.raw.image() : page.rawColour;
}

QImage &SheetRecognizer::drawable(Page &page)
{
    // A deep copy, so outlines drawn by readObjective never reach the plane that choices, fills
    // and score bars are measured on afterwards.
    if (page.out.isNull())
        page.out = page.plane.image().copy();
    return page.out;
}

SheetRecognizer::SheetRecognizer(const CardLayout &layout, const Request &request, RwOmrResult &result)
    : m_layout(layout), m_request(request), m_result(result), m_param(OmrSettings::current())
{
}

// Three bands: marked at markLevel or above, clean below markLevel times cleanShare, uncertain in
// between. Example: 0.3 and 0.5 make 0.15 to 0.3 uncertain.
Mark SheetRecognizer::classify(double share, double markLevel, double cleanShare)
{
    if (share >= markLevel)
        return Mark::Marked;
    if (share < markLevel * cleanShare)
        return Mark::Clean;
    return Mark::Uncertain;
}

int SheetRecognizer::run(const QByteArray &card, const Request &request, RwOmrResult &result)
{
    // The card is parsed anew on every call.
    const CardLayout layout = CardLayout::parse(card);
    SheetRecognizer recognizer(layout, request, result);
    return recognizer.execute();
}

QStringList SheetRecognizer::splitPaths(const char *text)
{
    QStringList out;
    if (!text)
        return out;
    // Empty parts are dropped, so "a.jpg,,b.jpg" gives two paths. Null text gives an empty list,
    // which execute rejects.
    for (const QString &part : QString::fromLocal8Bit(text).split(',')) {
        if (!part.isEmpty())
            out.append(part);
    }
    return out;
}

}
