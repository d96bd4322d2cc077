/*
 * Turns the JSON of an answer-card template into page, section, block and small-question records,
 * top down: readPageLayout reads each "sections" entry with readSheetSection, which reads each
 * "branch" entry with readTopicBlock. Every key is optional, and a missing or mistyped one leaves
 * the record's default. The scale applies to section rects, block positions, first options and row
 * and column offsets. Choose positions, small-question frames and score bars are read at factor 1.
 */
#include "SheetConfReaders.h"

#include "QuestionTypes.h"
#include "SheetConfUtils.h"

#include <QJsonArray>

namespace {

// Section types treated as objective; readSheetSection folds all four into "Object".
bool isObjectiveType(const QString &type)
{
    return type == QLatin1String("Object") || type == QLatin1String("SingleChoice")
        || type == QLatin1String("Judge") || type == QLatin1String("MultiChoice");
}

// Takes the middle field of a dotted ixs value that has at least three fields: "3.2.1" gives "2"
// and "1..4" gives an empty string, while "3.2" or "" give "0".
QString ixsPart(const QString &ixs)
{
    const QStringList parts = ixs.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    return parts.size() >= 3 ? parts.at(1) : QStringLiteral("0");
}

} // namespace

PageLayout readPageLayout(const QJsonObject &obj, int answerSheetType, double scale, bool isObjectVerticalAlign)
{
    PageLayout page;
    page.answerSheetType = answerSheetType;
    page.isObjectVerticalAlign = isObjectVerticalAlign;
    const QJsonValue isFront = obj.value(QLatin1String("isFront"));
    // isFront is set only from a JSON boolean, stored as 1 or 0; a number or string leaves the
    // default.
    if (isFront.isBool())
        page.isFront = isFront.toBool() ? 1 : 0;
    if (obj.contains(QLatin1String("pageIndex")))
        page.pageIndex = obj.value(QLatin1String("pageIndex")).toInt();
    const QJsonValue sections = obj.value(QLatin1String("sections"));
    if (sections.isArray()) {
        // A non-object entry reads as an empty object, which gives a section with no type, rect or
        // blocks.
        for (const QJsonValue &section : sections.toArray())
            page.sections.append(readSheetSection(section.toObject(), answerSheetType, scale));
    }
    return page;
}

SheetSection readSheetSection(const QJsonObject &obj, int answerSheetType, double scale)
{
    SheetSection section;
    const QJsonValue type = obj.value(QLatin1String("type"));
    if (type.isString())
        section.type = type.toString();

    const QJsonValue contentsValue = obj.value(QLatin1String("contents"));
    // Each missing level returns what was read so far: no contents or position gives a section
    // with only a type, and no branch gives one with a rect but no blocks.
    if (!contentsValue.isObject())
        return section;
    const QJsonObject contents = contentsValue.toObject();
    const QJsonValue position = contents.value(QLatin1String("position"));
    if (!position.isObject())
        return section;
    section.rect = readRect(position.toObject(), scale);

    const QJsonValue branch = contents.value(QLatin1String("branch"));
    if (!branch.isArray())
        return section;
    for (const QJsonValue &blockValue : branch.toArray()) {
        TopicBlock block = readTopicBlock(blockValue.toObject(), scale);
        // Folding happens per block, so a section with an empty branch keeps a type such as
        // "Judge". Both rects are already scaled, so a section at (100,50) and a block at (10,20)
        // give a block at (110,70).
        if (isObjectiveType(section.type)) {
            section.type = QStringLiteral("Object");
            // Cards of type 2 give objective blocks relative to their section.
            if (answerSheetType == 2)
                block.position.moveTopLeft(section.rect.topLeft() + block.position.topLeft());
        }
        section.blocks.append(block);
    }
    return section;
}

