/*
 * Turns answer-card JSON into the template's page and section rectangles, and writes moved
 * rectangles back into the same card. fromJson() follows data.sheet.conf.pageSheets through
 * readPage() and readSection(). Question frames, score bars and option boxes are stored relative
 * to their section, so they are made absolute by adding the section's top-left corner. The stored
 * section position is also kept as origPosition. savedCard() parses the card text again and walks
 * its pages and sections by index, side by side with `pages`. It shifts each section's blocks by
 * position minus origPosition, and reports any index that has no counterpart in `unmatched`.
 */
#include "TemplateInfo.h"

#include "OptionGrid.h"
#include "SheetConfUtils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRectF>

#include <algorithm>

namespace {

// A missing key or a non-object value gives an empty object, so chained lookups never fail and
// their numbers read as 0.
QJsonObject objectAt(const QJsonObject &object, const char *key)
{
    return object.value(QLatin1String(key)).toObject();
}

// "top", "left", "width" and "height" of a position object; an absent
// number reads as 0.
PositionInfo fourNumbers(const QJsonObject &position, int pageIndex)
{
    PositionInfo rect;
    rect.top = position.value(QLatin1String("top")).toDouble();
    rect.left = position.value(QLatin1String("left")).toDouble();
    rect.width = position.value(QLatin1String("width")).toDouble();
    rect.height = position.value(QLatin1String("height")).toDouble();
    rect.pageIndex = pageIndex;
    return rect;
}

PositionInfo fromRect(const QRectF &r, int pageIndex)
{
    PositionInfo rect;
    rect.top = r.top();
    rect.left = r.left();
    rect.width = r.width();
    rect.height = r.height();
    rect.pageIndex = pageIndex;
    return rect;
}

// Turns a relative rectangle into an absolute one and keeps its size; a frame at top 10 in a
// section at top 100 ends at top 110.
PositionInfo movedBy(const PositionInfo &r, double dTop, double dLeft, int pageIndex)
{
    PositionInfo rect = r;
    rect.top += dTop;
    rect.left += dLeft;
    rect.pageIndex = pageIndex;
    return rect;
}

QJsonObject positionObject(double top, double left, double width, double height)
{
    return QJsonObject{{QStringLiteral("top"), top},
                       {QStringLiteral("left"), left},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("height"), height}};
}

QJsonObject positionObject(const PositionInfo &r)
{
    return positionObject(r.top, r.left, r.width, r.height);
}

// data.sheet.conf.pageSheets, each step only when it has the right type,
// and the card's "isObjectVerticalAlign".
bool pageSheets(const QJsonObject &root, QJsonArray &pages, bool &verticalAlign)
{
    const QJsonValue data = root.value(QLatin1String("data"));
    const QJsonValue sheet = data.toObject().value(QLatin1String("sheet"));
    const QJsonValue conf = sheet.toObject().value(QLatin1String("conf"));
    const QJsonValue list = conf.toObject().value(QLatin1String("pageSheets"));
    // toObject() on a non-object gives an empty object, so the chain above can run before the
    // types are checked here. An absent "isObjectVerticalAlign" reads as false.
    if (!data.isObject() || !sheet.isObject() || !conf.isObject() || !list.isArray())
        return false;
    pages = list.toArray();
    verticalAlign = conf.toObject().value(QLatin1String("isObjectVerticalAlign")).toBool();
    return true;
}

// Where a block's option boxes lie, laid out as the card prints them.
PositionInfo markArea(const QJsonObject &block, bool verticalAlign)
{
    const int questions = block.value(QLatin1String("numList")).toArray().size();
    const int rows = block.value(QLatin1String("rows")).toInt();
    OptionGrid grid;
    grid.firstOption = readRect(objectAt(block, "firstOption"), 1);
    grid.questions = questions;
    grid.options = block.value(QLatin1String("chooseCount")).toInt();
    grid.rowOffset = block.value(QLatin1String("rowOffset")).toDouble();
    grid.colOffset = block.value(QLatin1String("colOffset")).toDouble();
    // "rows" is used only when it lies between 1 and the question count; otherwise there is one
    // line per question, and at least one. For example, with 5 questions, rows 2 gives 2 lines,
    // while rows 0 or rows 7 give 5.
    grid.lines = rows > 0 && rows <= questions ? rows : std::max(questions, 1);
    grid.verticalAlign = verticalAlign;
    grid.downwards = block.value(QLatin1String("orientation")).toInt() == 1;
    // A block without "firstOption", or with a grid the OptionGrid rejects, gets a default
    // rectangle, which has 0 width.
    if (!block.contains(QLatin1String("firstOption")) || !grid.isValid())
        return PositionInfo();
    // Page -1 and no section offset: the area stays in the block's stored coordinates, like
    // branchRects.
    return fromRect(QRectF(grid.firstOption.topLeft(), grid.size()), -1);
}

