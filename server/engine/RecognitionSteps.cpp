/*
 * Helpers used after the OMR engine has run. They read its comma-joined output image paths, check
 * that every listed image opens, and collect the answer items hand marking needs as compact JSON.
 * The JSON builder looks up each item's full score. It also maps an item of an optional-question
 * group onto the question the student chose, by looking up the key "ix-num-blockIndex" in the
 * chosen map.
 */
#include "RecognitionSteps.h"

#include "GlobalData.h"
#include "RWSubjectInfo.h"
#include "RwOmr.h"
#include "ServerGlobalData.h"

#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace RecognitionSteps {

namespace {

// The chosen question of the last optional-question group of the card
// holding `ix`, as the engine reported it; ix and num stay otherwise.
void chosenQuestionOfGroup(SheetConf &layout, const ChosenMap &chosen, int &ix, int &num)
{
    // The loop does not stop at the first match, so when ix belongs to several groups the last one
    // wins.
    const OptQuestionGroup *owner = nullptr;
    for (const OptQuestionGroup &group : layout.getChooseTopicGroups()) {
        if (group.ixList.contains(ix))
            owner = &group;
    }
    if (!owner)
        return;
    // Only index pairs present in both lists are tried. For example, ixList {3,4,5} with numList
    // {1,2} tries only "3-1-b" and "4-2-b".
    const int count = std::min(owner->ixList.size(), owner->numList.size());
    for (int j = 0; j < count; ++j) {
        const QString key =
            QStringLiteral("%1-%2-%3").arg(owner->ixList.at(j)).arg(owner->numList.at(j)).arg(owner->blockIndex);
        if (chosen.contains(key)) {
            ix = owner->ixList.at(j);
            num = owner->numList.at(j);
            return;
        }
    }
}

} // namespace

QString OutputImagePaths(const RwOmrResult &result)
{
    const size_t length = strnlen(result.imagePaths, sizeof result.imagePaths);
    return QString::fromLocal8Bit(result.imagePaths, int(length)) + QLatin1Char(',');
}

bool OutputImagesUsable(const QString &ocrImagePaths, bool countPages)
{
    const QStringList parts = ocrImagePaths.split(QLatin1Char(','));
    // The trailing comma added by OutputImagePaths leaves an empty last part, hence size() - 1.
    // For example, "a.png,b.png," splits into 3 parts and counts as 2 pages; the empty part is
    // skipped below.
    if (countPages && parts.size() - 1 < GlobalData::g_iPageNum)
        return false;
    for (const QString &path : parts) {
        if (path.isEmpty())
            continue;
        if (QFileInfo(path).size() <= 0 || QImage(path).isNull())
            return false;
    }
    return true;
}

QByteArray HandModeErrorData(const RwOmrResult &result, const QVector<RWChooseTopicRet> &countErrors,
                             const ChosenMap &chosen)
{
    RWSubjectInfo &subject = subjectInfo();
    QJsonArray errors;
    for (const RwOmrAnswerItem &item : result.answerItems) {
        if (item.ixs.empty() || item.nums.empty())
            continue;
        int ix = item.ixs.front();
        int num = item.nums.front();
        bool flagged = item.isException;
        // An engine-flagged item inside a group with a wrong answer count is dropped before its
        // score is checked, so even an out-of-range score of such an item is not reported.
        if (flagged) {
            const bool inCountError = std::any_of(countErrors.begin(), countErrors.end(),
                                                  [ix](const RWChooseTopicRet &group) { return group.ixList.contains(ix); });
            if (inCountError)
                continue;
        }
        const double full = subject.scoreUtil.getScore(ix, QString::number(item.blockIndex));
        // A negative score, or one above the full score, flags the item even when the engine did
        // not.
        if (item.score > full || item.score < 0)
            flagged = true;
        if (!flagged)
            continue;
        chosenQuestionOfGroup(subject.layout, chosen, ix, num);
        errors.append(QJsonObject{{QStringLiteral("num"), num},
                                  {QStringLiteral("ix"), ix},
                                  {QStringLiteral("score"), double(item.score)},
                                  {QStringLiteral("blockIndex"), item.blockIndex}});
    }
    // No items give an empty byte array rather than "[]".
    if (errors.isEmpty())
        return QByteArray();
    return QJsonDocument(errors).toJson(QJsonDocument::Compact);
}

} // namespace RecognitionSteps