TopicBlock readTopicBlock(const QJsonObject &obj, double scale)
{
    TopicBlock block;
    const QJsonValue subAreaType = obj.value(QLatin1String("subAreaTopicType"));
    if (subAreaType.isString()) {
        // An unknown name is not found by indexOf, so typeIndex keeps -1.
        const int index = g_questionTypeNames.indexOf(subAreaType.toString());
        if (index >= 0)
            block.typeIndex = index;
    }
    // A numeric "type" wins over the name because it is read second.
    if (obj.contains(QLatin1String("type")))
        block.typeIndex = obj.value(QLatin1String("type")).toInt();
    // blockIndex is kept as text: 3 becomes "3", and a non-number reads as 0, giving "0".
    if (obj.contains(QLatin1String("blockIndex")))
        block.blockIndex = QString::number(obj.value(QLatin1String("blockIndex")).toInt());
    const QJsonValue position = obj.value(QLatin1String("position"));
    if (position.isObject())
        block.position = readRect(position.toObject(), scale);
    const QJsonValue numList = obj.value(QLatin1String("numList"));
    if (numList.isArray())
        readIntArray(numList.toArray(), block.numList);
    const QJsonValue ixList = obj.value(QLatin1String("ixList"));
    if (ixList.isArray())
        readIntArray(ixList.toArray(), block.ixList);

    // The card's key is "chooseTopicModel"; the three keys only count together.
    if (obj.contains(QLatin1String("chooseTopicModel")) && obj.contains(QLatin1String("chooseTopicGroup"))
        && obj.contains(QLatin1String("choosePosition"))) {
        block.chooseTopicMode = obj.value(QLatin1String("chooseTopicModel")).toInt();
        block.chooseTopicGroup = obj.value(QLatin1String("chooseTopicGroup")).toInt();
        block.choosePosition = readRectList(obj.value(QLatin1String("choosePosition")).toArray(), 1.0);
    }

    if (obj.contains(QLatin1String("smallTopicList"))) {
        // One record carries over, so an entry without "ixs" keeps the previous one's.
        SmallTopic topic;
        // Only ixs carries over; every other field is rewritten for each entry, with a missing
        // number reading as 0 and a missing rect as an empty QRectF.
        for (const QJsonValue &value : obj.value(QLatin1String("smallTopicList")).toArray()) {
            const QJsonObject item = value.toObject();
            topic.ix = item.value(QLatin1String("ix")).toInt();
            topic.num = item.value(QLatin1String("num")).toInt();
            if (item.contains(QLatin1String("ixs")))
                topic.ixs = ixsPart(item.value(QLatin1String("ixs")).toString());
            topic.framePosition = readRect(item.value(QLatin1String("framePosition")).toObject(), 1.0);
            topic.numPosition = readRect(item.value(QLatin1String("numPosition")).toObject(), 1.0);
            topic.blankPosition = readRect(item.value(QLatin1String("blankPosition")).toObject(), 1.0);
            block.smallTopicList.append(topic);
        }
    }

    if (obj.contains(QLatin1String("scoreBar"))) {
        // The key alone sets hasScoreBar; the rect stays empty when the bar has no position.
        block.hasScoreBar = true;
        const QJsonObject scoreBar = obj.value(QLatin1String("scoreBar")).toObject();
        if (scoreBar.contains(QLatin1String("position")))
            block.scoreBarRect = readRect(scoreBar.value(QLatin1String("position")).toObject(), 1.0);
    }
    if (obj.contains(QLatin1String("orientation")))
        block.orientation = obj.value(QLatin1String("orientation")).toInt();

    // Blocks with typeIndex up to 2, including -1 for an untyped block, read the option grid;
    // other types keep its defaults.
    if (block.typeIndex <= 2) {
        const QJsonValue chooses = obj.value(QLatin1String("chooses"));
        if (chooses.isArray())
            readStringArray(chooses.toArray(), block.chooses);
        if (obj.contains(QLatin1String("chooseCount")))
            block.chooseCount = obj.value(QLatin1String("chooseCount")).toInt();
        // rows starts as the length of numList, so [1,2,3] gives 3 unless "rows" overrides it, and
        // an empty numList gives 0 rather than the default 10.
        block.rows = block.numList.size();
        if (obj.contains(QLatin1String("rows")))
            block.rows = obj.value(QLatin1String("rows")).toInt();
        if (obj.contains(QLatin1String("rowOffset")))
            block.rowOffset = obj.value(QLatin1String("rowOffset")).toDouble() * scale;
        if (obj.contains(QLatin1String("colOffset")))
            block.colOffset = obj.value(QLatin1String("colOffset")).toDouble() * scale;
        if (obj.contains(QLatin1String("firstOption")))
            block.firstOption = readRect(obj.value(QLatin1String("firstOption")).toObject(), scale);
    }
    return block;
}

// Orders pages by pageIndex; equal indexes compare as equivalent, so only a stable sort keeps
// their input order.
bool pageIndexLessThan(const PageLayout &a, const PageLayout &b)
{
    return a.pageIndex < b.pageIndex;
}
