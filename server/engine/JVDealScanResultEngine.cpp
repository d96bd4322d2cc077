// The members of JVDealScanResult that read the recognition engine's result.

#include "JVDealScanResult.h"

#include "RWSubjectInfo.h"
#include "RwOmr.h"
#include "auto_lock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <algorithm>

namespace {

using ChosenMap = QMap<QString, SubjectExceptItem>;

QString questionKey(int ix, int num, const QString &blockIndex)
{
    // For example, ix 12, num 3 and block "0" give "12-3-0". The same key links
    // chooseTopicResult's maps to appendAnswerItems' filter.
    return QStringLiteral("%1-%2-%3").arg(ix).arg(num).arg(blockIndex);
}

QJsonArray intArray(const QVector<int> &values)
{
    QJsonArray array;
    for (int value : values)
        array.append(value);
    return array;
}

QJsonArray objectiveQuestions(const RwOmrResult &result)
{
    QJsonArray data;
    for (const RwOmrQuestion &question : result.questions) {
        // The first question with type 0 ends the list; any questions after it are not written.
        if (question.type == 0)
            break;
        QJsonArray chosen;
        // A count beyond the array is not trusted at all.
        const int count = question.chosenCount > RwOmrMaxChosen ? 0 : question.chosenCount;
        for (int i = 0; i < count; ++i) {
            chosen.append(QJsonObject{{QStringLiteral("idx"), question.chosen[i].idx},
                                      {QStringLiteral("score"), double(question.chosen[i].score)}});
        }
        data.append(QJsonObject{{QStringLiteral("num"), question.num},
                                {QStringLiteral("ix"), question.ix},
                                {QStringLiteral("type"), JVDealScanResult::GetTopicTypeName(question.type)},
                                {QStringLiteral("val"), question.val},
                                {QStringLiteral("chosen"), chosen}});
    }
    return data;
}

QJsonObject chooseTopicResult(const RwOmrChooseGroup &group, const QVector<int> &layoutIxList,
                              ChosenMap &chosen, ChosenMap &unchosen)
{
    // The items are copied and stably sorted by ix, so numList, ixList and omrScoreList are in ix
    // order, and items with equal ix keep the engine's order.
    std::vector<RwOmrChooseItem> items = group.items;
    std::stable_sort(items.begin(), items.end(),
                     [](const RwOmrChooseItem &a, const RwOmrChooseItem &b) { return a.ix < b.ix; });

    const QString block = QStringLiteral("0");
    QVector<int> nums, ixs, omrs;
    int val = 0;
    for (const RwOmrChooseItem &item : items) {
        nums.append(item.num);
        ixs.append(item.ix);
        omrs.append(item.score);
        const QString key = questionKey(item.ix, item.num, block);
        if (item.chosen) {
            chosen.insert(key, SubjectExceptItem(item.ix, item.num, block));
            // A question the card's group does not list adds no bit, nor
            // does one beyond what the int mask holds.
            const int pos = layoutIxList.indexOf(item.ix);
            if (pos >= 0 && pos < 31)
                val += 1 << pos;
        } else {
            unchosen.insert(key, SubjectExceptItem(item.ix, item.num, block));
        }
    }
    // Nothing counted as chosen: the group's first question stands in, so its
    // answer is still written and reviewed.
    if (val == 0 && !items.empty()) {
        const RwOmrChooseItem &first = items.front();
        const QString key = questionKey(first.ix, first.num, block);
        unchosen.remove(key);
        chosen.insert(key, SubjectExceptItem(first.ix, first.num, block));
    }

    return QJsonObject{{QStringLiteral("chooseTopicMode"), group.mode},
                       {QStringLiteral("chooseTopicGroup"), group.group},
                       {QStringLiteral("topicType"), QStringLiteral("AnswerQuestion")},
                       {QStringLiteral("numList"), intArray(nums)},
                       {QStringLiteral("ixList"), intArray(ixs)},
                       {QStringLiteral("omrScoreList"), intArray(omrs)},
                       {QStringLiteral("blockIndex"), 0},
                       {QStringLiteral("val"), val}};
}

QJsonObject fillBlankItem(const RwOmrFillBlank &item, RWScoreUtil &scores)
{
    const QStringList parts = QString::fromStdString(item.key).split(QLatin1Char('.'));
    // The block is the key's second dot-separated part only when the key has at least three parts.
    // For example, "5.2.1" gives block "2", while "5.1" gives "0".
    const QString block = parts.size() > 2 ? parts.at(1) : QStringLiteral("0");
    QJsonObject object{{QStringLiteral("ix"), item.ix},
                       {QStringLiteral("num"), item.num},
                       {QStringLiteral("blockIndex"), block.toInt()},
                       {QStringLiteral("type"), QStringLiteral("FillBlank")},
                       {QStringLiteral("isRight"), item.isRight}};
    // A right answer earns the full score; without a standard score (-1) it
    // earns nothing rather than a negative score.
    const double full = item.isRight ? double(float(scores.getScore(item.ix, block))) : 0.0;
    object.insert(QStringLiteral("score"), full > 0 ? full : 0.0);
    return object;
}

void appendAnswerItems(const RwOmrAnswerItem &item, const ChosenMap &unchosen, RWScoreUtil &scores,
                       QJsonArray &subjectData)
{
    const QString block = QString::number(item.blockIndex);
    // Both lists should be parallel; a shorter one ends the item.
    const size_t count = std::min(item.ixs.size(), item.nums.size());
    for (size_t l = 0; l < count; ++l) {
        const int ix = item.ixs[l];
        const int num = item.nums[l];
        // Optional questions the student did not choose are not written.
        if (unchosen.contains(questionKey(ix, num, block)))
            continue;
        const float full = float(scores.getScore(ix, block));
        // The item is an exception when the engine flagged it, or when its score is above the full
        // score or not positive. With full 10, a score of 12 is an exception. With no standard
        // score (-1), any positive score exceeds the full score.
        const bool isException = item.isException || item.score > full || item.score <= 0;
        subjectData.append(QJsonObject{{QStringLiteral("ix"), ix},
                                       {QStringLiteral("num"), num},
                                       {QStringLiteral("blockIndex"), item.blockIndex},
                                       {QStringLiteral("score"), double(item.score)},
                                       {QStringLiteral("type"), QStringLiteral("AnswerQuestion")},
                                       {QStringLiteral("isException"), isException}});
    }
}

} // namespace

