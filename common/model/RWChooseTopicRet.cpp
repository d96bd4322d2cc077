/*
 * Holds one optional-question group's result for one student. setGroup copies the group's layout
 * in, and the `val` mask records which questions were marked. isChooseCountError and
 * getChosenTopics read that mask against `numList`. toJson and fromJson carry the result through
 * the AnswerInfo text, and genImage crops the group's regions out of the scanned pages.
 */
#include "RWChooseTopicRet.h"

#include "Loggers.h"
#include "SheetConfUtils.h"

#include <QStringList>

namespace {

// Bits 0 to n of a mask for a group of n questions; a 32-bit mask has no more.
int lastBitFor(const QVector<int> &numList)
{
    // Capping at 31 keeps the shifts below inside a 32-bit mask.
    return qMin(numList.size(), 31);
}

} // namespace

RWChooseTopicRet::RWChooseTopicRet(const OptQuestionGroup &group)
{
    setGroup(group);
}

void RWChooseTopicRet::setGroup(const OptQuestionGroup &group)
{
    numList = group.numList;
    ixList = group.ixList;
    topicType = group.topicType;
    // `resultTopicType` starts as the group's type. Only it is written to and read from JSON.
    resultTopicType = group.topicType;
    chooseTopicGroup = group.chooseTopicGroup;
    chooseTopicMode = group.chooseTopicMode;
    regions = group.regions;
}

QJsonObject RWChooseTopicRet::toJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("chooseTopicGroup"), chooseTopicGroup);
    obj.insert(QStringLiteral("chooseTopicMode"), chooseTopicMode);
    obj.insert(QStringLiteral("val"), val);
    obj.insert(QStringLiteral("topicType"), resultTopicType);
    obj.insert(QStringLiteral("numList"), intVectorToJsonArray(numList));
    obj.insert(QStringLiteral("ixList"), intVectorToJsonArray(ixList));
    obj.insert(QStringLiteral("omrScoreList"), intVectorToJsonArray(omrScoreList));
    return obj;
}

// Missing keys leave the defaults. "topicType" goes into `resultTopicType`, not `topicType`.
RWChooseTopicRet RWChooseTopicRet::fromJson(const QJsonObject &obj)
{
    RWChooseTopicRet ret;
    if (obj.contains(QLatin1String("chooseTopicGroup")))
        ret.chooseTopicGroup = obj.value(QLatin1String("chooseTopicGroup")).toInt();
    if (obj.contains(QLatin1String("chooseTopicMode")))
        ret.chooseTopicMode = obj.value(QLatin1String("chooseTopicMode")).toInt();
    if (obj.contains(QLatin1String("val")))
        ret.val = obj.value(QLatin1String("val")).toInt();
    if (obj.contains(QLatin1String("topicType")))
        ret.resultTopicType = obj.value(QLatin1String("topicType")).toString();
    if (obj.contains(QLatin1String("numList")))
        readIntArray(obj.value(QLatin1String("numList")).toArray(), ret.numList);
    if (obj.contains(QLatin1String("ixList")))
        readIntArray(obj.value(QLatin1String("ixList")).toArray(), ret.ixList);
    if (obj.contains(QLatin1String("omrScoreList")))
        readIntArray(obj.value(QLatin1String("omrScoreList")).toArray(), ret.omrScoreList);
    return ret;
}

QJsonObject RWChooseTopicRet::toExceptJson() const
{
    QJsonObject obj;
    obj.insert(QStringLiteral("chooseTopicGroup"), chooseTopicGroup);
    obj.insert(QStringLiteral("val"), val);
    return obj;
}

bool RWChooseTopicRet::isChooseCountError() const
{
    int marked = 0;
    const int last = lastBitFor(numList);
    // Example: a group of 3 questions with chooseTopicMode 1 and val 0b101 has 2 marked bits, so
    // it is a count error.
    for (int k = 0; k <= last; ++k) {
        if (val & (1u << k))
            ++marked;
    }
    return marked != chooseTopicMode;
}

bool RWChooseTopicRet::isEmpty() const
{
    return numList.isEmpty() || ixList.isEmpty() || chooseTopicMode == 0 || chooseTopicGroup == 0;
}

void RWChooseTopicRet::getChosenTopics(QVector<int> &numbers, QVector<int> &indexes) const
{
    // Results are appended; the output vectors are not cleared first.
    if (numList.isEmpty() || ixList.isEmpty())
        return;
    const int last = lastBitFor(numList);
    for (int k = 0; k <= last; ++k) {
        if (!(val & (1u << k)))
            continue;
        // Stops at the first set bit whose number would pass the group's last number. Example:
        // numList {21, 22, 23}, ixList starting at 40 and val 0b101 give numbers 21 and 23 and
        // indexes 40 and 42.
        if (numList.first() + k > numList.last())
            return;
        numbers.append(numList.first() + k);
        indexes.append(ixList.first() + k);
    }
}

void RWChooseTopicRet::genImage(const QString &paths, double zoom)
{
    // Empty entries are dropped, so page indexes count only the non-empty paths.
    const QStringList pages = paths.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<QPixmap> crops;
    for (const PageRoi &roi : qAsConst(regions)) {
        // A region on a page beyond the path list is logged and skipped, and the rest of the image
        // is still built.
        if (roi.pageIndex > pages.size() - 1) {
            g_dovavodarLogger(3) << "[RWChooseTopicRet::genImage]:RWChooseTopicRet::genImage(QString urls)"
                                 << "--> paths.size() - 1 > roi.pageIndex";
            g_dovavodarLogger(3) << "[RWChooseTopicRet::genImage]:paths size :" << pages.size() << "roi.pageindex"
                                 << roi.pageIndex;
            continue;
        }
        if (roi.pageIndex < 0) {
            g_dovavodarLogger(3) << "[RWChooseTopicRet::genImage]:RWChooseTopicRet::genImage(QString urls)"
                                 << "--> roi.pageIndex < 0, group " << chooseTopicGroup;
            continue;
        }
        crops.append(QPixmap(pages.at(roi.pageIndex)).copy(roi.scaledRect(zoom)));
    }
    // With no usable region, the previous image stays.
    if (!crops.isEmpty())
        image = stitchVertically(crops);
}
