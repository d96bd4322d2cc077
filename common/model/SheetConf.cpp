/*
 * Parses the answer-card template found under data.sheet.conf into pages sorted by index and
 * paired into physical sheets. It derives optional-question groups and answer regions by walking
 * the subjective sections in sheet, page and section order. Groups are built once, at the end of
 * parsing, and stay cached until reset. Both group discovery and region lookup judge a section by
 * its first block.
 */
#include "SheetConf.h"

#include "Loggers.h"
#include "SheetConfReaders.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace {

// Objective and fill-in sections hold no optional questions or written answers.
bool isSubjectiveSection(const SheetSection &section)
{
    // Any other type counts as subjective, an unknown one included.
    static const QStringList skipped = {
        QStringLiteral("Object"), QStringLiteral("FillBlank"), QStringLiteral("SingleChoice"),
        QStringLiteral("Judge"), QStringLiteral("MultiChoice"),
    };
    return !skipped.contains(section.type);
}

bool startsOptionalGroup(const SheetSection &section)
{
    if (section.blocks.isEmpty())
        return false;
    const TopicBlock &first = section.blocks.first();
    // Nonzero values pass here, while getChooseTopicGroups only starts a group for positive mode
    // and group values.
    return !first.choosePosition.isEmpty() && first.chooseTopicMode != 0 && first.chooseTopicGroup != 0;
}

// Calls f(page, section) for every subjective section that has blocks, in
// page order.
template <typename F>
void forEachSubjectiveSection(const QVector<QVector<PageLayout>> &sheets, F f)
{
    for (const QVector<PageLayout> &sheet : sheets) {
        for (const PageLayout &page : sheet) {
            for (const SheetSection &section : page.sections) {
                if (isSubjectiveSection(section) && !section.blocks.isEmpty())
                    f(page, section);
            }
        }
    }
}

} // namespace

bool SheetConf::unserialized(const QByteArray &json)
{
    // Reset first, so a failed parse leaves an empty layout with errorText set.
    reset();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        errorText = parseError.errorString();
        return false;
    }
    if (!doc.isObject()) {
        errorText = QStringLiteral("unserialized -> !jsonDoc.isObject()");
        return false;
    }
    const QJsonObject root = doc.object();
    if (!root.contains(QLatin1String("data"))) {
        errorText = QStringLiteral("!jsonObj.contains(\"data\")");
        return false;
    }
    // A non-object value reads as an empty object and then fails the "sheet" check.
    const QJsonObject data = root.value(QLatin1String("data")).toObject();
    if (!data.contains(QLatin1String("sheet"))) {
        errorText = QStringLiteral("!dataObj.contains(\"sheet\")");
        return false;
    }
    const QJsonObject sheet = data.value(QLatin1String("sheet")).toObject();
    if (!sheet.contains(QLatin1String("conf"))) {
        errorText = QStringLiteral("!sheetObj.contains(\"conf\")");
        return false;
    }
    const QJsonObject conf = sheet.value(QLatin1String("conf")).toObject();

    if (conf.contains(QLatin1String("paperName")))
        paperName = conf.value(QLatin1String("paperName")).toString();
    // A missing key gives 1 here, although reset sets 3.
    answerSheetType = conf.contains(QLatin1String("answerSheetType"))
        ? conf.value(QLatin1String("answerSheetType")).toInt() : 1;
    if (conf.contains(QLatin1String("isObjectVerticalAlign")))
        isObjectVerticalAlign = conf.value(QLatin1String("isObjectVerticalAlign")).toBool();

    QList<PageLayout> pages;
    const QJsonValue pageSheets = conf.value(QLatin1String("pageSheets"));
    if (pageSheets.isArray()) {
        for (const QJsonValue &page : pageSheets.toArray()) {
            if (page.isObject())
                pages.append(readPageLayout(page.toObject(), answerSheetType, scale, isObjectVerticalAlign));
        }
    }
    pageCount = pages.size();
    // Pages are counted before sorting, and non-object entries were already skipped. With five
    // pages the sheets are [0, 1], [2, 3] and [4].
    std::sort(pages.begin(), pages.end(), pageIndexLessThan);

    // Sheet k holds pages 2k and 2k + 1; no pages still give one empty sheet.
    sheets.resize((pageCount - 1) / 2 + 1);
    for (int i = 0; i < pages.size(); ++i)
        sheets[i / 2].append(pages.at(i));

    // Built now, so findChooseTopicGroup works right after parsing.
    getChooseTopicGroups();
    return true;
}