int JVDealScanResult::GetErrorCodeByResult(int code)
{
    switch (code) {
    case 0:
    case 14:
    case 15:
    case 16:
    case 18:
    case 21:
        return 0;
    case 17:
        return 4;
    // Any other code falls to 1, including RunEngine's -1 after an exception.
    default:
        return 1;
    }
}

QString JVDealScanResult::GetTopicTypeName(int code)
{
    switch (code) {
    case 1: return QStringLiteral("SingleChoice");
    case 2: return QStringLiteral("MultiChoice");
    case 3: return QStringLiteral("Judge");
    case 4: return QStringLiteral("FillBlank");
    case 5: return QStringLiteral("AnswerQuestion");
    case 6: return QStringLiteral("Composition");
    case 7: return QStringLiteral("EnglishComposition");
    case 8: return QStringLiteral("Object");
    default: return QStringLiteral("TypeInvalid");
    }
}

QByteArray JVDealScanResult::BuildSubjectDataJson(const RwOmrResult &result, ChosenMap &chosen)
{
    RWSubjectInfo &subject = subjectInfo();

    // The card's lists of the result's groups, read under the card lock so a
    // card installed meanwhile is not seen half built.
    QVector<QVector<int>> layoutIxLists;
    {
        auto_lock lock(subject.cardLock());
        for (const RwOmrChooseGroup &group : result.chooseGroups) {
            QVector<int> numList, ixList;
            subject.layout.findChooseTopicGroup(group.group, numList, ixList);
            layoutIxLists.append(ixList);
        }
    }

    QJsonObject root{{QStringLiteral("zoomparam"), result.zoom},
                     {QStringLiteral("barcode"), QString()},
                     {QStringLiteral("QRCode"), QStringLiteral("test")},
                     {QStringLiteral("data"), objectiveQuestions(result)}};

    ChosenMap unchosen;
    QJsonArray chooseTopicRet;
    // Choose groups are handled before answer items because appendAnswerItems needs the filled
    // `unchosen` map to skip questions the student did not choose. `chosen` is only added to,
    // never cleared here.
    for (size_t g = 0; g < result.chooseGroups.size(); ++g)
        chooseTopicRet.append(chooseTopicResult(result.chooseGroups[g], layoutIxLists.at(int(g)), chosen, unchosen));
    root.insert(QStringLiteral("chooseTopicRet"), chooseTopicRet);

    QJsonArray subjectData;
    // Fill-blank items come first in subjectData, followed by every answer item in engine order.
    for (const RwOmrFillBlank &item : result.fillBlanks)
        subjectData.append(fillBlankItem(item, subject.scoreUtil));
    for (const RwOmrAnswerItem &item : result.answerItems)
        appendAnswerItems(item, unchosen, subject.scoreUtil, subjectData);
    root.insert(QStringLiteral("subjectData"), subjectData);

    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}
