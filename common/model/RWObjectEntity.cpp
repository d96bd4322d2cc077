/*
 * Builds the table of objective questions from an answer-card JSON document and copies card
 * placement into scored items. loadAnswerCard walks the pages, then the sections of an objective
 * type, then their branch blocks. It stores one ObjectInfo per ix with its page, section, block
 * and branch. fillObjectLayout looks items up by ix, so it needs a successful load first.
 */
#include "RWObjectEntity.h"

#include "SheetConfReaders.h"
#include "SheetConfUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool isObjectiveSection(const QString &type)
{
    return type == QLatin1String("Object") || type == QLatin1String("Judge")
        || type == QLatin1String("SingleChoice") || type == QLatin1String("MultiChoice");
}

} // namespace

bool RWObjectEntity::loadAnswerCard(const QByteArray &cardBytes)
{
    // The table is cleared first, so any failure below leaves it empty.
    items.clear();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(cardBytes, &parseError);
    // A parse error, a non-object root or a missing "data" key returns false without setting an
    // error text. Only a missing "sheet" sets one.
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (!root.contains(QLatin1String("data")))
        return false;
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    if (!data.contains(QLatin1String("sheet"))) {
        m_errorText = QStringLiteral("答题卡结构不完整! 缺少sheet");
        return false;
    }
    const QJsonObject conf = data.value(QLatin1String("sheet")).toObject().value(QLatin1String("conf")).toObject();
    // Without a type the card counts as one whose block rectangles are absolute.
    int answerSheetType = 1;
    if (conf.contains(QLatin1String("answerSheetType")))
        answerSheetType = conf.value(QLatin1String("answerSheetType")).toInt();
    // Types 2 and 4 store block positions relative to their section, as OptionGrid::forBlock also
    // assumes.
    const bool relativeBlocks = answerSheetType == 2 || answerSheetType == 4;

    for (const QJsonValue &pageValue : conf.value(QLatin1String("pageSheets")).toArray()) {
        const QJsonObject page = pageValue.toObject();
        const int pageIndex = page.value(QLatin1String("pageIndex")).toInt();
        const QJsonArray sections = page.value(QLatin1String("sections")).toArray();
        for (int sectionIndex = 0; sectionIndex < sections.size(); ++sectionIndex) {
            const QJsonObject section = sections.at(sectionIndex).toObject();
            const QString sectionType = section.value(QLatin1String("type")).toString();
            if (!isObjectiveSection(sectionType))
                continue;
            const QJsonObject contents = section.value(QLatin1String("contents")).toObject();
            const QRectF sectionRect = readRect(contents.value(QLatin1String("position")).toObject(), 1.0);
            const QJsonArray branch = contents.value(QLatin1String("branch")).toArray();
            for (int branchIndex = 0; branchIndex < branch.size(); ++branchIndex) {
                const QJsonObject blockObj = branch.at(branchIndex).toObject();
                TopicBlock block = readTopicBlock(blockObj);
                // Only blocks of "Object" sections are moved to absolute coordinates. Blocks of
                // the other objective types keep their stored position.
                if (relativeBlocks && sectionType == QLatin1String("Object"))
                    block.position.moveTopLeft(block.position.topLeft() + sectionRect.topLeft());
                const QString topicType = blockObj.value(QLatin1String("subAreaTopicType")).toString();
                const QJsonArray ixs = blockObj.value(QLatin1String("ixList")).toArray();
                const QJsonArray nums = blockObj.value(QLatin1String("numList")).toArray();
                const int options = blockObj.value(QLatin1String("chooseCount")).toInt();
                // Questions come from `ixList`. When `numList` is shorter, the remaining questions
                // get number 0.
                for (int k = 0; k < ixs.size(); ++k) {
                    ObjectInfo item;
                    item.ix = ixs.at(k).toInt();
                    item.num = k < nums.size() ? nums.at(k).toInt() : 0;
                    item.type = topicType;
                    item.optionCnt = options;
                    item.pageIndex = pageIndex;
                    item.sectionIndex = sectionIndex;
                    item.block = block;
                    item.branchIndex = branchIndex;
                    // QMap::insert replaces, so an ix repeated on the card keeps only its last
                    // occurrence.
                    items.insert(item.ix, item);
                }
            }
        }
    }
    return true;
}

bool RWObjectEntity::fillObjectLayout(ObjectInfo &item) const
{
    const auto it = items.constFind(item.ix);
    // An unknown ix returns false and leaves the item untouched.
    if (it == items.constEnd())
        return false;
    // Only placement is copied; the item's answer, type and option count stay as they are.
    item.pageIndex = it->pageIndex;
    item.sectionIndex = it->sectionIndex;
    item.block = it->block;
    item.branchIndex = it->branchIndex;
    return true;
}

QString RWObjectEntity::errorText() const
{
    return m_errorText;
}