SectionInfo readSection(const QJsonObject &entry, int pageIndex, bool verticalAlign)
{
    SectionInfo section;
    section.type = entry.value(QLatin1String("type")).toString();
    const QJsonObject contents = objectAt(entry, "contents");
    const QJsonObject stored = objectAt(contents, "position");
    const QJsonArray branch = contents.value(QLatin1String("branch")).toArray();
    // The unshifted stored position with page -1; savedCard() later subtracts it from `position`
    // to find how far the section was moved.
    section.origPosition = fourNumbers(stored, -1);
    // Every branch entry adds one rect and one mark area, so the two lists line up with the
    // blocks; a non-object entry reads as zeros.
    for (const QJsonValue &block : branch) {
        section.branchRects.append(fourNumbers(objectAt(block.toObject(), "position"), -1));
        section.markAreas.append(markArea(block.toObject(), verticalAlign));
    }
    section.position = fourNumbers(stored, pageIndex);

    // Frames and score bars are relative to the section, option boxes to
    // the option area, which is relative to the section.
    const double top = section.position.top;
    const double left = section.position.left;
    // Example: a section at top 100, left 50 with a chooseArea at top 20, left 5 puts a box stored
    // at top 3, left 4 at top 123, left 59.
    for (const QJsonValue &value : branch) {
        const QJsonObject block = value.toObject();
        for (const QJsonValue &topic : block.value(QLatin1String("smallTopicList")).toArray())
            section.topicFrames.append(
                movedBy(fourNumbers(objectAt(topic.toObject(), "framePosition"), -1), top, left, pageIndex));
        if (block.contains(QLatin1String("scoreBar")))
            section.scoreBars.append(
                movedBy(fourNumbers(objectAt(objectAt(block, "scoreBar"), "position"), -1), top, left, pageIndex));
        // Without a "chooseArea" the offset is a null QRectF, so the boxes are shifted by the
        // section's corner alone.
        const QRectF area = block.contains(QLatin1String("chooseArea")) ? readRect(objectAt(block, "chooseArea"), 1)
                                                                         : QRectF();
        for (const QJsonValue &box : block.value(QLatin1String("choosePosition")).toArray())
            section.chooseBoxes.append(
                movedBy(fromRect(readRect(box.toObject(), 1), -1), top + area.top(), left + area.left(), pageIndex));
        section.numTexts.append(TemplateInfo::questionNumberText(block.value(QLatin1String("numList")).toArray()));
    }
    return section;
}

PageInfo readPage(const QJsonValue &value, bool verticalAlign)
{
    const QJsonObject entry = value.toObject();
    PageInfo page;
    // The page index comes from the JSON, not from the array position; when absent it reads as 0.
    page.pageIndex = entry.value(QLatin1String("pageIndex")).toInt();
    const int index = page.pageIndex;
    for (const QJsonValue &title : entry.value(QLatin1String("titles")).toArray())
        page.titles.append(fromRect(readRect(objectAt(title.toObject(), "position"), 1), index));
    // A page without barCode, ticketNum or testmark keeps the default rectangle with page -1.
    if (entry.contains(QLatin1String("barCode")))
        page.barCode = fourNumbers(objectAt(objectAt(entry, "barCode"), "position"), index);
    if (entry.contains(QLatin1String("ticketNum")))
        page.ticketNum = fourNumbers(objectAt(objectAt(entry, "ticketNum"), "position"), index);
    for (const QJsonValue &number : entry.value(QLatin1String("pageNum")).toArray())
        page.pageNums.append(fromRect(readRect(objectAt(number.toObject(), "position"), 1), index));
    if (entry.contains(QLatin1String("testmark")))
        page.testmark = fourNumbers(objectAt(objectAt(entry, "testmark"), "position"), index);
    for (const QJsonValue &section : entry.value(QLatin1String("sections")).toArray())
        page.sections.append(readSection(section.toObject(), index, verticalAlign));
    return page;
}

// The section's blocks shifted as its top-left corner moved, and its
// position replaced.
QJsonObject savedSection(QJsonObject section, const SectionInfo &moved)
{
    // The offset of the moved top-left corner is rounded to float precision before it is added to
    // each block.
    const double dTop = static_cast<float>(moved.position.top - moved.origPosition.top);
    const double dLeft = static_cast<float>(moved.position.left - moved.origPosition.left);
    QJsonObject contents = objectAt(section, "contents");
    QJsonArray branch;
    for (const QJsonValue &value : contents.value(QLatin1String("branch")).toArray()) {
        // Non-object branch entries are copied as they are, so the array keeps its length and
        // order.
        if (!value.isObject()) {
            branch.append(value);
            continue;
        }
        QJsonObject block = value.toObject();
        const PositionInfo old = fourNumbers(objectAt(block, "position"), -1);
        // Only each block's own position is shifted, keeping its width and height. The frames,
        // score bars and option boxes inside it stay as stored, because readSection() reads them
        // relative to the section.
        block.insert(QStringLiteral("position"), positionObject(old.top + dTop, old.left + dLeft, old.width, old.height));
        branch.append(block);
    }
    contents.insert(QStringLiteral("branch"), branch);
    // Writes the section's new absolute position; the page index is not stored in the card.
    contents.insert(QStringLiteral("position"), positionObject(moved.position));
    section.insert(QStringLiteral("contents"), contents);
    return section;
}

