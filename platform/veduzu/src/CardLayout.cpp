/*
 * Parses an answer-card JSON document into pages of geometry in template units. parse walks
 * data.sheet.conf.pageSheets, and readPage builds each page's anchors, bar code, marks and
 * sections. Each section's branch blocks go by section type to readers for objective questions,
 * fill-in items, choice boxes and score bars, which append to the page. Pages are then ordered by
 * pageIndex, and each sheet maps to a consecutive pair of them.
 */
#include "CardLayout.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace veduzu {

namespace {

// A block's subAreaTopicType is looked up here and its index becomes the type index, so the first
// three names are the kinds readObjectiveBlock accepts.
const QStringList kTypeNames = {"SingleChoice", "MultiChoice", "Judge", "FillBlank",
                                "AnswerQuestion", "Composition", "EnglishComposition"};
const QStringList kObjectiveSections = {"Object", "SingleChoice", "MultiChoice", "Judge"};

// Same edge-by-edge reading as the console's layout reader, so both place a
// rectangle given with missing keys identically.
QRectF readRect(const QJsonObject &obj)
{
    // Edges are set in the fixed order top, left, width, height on a rectangle at the origin;
    // setTop and setLeft keep the opposite edge at 0, so {top:20, left:10} with no size gives
    // width -10 and height -20.
    QRectF r(0, 0, 0, 0);
    if (obj.contains("top"))
        r.setTop(obj.value("top").toDouble());
    if (obj.contains("left"))
        r.setLeft(obj.value("left").toDouble());
    if (obj.contains("width"))
        r.setWidth(obj.value("width").toDouble());
    if (obj.contains("height"))
        r.setHeight(obj.value("height").toDouble());
    return r;
}

QRectF readPosition(const QJsonValue &holder)
{
    const QJsonValue pos = holder.toObject().value("position");
    // A holder without a position object yields a null rectangle.
    return pos.isObject() ? readRect(pos.toObject()) : QRectF();
}

// Non-integer entries read as 0; a missing or non-array value gives an empty list.
QVector<int> readInts(const QJsonValue &value)
{
    QVector<int> out;
    for (const QJsonValue &v : value.toArray())
        out.append(v.toInt());
    return out;
}

QSizeF paperSize(const QJsonObject &conf)
{
    const double w = conf.value("pageWidth").toDouble();
    const double h = conf.value("pageHeight").toDouble();
    // Explicit sizes are used only when both lie in (0, 1e5); otherwise A3 anywhere in the paper
    // name or type, in any case, chooses the first fixed size.
    if (w > 0 && h > 0 && w < 1e5 && h < 1e5)
        return QSizeF(w, h);
    const QString paper = conf.value("paperName").toString() + " " + conf.value("paperType").toString();
    if (paper.contains("A3", Qt::CaseInsensitive))
        return QSizeF(2480, 1754);
    return QSizeF(1240, 1754);
}

int blockTypeIndex(const QJsonObject &block)
{
    int typeIndex = -1;
    const int named = kTypeNames.indexOf(block.value("subAreaTopicType").toString());
    if (named >= 0)
        typeIndex = named;
    // A numeric type key wins over the name even when the name matched; with neither, the result
    // is -1.
    if (block.contains("type"))
        typeIndex = block.value("type").toInt();
    return typeIndex;
}

void readObjectiveBlock(const QJsonObject &block, QPointF origin, bool verticalAlign,
                        CardPage &page)
{
    const int typeIndex = blockTypeIndex(block);
    // Only indices of 2 or less, unknown included, are read as objective questions.
    if (typeIndex > 2)
        return;
    const QVector<int> ixs = readInts(block.value("ixList"));
    const QVector<int> nums = readInts(block.value("numList"));
    // A missing chooseCount means 8 options; counts outside 1..32 add no questions through the
    // loop condition.
    const int options = block.contains("chooseCount") ? block.value("chooseCount").toInt() : 8;
    int rows = block.contains("rows") ? block.value("rows").toInt() : nums.size();
    const double rowOffset = block.value("rowOffset").toDouble();
    const double colOffset = block.value("colOffset").toDouble();
    const QRectF first = readRect(block.value("firstOption").toObject()).translated(origin);
    const bool vertical = block.value("orientation").toInt() == 1;
    QStringList labels;
    for (const QJsonValue &v : block.value("chooses").toArray())
        labels.append(v.toString());
    const int count = ixs.size();
    // A rows value of 0 or less, or above the ixList count, becomes that count (at least 1), i.e.
    // a single group.
    if (rows <= 0 || rows > count)
        rows = std::max(count, 1);
    // Ceiling of count / rows: 10 questions in 4 rows make 3 groups.
    const int groups = (count + rows - 1) / rows;

    // The result holds 1000 questions; a card listing more gets no further
    // geometry, however long its lists are.
    for (int k = 0; k < count && options > 0 && options <= 32 && page.questions.size() < 1000; ++k) {
        ObjectiveQuestion q;
        q.ix = ixs[k];
        q.num = k < nums.size() ? nums[k] : 0;
        // Stored types are the index plus one, and 8 for an unknown type.
        q.type = typeIndex < 0 ? 8 : typeIndex + 1;
        q.labels = labels;
        const int line = verticalAlign ? k % rows : k / groups;
        const int group = verticalAlign ? k / rows : k % groups;
        for (int c = 0; c < options; ++c) {
            // Each group takes options+1 steps, leaving one empty step between groups: with 4
            // options, option 0 of group 1 is step 5.
            const int step = group * (options + 1) + c;
            // Orientation 1 swaps the axes: steps go down by rowOffset and lines across by
            // colOffset.
            const QPointF offset = vertical ? QPointF(line * colOffset, step * rowOffset)
                                            : QPointF(step * colOffset, line * rowOffset);
            q.options.append(first.translated(offset));
        }
        page.questions.append(q);
    }
}

void readChoiceBlock(const QJsonObject &block, QPointF sectionOrigin, CardPage &page)
{
    // Blocks lacking any of the three choose keys add nothing.
    if (!block.contains("chooseTopicModel") || !block.contains("chooseTopicGroup")
        || !block.contains("choosePosition"))
        return;
    QPointF origin = sectionOrigin;
    if (block.value("chooseArea").isObject())
        origin += readRect(block.value("chooseArea").toObject()).topLeft();
    const QVector<int> ixs = readInts(block.value("ixList"));
    const QVector<int> nums = readInts(block.value("numList"));
    const QJsonArray boxes = block.value("choosePosition").toArray();
    // Boxes beyond the ixList length are dropped; a missing numList entry gives num 0.
    for (int k = 0; k < boxes.size() && k < ixs.size(); ++k) {
        ChoiceBox box;
        box.group = block.value("chooseTopicGroup").toInt();
        box.mode = block.value("chooseTopicModel").toInt();
        box.ix = ixs[k];
        box.num = k < nums.size() ? nums[k] : 0;
        box.rect = readRect(boxes.at(k).toObject()).translated(origin);
        // Boxes with a group of 0 or less are not kept.
        if (box.group > 0)
            page.choices.append(box);
    }
}

void readFillBlock(const QJsonObject &block, QPointF origin, CardPage &page)
{
    const int blockIndex = block.value("blockIndex").toInt();
    for (const QJsonValue &v : block.value("smallTopicList").toArray()) {
        const QJsonObject topic = v.toObject();
        FillItem item;
        item.ix = topic.value("ix").toInt();
        item.num = topic.value("num").toInt();
        const QString ixs = topic.value("ixs").toString();
        // An explicit ixs string is the key; otherwise ix 3, block 1, num 2 gives "3.1.2".
        item.key = (ixs.isEmpty() ? QString("%1.%2.%3").arg(item.ix).arg(blockIndex).arg(item.num)
                                  : ixs).toStdString();
        item.judgeRect = readRect(topic.value("numPosition").toObject()).translated(origin);
        // Items without a nonempty numPosition rectangle are skipped.
        if (!item.judgeRect.isEmpty())
            page.fills.append(item);
    }
}

void readScoreBar(const QJsonObject &block, QPointF origin, CardPage &page)
{
    const QJsonObject bar = block.value("scoreBar").toObject();
    if (!bar.value("position").isObject())
        return;
    ScoreBar sb;
    sb.ixs = readInts(block.value("ixList"));
    sb.nums = readInts(block.value("numList"));
    sb.blockIndex = block.value("blockIndex").toInt();
    sb.rect = readRect(bar.value("position").toObject()).translated(origin);
    for (const QJsonValue &v : bar.value("scores").toArray())
        sb.cellValues.append(v.toDouble());
    // A bar without scores uses the sixteen default cell values.
    if (sb.cellValues.isEmpty())
        sb.cellValues = CardLayout::defaultScoreCells();
    // A bar needs a nonempty rectangle and at least one question index.
    if (!sb.rect.isEmpty() && !sb.ixs.isEmpty())
        page.scoreBars.append(sb);
}

CardPage readPage(const QJsonObject &obj, const QJsonObject &conf, int sheetType)
{
    CardPage page;
    page.pageIndex = obj.contains("pageIndex") ? obj.value("pageIndex").toInt() : -1;
    page.size = paperSize(conf);
    const double w = page.size.width(), h = page.size.height();
    const double a = CardLayout::AnchorSide, m = CardLayout::AnchorMargin;
    // Default anchors are AnchorSide squares at AnchorMargin inside each corner, clockwise from
    // top-left; a page listing exactly four anchors replaces them all.
    page.anchors[0] = QRectF(m, m, a, a);
    page.anchors[1] = QRectF(w - m - a, m, a, a);
    page.anchors[2] = QRectF(w - m - a, h - m - a, a, a);
    page.anchors[3] = QRectF(m, h - m - a, a, a);
    const QJsonArray anchors = obj.value("anchors").toArray();
    if (anchors.size() == 4) {
        for (int k = 0; k < 4; ++k)
            page.anchors[k] = readRect(anchors.at(k).toObject());
    }
    page.barCode = readPosition(obj.value("barCode"));
    const QJsonValue format = obj.value("barCode").toObject().value("format");
    // format may be a single value or an array; only string entries are kept.
    for (const QJsonValue &v : format.isArray() ? format.toArray() : QJsonArray{format}) {
        if (v.isString())
            page.barCodeFormats.append(v.toString());
    }
    // A missing or negative length becomes 0, which BarcodeReader takes as any length.
    page.numberLength = std::max(0, obj.value("ticketNum").toObject().value("length").toInt());
    page.absentMark = readPosition(obj.value("testmark"));
    const QJsonArray pageNum = obj.value("pageNum").toArray();
    // Only the first pageNum entry locates the page number.
    if (!pageNum.isEmpty())
        page.pageNumber = readPosition(pageNum.at(0));

    const bool verticalAlign = conf.value("isObjectVerticalAlign").toBool();
    for (const QJsonValue &sv : obj.value("sections").toArray()) {
        const QJsonObject section = sv.toObject();
        const QString type = section.value("type").toString();
        const QJsonObject contents = section.value("contents").toObject();
        // Sections without a position object are neither recorded nor read.
        if (!contents.value("position").isObject())
            continue;
        const QRectF sectionRect = readRect(contents.value("position").toObject());
        const QPointF origin = sectionRect.topLeft();
        page.sections.append(sectionRect);
        const QJsonArray branch = contents.value("branch").toArray();
        for (const QJsonValue &bv : branch) {
            const QJsonObject block = bv.toObject();
            if (kObjectiveSections.contains(type)) {
                // Only Object sections of sheet types 2 and 4 place objective blocks relative to
                // the section; other objective blocks use page coordinates, while fill, choice and
                // score-bar blocks are always offset by the section origin.
                const bool relative = (sheetType == 2 || sheetType == 4) && type == "Object";
                readObjectiveBlock(block, relative ? origin : QPointF(), verticalAlign, page);
            } else if (type == "FillBlank") {
                readFillBlock(block, origin, page);
            } else {
                // Any other section type is tried both as choice boxes and as a score bar; each
                // reader ignores blocks without its own keys.
                readChoiceBlock(block, origin, page);
                readScoreBar(block, origin, page);
            }
        }
    }
    return page;
}

}