void SheetConf::reset()
{
    errorText.clear();
    isObjectVerticalAlign = false;
    answerSheetType = 3;
    paperName = QStringLiteral("unknown");
    sheets.clear();
    groups.clear();
}

// Returns the cached list by reference. Each group id is collected once, at the first section in
// page order whose first block names it.
QList<OptQuestionGroup> &SheetConf::getChooseTopicGroups()
{
    if (!groups.isEmpty())
        return groups;
    QList<OptQuestionGroup> built;
    forEachSubjectiveSection(sheets, [&](const PageLayout &, const SheetSection &section) {
        const TopicBlock &first = section.blocks.first();
        if (first.choosePosition.isEmpty() || first.chooseTopicGroup <= 0 || first.chooseTopicMode <= 0)
            return;
        const bool known = std::any_of(built.cbegin(), built.cend(), [&](const OptQuestionGroup &g) {
            return g.chooseTopicGroup == first.chooseTopicGroup;
        });
        if (known)
            return;
        OptQuestionGroup group;
        collectChooseTopicGroup(group, first.chooseTopicGroup);
        built.append(group);
    });
    groups = built;
    return groups;
}

// Merges every matching block across the layout. Numbers and indexes are kept once each, in
// first-seen order. Every matching block adds its section's rectangle, so two blocks in one
// section add it twice. Mode and type come from the last match.
void SheetConf::collectChooseTopicGroup(OptQuestionGroup &out, int groupId)
{
    out.reset();
    QSet<int> seenNums;
    QSet<int> seenIxs;
    forEachSubjectiveSection(sheets, [&](const PageLayout &page, const SheetSection &section) {
        // Blocks in sections whose first block does not start a group are ignored, even when their
        // group matches.
        if (!startsOptionalGroup(section))
            return;
        for (const TopicBlock &block : section.blocks) {
            if (block.choosePosition.isEmpty() || block.chooseTopicGroup != groupId)
                continue;
            out.chooseTopicMode = block.chooseTopicMode;
            out.topicType = section.type;
            // Pairs are taken up to the shorter list. With three numbers and two indexes, two
            // pairs are read.
            int count = block.numList.size();
            if (block.ixList.size() < count) {
                // A broken card: take only the questions that have an index.
                g_dovavodarLogger(2) << "[SheetConf::collectChooseTopicGroup]:" << "group " << groupId
                                     << " ixList size " << block.ixList.size() << " < numList size "
                                     << block.numList.size();
                count = block.ixList.size();
            }
            for (int k = 0; k < count; ++k) {
                const int num = block.numList.at(k);
                const int ix = block.ixList.at(k);
                if (!seenNums.contains(num)) {
                    seenNums.insert(num);
                    out.numList.append(num);
                }
                if (!seenIxs.contains(ix)) {
                    seenIxs.insert(ix);
                    out.ixList.append(ix);
                }
            }
            // Set only when a block matched; otherwise out stays as reset left it.
            out.chooseTopicGroup = groupId;
            out.regions.append(PageRoi{page.pageIndex, section.rect});
        }
    });
}

// The outputs are written only when the group is found. A found group with no numbers still
// returns false.
bool SheetConf::findChooseTopicGroup(int groupId, QVector<int> &numList, QVector<int> &ixList)
{
    for (const OptQuestionGroup &group : qAsConst(groups)) {
        if (group.chooseTopicGroup == groupId) {
            numList = group.numList;
            ixList = group.ixList;
            return !numList.isEmpty();
        }
    }
    return false;
}

// A section matches when its first block lists ix and has this blockIndex. An item spread over
// several sections yields one region each, in page order.
QList<PageRoi> SheetConf::getBlockRegions(int ix, const QString &blockIndex)
{
    QList<PageRoi> regions;
    forEachSubjectiveSection(sheets, [&](const PageLayout &page, const SheetSection &section) {
        const TopicBlock &first = section.blocks.first();
        if (first.ixList.contains(ix) && first.blockIndex == blockIndex)
            regions.append(PageRoi{page.pageIndex, section.rect});
    });
    return regions;
}
