/*
 * Holds one student's recognised answers and converts them to and from the AnswerInfo JSON text.
 * Objective items are keyed by ix, fill-in blanks and written answers by getTopicKey(ix,
 * blockIndex), and optional-question results are a list with one entry per group. fromJson merges
 * into whatever the record already holds, and optional-question results are only merged into
 * groups already present, so a record must be seeded from the template first. The exception
 * helpers come in pairs: a getter writes the abnormal items as JSON, and a generator reads such
 * JSON with comma-separated page image paths and crops images scaled by zoomparam.
 */
#include "RWStudentInfo.h"

#include "Loggers.h"
#include "RWChooseTopicExcept.h"
#include "RWSubjectInfo.h"
#include "SheetConfUtils.h"
#include "TopicKey.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <set>
#include <tuple>

namespace {

QByteArray arrayText(const QJsonArray &array, bool compact)
{
    return QJsonDocument(array).toJson(compact ? QJsonDocument::Compact : QJsonDocument::Indented);
}

QStringList pageImages(const QString &paths)
{
    // Empty entries are dropped, so "a.png,,b.png" gives two pages and b.png becomes page index 1.
    return paths.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

// Items appear in key order: objects by ix, blanks and answers by topic key. All blanks come
// before all written answers in subjectData. The result is also stored in answerInfo.
QByteArray RWStudentInfo::toJson()
{
    QJsonObject root;
    root.insert(QStringLiteral("zoomparam"), double(zoomparam));
    root.insert(QStringLiteral("barcode"), QString());
    root.insert(QStringLiteral("QRCode"), QStringLiteral("test"));

    QJsonArray data;
    for (const ObjectInfo &item : qAsConst(objects))
        data.append(item.toJson());
    root.insert(QStringLiteral("data"), data);

    QJsonArray subjectData;
    for (const FillBlankInfo &item : qAsConst(fillBlanks))
        subjectData.append(item.toJson());
    for (const AnswerQuestionInfo &item : qAsConst(answerQuestions))
        subjectData.append(item.toJson());
    root.insert(QStringLiteral("subjectData"), subjectData);

    QJsonArray choices;
    for (const RWChooseTopicRet &ret : qAsConst(chooseTopicRets))
        choices.append(ret.toJson());
    root.insert(QStringLiteral("chooseTopicRet"), choices);

    // Stored so answerInfo always holds the text last emitted or read.
    answerInfo = QJsonDocument(root).toJson(QJsonDocument::Compact);
    return answerInfo;
}

// An empty input returns false without touching errorText or answerInfo.
bool RWStudentInfo::fromJson(const QByteArray &json)
{
    if (json.isEmpty())
        return false;
    // Kept before parsing, so a text that then fails still replaces the stored one.
    answerInfo = json;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errorText = parseError.errorString();
        return false;
    }
    if (!doc.isObject()) {
        errorText = QStringLiteral("!jsonDoc.isObject()");
        return false;
    }
    const QJsonObject root = doc.object();
    if (!root.contains(QLatin1String("zoomparam"))) {
        errorText = QStringLiteral("!jsonObj.contains(\"zoomparam\")");
        return false;
    }
    zoomparam = float(root.value(QLatin1String("zoomparam")).toDouble());
    // From here on a failure leaves zoomparam already overwritten by this text.
    if (!root.contains(QLatin1String("data"))) {
        errorText = QStringLiteral("!jsonObj.contains(\"data\")");
        return false;
    }
    const QJsonValue data = root.value(QLatin1String("data"));
    if (!data.isArray()) {
        errorText = QStringLiteral("!jsonObj[\"data\"].isArray()");
        return false;
    }

    // Non-object elements read as empty objects; items that come back null are skipped.
    for (const QJsonValue &value : data.toArray()) {
        ObjectInfo item = readObjectInfo(value.toObject());
        if (item.isNull())
            continue;
        // The card's option count wins over the text's.
        const auto known = objects.constFind(item.ix);
        if (known != objects.constEnd())
            item.optionCnt = known->optionCnt;
        // The same ix read again replaces the earlier item. For example, if the record holds ix 5
        // with optionCnt 4 and the text says 5, the stored item keeps 4.
        objects.insert(item.ix, item);
    }

    // subjectData and chooseTopicRet are optional, and a non-array value reads as empty. Types
    // other than FillBlank and AnswerQuestion are ignored.
    if (root.contains(QLatin1String("subjectData"))) {
        for (const QJsonValue &value : root.value(QLatin1String("subjectData")).toArray()) {
            const QJsonObject obj = value.toObject();
            const QString type = obj.value(QLatin1String("type")).toString();
            if (type == QLatin1String("FillBlank")) {
                FillBlankInfo item;
                item.fromJson(obj);
                fillBlanks.insert(getTopicKey(item.ix, item.blockIndex), item);
            } else if (type == QLatin1String("AnswerQuestion")) {
                AnswerQuestionInfo item;
                item.fromJson(obj);
                // A written answer whose ix is 0 is dropped, while fill-in blanks are kept
                // whatever their ix.
                if (item.ix == 0)
                    continue;
                answerQuestions.insert(getTopicKey(item.ix, item.blockIndex), item);
            }
        }
    }

    if (root.contains(QLatin1String("chooseTopicRet"))) {
        for (const QJsonValue &value : root.value(QLatin1String("chooseTopicRet")).toArray()) {
            // An empty result is skipped. A group the record does not already hold is discarded by
            // mergeChooseTopicRet.
            const RWChooseTopicRet ret = RWChooseTopicRet::fromJson(value.toObject());
            if (!ret.isEmpty())
                mergeChooseTopicRet(ret);
        }
    }
    return true;
}

// The fill calls copy into the subject context's template student, which is this record only when
// reset is called on the template itself. Both fills take the card lock.
void RWStudentInfo::reset()
{
    clearTopics();
    RWSubjectInfo &subject = subjectInfo();
    subject.fillStudentChooseTopics();
    subject.fillStudentObjects();
}

void RWStudentInfo::clearTopics()
{
    objects.clear();
    fillBlanks.clear();
    answerQuestions.clear();
    chooseTopicRets.clear();
}

// Only the first entry with the same group is updated. Score lists are appended, so page 1 val
// 0b01 and page 2 val 0b10 give 0b11.
void RWStudentInfo::mergeChooseTopicRet(const RWChooseTopicRet &incoming)
{
    for (RWChooseTopicRet &ret : chooseTopicRets) {
        if (ret.chooseTopicGroup != incoming.chooseTopicGroup)
            continue;
        ret.omrScoreList += incoming.omrScoreList;
        // Pages mark disjoint questions; OR keeps a page merged twice intact.
        ret.val |= incoming.val;
        return;
    }
}

// Objective items are found by ix alone and get the new val. Any type other than Object and
// FillBlank is looked up among written answers. A missing item returns false and nothing is
// inserted.
bool RWStudentInfo::updateTopicInfo(const RightAnswerInfo &info)
{
    if (info.type == QLatin1String("Object")) {
        const auto it = objects.find(info.ix);
        if (it == objects.end())
            return false;
        it->val = info.val;
        return true;
    }
    const QString key = getTopicKey(info.ix, info.blockIndex);
    if (info.type == QLatin1String("FillBlank")) {
        const auto it = fillBlanks.find(key);
        if (it == fillBlanks.end())
            return false;
        it->score = info.score;
        return true;
    }
    const auto it = answerQuestions.find(key);
    if (it == answerQuestions.end())
        return false;
    it->score = info.score;
    return true;
}

// Only the first entry of the group is set. When none matches, the call logs at level 3 and
// returns false.
bool RWStudentInfo::updateChooseTopicVal(int group, int val)
{
    for (RWChooseTopicRet &ret : chooseTopicRets) {
        if (ret.chooseTopicGroup == group) {
            ret.val = val;
            return true;
        }
    }
    g_dovavodarLogger(3) << "[RWStudentInfo::updateChooseTopicVal]:" << "更新选做题信息的时候 --> 没有找到该组 " << group;
    return false;
}

// An objective score is recomputed from the stored val through scoreUtil, with blockIndex ignored.
// The three written types share one map.
double RWStudentInfo::getItemScore(int ix, const QString &blockIndex, const QString &type) const
{
    if (type == QLatin1String("Object")) {
        const auto it = objects.constFind(ix);
        if (it == objects.constEnd())
            return -1;
        return subjectInfo().scoreUtil.getObjectScore(ix, QString(), it->val);
    }
    const QString key = getTopicKey(ix, blockIndex);
    if (type == QLatin1String("AnswerQuestion") || type == QLatin1String("EnglishComposition")
        || type == QLatin1String("Composition")) {
        const auto it = answerQuestions.constFind(key);
        return it == answerQuestions.constEnd() ? -1 : double(it->score);
    }
    if (type == QLatin1String("FillBlank")) {
        const auto it = fillBlanks.constFind(key);
        return it == fillBlanks.constEnd() ? -1 : double(it->score);
    }
    return -1;
}

// Only abnormal items are listed, in ix order. When there are none the result is an empty byte
// array, not "[]".
QByteArray RWStudentInfo::getObjectExceptJson(bool compact) const
{
    QJsonArray array;
    for (const ObjectInfo &item : objects) {
        if (item.isAbnormal())
            array.append(item.toExceptJson());
    }
    return array.isEmpty() ? QByteArray() : arrayText(array, compact);
}

// objectExceptPaths is kept, but the cache check in genObjectExceptImages also needs a non-empty
// image list, so the next call rebuilds.
QVector<ObjectInfo> RWStudentInfo::setObjectExcept(const QByteArray &json)
{
    objectExcepts = readObjectInfoList(json).toVector();
    // The images belong to the previous list, whatever the paths.
    objectExceptImages.clear();
    return objectExcepts;
}

QVector<QPixmap> RWStudentInfo::genObjectExceptImages(const QString &paths)
{
    // A build that yielded no images is redone on every call.
    if (paths == objectExceptPaths && !objectExceptImages.isEmpty())
        return objectExceptImages;
    objectExceptPaths = paths;
    const QStringList pages = pageImages(paths);

    // One image per card block, however many of its questions are abnormal.
    QVector<ObjectInfo> kept;
    std::set<std::tuple<int, int, int>> places;
    const RWObjectEntity &entity = subjectInfo().objectEntity;
    // Taken by value because fillObjectLayout writes the layout fields, and objectExcepts stays as
    // set.
    for (ObjectInfo item : qAsConst(objectExcepts)) {
        entity.fillObjectLayout(item);
        const auto place = std::make_tuple(item.pageIndex, item.sectionIndex, item.branchIndex);
        // Only the first item per (page, section, branch) is kept. For example, ix 3 and ix 4 in
        // the same block yield one image.
        if (!places.insert(place).second)
            continue;
        kept.append(item);
    }

    objectExceptImages.clear();
    const double z = zoomparam;
    for (const ObjectInfo &item : qAsConst(kept)) {
        // A skipped block leaves fewer images than kept items, so image positions need not match
        // item positions.
        if (item.pageIndex < 0 || item.pageIndex >= pages.size()) {
            g_dovavodarLogger(2) << "[RWStudentInfo::genObjectExceptImages]:" << "no page image " << item.pageIndex
                                 << " for ix " << item.ix << ", pages " << pages.size();
            continue;
        }
        const TopicBlock &block = item.block;
        // Card coordinates are scaled by zoomparam. With z 1.5, left 100 and width 200 become 150
        // and 300.
        const QRectF r(block.position.left() * z, block.position.top() * z, block.position.width() * z,
                       block.position.height() * z);
        // Widened by half an option column on the left and one row, so the
        // marks at the block's edges stay whole.
        double top = int(r.top());
        // With orientation 1 the extra row is added above the block; otherwise it extends below
        // it.
        if (block.orientation == 1)
            top = int(top - z * block.rowOffset);
        // The left edge moves by half a column and the width grows by a whole one. With colOffset
        // 20 and z 1, left 150 becomes 140 and width 300 becomes 320.
        const QRectF w(r.left() - z * block.colOffset / 2, top, r.width() + z * block.colOffset,
                       r.height() + z * block.rowOffset);
        const QPixmap page(pages.at(item.pageIndex));
        // When the widened rectangle leaves the page, the plain block rectangle is cut instead.
        const QRect cut = page.rect().contains(w.toRect()) ? w.toRect() : r.toRect();
        objectExceptImages.append(page.copy(cut));
    }
    return objectExceptImages;
}

QVector<RWChooseTopicRet> RWStudentInfo::getChooseTopicExcepts() const
{
    QVector<RWChooseTopicRet> excepts;
    for (const RWChooseTopicRet &ret : chooseTopicRets) {
        if (ret.isChooseCountError())
            excepts.append(ret);
    }
    return excepts;
}

QByteArray RWStudentInfo::getChooseTopicExceptJson(bool compact) const
{
    QJsonArray array;
    for (const RWChooseTopicRet &ret : chooseTopicRets) {
        if (ret.isChooseCountError())
            array.append(ret.toExceptJson());
    }
    return array.isEmpty() ? QByteArray() : arrayText(array, compact);
}

// Cached by the exact JSON bytes and paths. For each exception the first result of its group is
// copied and the image is drawn on the copy, so chooseTopicRets keep no images. Exceptions without
// a matching group are skipped.
QVector<RWChooseTopicRet> RWStudentInfo::genChooseTopicExceptInfos(const QByteArray &exceptJson, const QString &paths)
{
    if (exceptJson == chooseExceptJson && paths == chooseExceptPaths)
        return chooseExceptCache;
    chooseExceptJson = exceptJson;
    chooseExceptPaths = paths;
    const QList<RWChooseTopicExcept> excepts = RWChooseTopicExcept::listFromJson(exceptJson);
    chooseExceptCache.clear();
    for (const RWChooseTopicExcept &except : excepts) {
        for (const RWChooseTopicRet &ret : qAsConst(chooseTopicRets)) {
            if (ret.chooseTopicGroup != except.chooseTopicGroup)
                continue;
            RWChooseTopicRet copy = ret;
            copy.genImage(paths, zoomparam);
            chooseExceptCache.append(copy);
            break;
        }
    }
    return chooseExceptCache;
}

// The images of the last genChooseTopicExceptInfos result, in the same order.
QVector<QPixmap> RWStudentInfo::getChooseTopicExceptImages() const
{
    QVector<QPixmap> images;
    for (const RWChooseTopicRet &ret : chooseExceptCache)
        images.append(ret.image);
    return images;
}

// A parse error gives an empty list. Results are not cached, so every call reloads the pages.
QVector<AnswerQuestionInfo> RWStudentInfo::genSubjectExceptInfos(const QByteArray &json, const QString &paths)
{
    QVector<AnswerQuestionInfo> items;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return items;
    RWSubjectInfo &subject = subjectInfo();
    for (const QJsonValue &value : doc.array()) {
        AnswerQuestionInfo item;
        item.fromJson(value.toObject());
        // A missing label falls back to the type name from scoreUtil; the full score is always
        // taken from scoreUtil.
        if (item.valStr.isEmpty())
            item.valStr = subject.scoreUtil.getTypeName(item.ix, item.blockIndex);
        item.fullScore = float(subject.scoreUtil.getScore(item.ix, item.blockIndex));
        items.append(item);
    }

    const QStringList pages = pageImages(paths);
    for (AnswerQuestionInfo &item : items) {
        QList<QPixmap> crops;
        // Each section holding the item gives one crop, and the crops are stacked into one image.
        // Regions on pages outside the path list are skipped.
        for (const PageRoi &region : subject.layout.getBlockRegions(item.ix, item.blockIndex)) {
            if (region.pageIndex < 0 || region.pageIndex >= pages.size())
                continue;
            crops.append(QPixmap(pages.at(region.pageIndex)).copy(region.scaledRect(zoomparam)));
        }
        item.image = stitchVertically(crops).toImage();
    }
    return items;
}