QVector<QRectF> ScoreBar::cells() const
{
    QVector<QRectF> out;
    const int n = cellValues.size();
    // Equal cells left to right, one per value in list order; an empty value list gives no cells.
    for (int k = 0; k < n; ++k)
        out.append(QRectF(rect.left() + rect.width() * k / n, rect.top(), rect.width() / n,
                          rect.height()));
    return out;
}

CardLayout CardLayout::parse(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Malformed JSON or a non-object root throws; a valid object without the nested keys yields a
    // layout with no pages.
    if (error.error != QJsonParseError::NoError)
        throw std::invalid_argument("answer card is not JSON: " + error.errorString().toStdString());
    if (!doc.isObject())
        throw std::invalid_argument("answer card is not a JSON object");

    CardLayout layout;
    const QJsonObject conf = doc.object().value("data").toObject().value("sheet").toObject()
                                 .value("conf").toObject();
    // A missing answerSheetType counts as type 1.
    const int sheetType = conf.contains("answerSheetType") ? conf.value("answerSheetType").toInt() : 1;
    for (const QJsonValue &pv : conf.value("pageSheets").toArray()) {
        if (pv.isObject())
            layout.pages.append(readPage(pv.toObject(), conf, sheetType));
    }
    // The stable sort keeps file order among equal pageIndex values; pages without one sit at -1
    // and sort first.
    std::stable_sort(layout.pages.begin(), layout.pages.end(),
                     [](const CardPage &a, const CardPage &b) { return a.pageIndex < b.pageIndex; });
    return layout;
}

QVector<int> CardLayout::pagesOfSheet(int sheet) const
{
    QVector<int> out;
    // Sheet n holds pages 2n and 2n+1 where they exist: sheet 1 of a three-page layout is page 2
    // alone, and negative sheets give nothing.
    for (int p = 2 * sheet; p < 2 * sheet + 2 && p < pages.size(); ++p) {
        if (p >= 0)
            out.append(p);
    }
    return out;
}

QVector<QRectF> CardLayout::pageNumberCells(const QRectF &box)
{
    QVector<QRectF> out;
    // PageNumberCells equal cells side by side across the box.
    for (int k = 0; k < PageNumberCells; ++k)
        out.append(QRectF(box.left() + box.width() * k / PageNumberCells, box.top(),
                          box.width() / PageNumberCells, box.height()));
    return out;
}

QVector<double> CardLayout::defaultScoreCells()
{
    return {10, 20, 30, 40, 50, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0.5};
}

}