QJsonObject savedPage(QJsonObject page, const PageInfo &moved, int pageNumber, QStringList &unmatched)
{
    // Only the three blocks that exist as objects are updated, so a card without a barcode does
    // not gain one.
    const std::pair<const char *, const PositionInfo *> blocks[] = {
        {"testmark", &moved.testmark}, {"barCode", &moved.barCode}, {"ticketNum", &moved.ticketNum}};
    for (const auto &block : blocks) {
        const QString key = QLatin1String(block.first);
        if (!page.value(key).isObject())
            continue;
        QJsonObject object = page.value(key).toObject();
        object.insert(QStringLiteral("position"), positionObject(*block.second));
        page.insert(key, object);
    }
    if (!page.contains(QLatin1String("sections")))
        return page;
    QJsonArray sections = page.value(QLatin1String("sections")).toArray();
    // Sections are matched by index. A card section with no template counterpart is listed in
    // `unmatched` and left unchanged; extra template sections are ignored.
    for (int j = 0; j < sections.size(); ++j) {
        if (j >= moved.sections.size()) {
            unmatched << QStringLiteral("page %1 section %2").arg(pageNumber).arg(j);
            continue;
        }
        if (sections.at(j).isObject())
            sections[j] = savedSection(sections.at(j).toObject(), moved.sections.at(j));
    }
    page.insert(QStringLiteral("sections"), sections);
    return page;
}

} // namespace

TemplateInfo TemplateInfo::fromJson(const QByteArray &card)
{
    TemplateInfo result;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(card, &error);
    QJsonArray pages;
    bool verticalAlign = false;
    // Any failure (a parse error, a non-object root or a missing pageSheets array) returns a
    // template with no pages.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !pageSheets(doc.object(), pages, verticalAlign))
        return result;
    for (const QJsonValue &page : pages)
        result.pages.append(readPage(page, verticalAlign));
    return result;
}

// Trace for 1, 2, 3, 5, 6, 9. At 2 the text becomes "1-"; 3 continues the run. At 5 the run closes
// as "1-3" and ", 5" is appended; 6 gives "1-3, 5-". At 9 that run closes as "1-3, 5-6" and ", 9"
// is appended. Duplicates and descending numbers are always separated by commas.
QString TemplateInfo::questionNumberText(const QJsonArray &numList)
{
    if (numList.isEmpty())
        return QStringLiteral("0");
    int start = numList.at(0).toInt();
    QString text = QString::number(start);
    int run = 1;
    for (int i = 1; i < numList.size(); ++i) {
        const int n = numList.at(i).toInt();
        if (n == start + run) {
            if (!text.endsWith(QLatin1Char('-')))
                text += QLatin1Char('-');
        } else {
            if (run > 1)
                text += QString::number(numList.at(i - 1).toInt());
            text += QStringLiteral(", ") + QString::number(n);
            start = n;
            // run restarts at 0 so that the increment below makes it 1. A break on the last
            // element then sees run 0 at the end check and does not repeat the number.
            run = 0;
        }
        // Closes a run that is still open at the last element, e.g. 1, 2 gives "1-2".
        if (i == numList.size() - 1 && run > 0)
            text += QString::number(n);
        ++run;
    }
    return text;
}

TemplateInfo::SavedCard TemplateInfo::savedCard(const QByteArray &card) const
{
    SavedCard saved;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(card, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        saved.error = QStringLiteral("the answer card is not a JSON object");
        return saved;
    }
    QJsonObject root = doc.object();
    QJsonArray filePages;
    bool verticalAlign = false;
    if (!pageSheets(root, filePages, verticalAlign)) {
        saved.error = QStringLiteral("the answer card has no data.sheet.conf.pageSheets array");
        return saved;
    }
    // Pages are matched by array position, not by pageIndex. Card pages beyond the template are
    // reported and kept; extra template pages are ignored.
    for (int i = 0; i < filePages.size(); ++i) {
        if (i >= pages.size()) {
            saved.unmatched << QStringLiteral("page %1").arg(i);
            continue;
        }
        if (filePages.at(i).isObject())
            filePages[i] = savedPage(filePages.at(i).toObject(), pages.at(i), i, saved.unmatched);
    }
    // QJsonObject holds its values by value, so each level is copied, changed and inserted back
    // into its parent up to the root; editing a copy alone would leave `root` unchanged.
    QJsonObject data = objectAt(root, "data");
    QJsonObject sheet = objectAt(data, "sheet");
    QJsonObject conf = objectAt(sheet, "conf");
    conf.insert(QStringLiteral("pageSheets"), filePages);
    sheet.insert(QStringLiteral("conf"), conf);
    data.insert(QStringLiteral("sheet"), sheet);
    root.insert(QStringLiteral("data"), data);
    saved.text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    saved.ok = true;
    return saved;
}
