/*
 * Keeps the new and old values of edited items in two maps under the same key, and after each
 * addModify drops the keys whose value is back to the old one. modifiedCount and modifiedScores
 * read only the new-value map.
 */
#include "UnsavedScoreInfo.h"

namespace {

bool isObjectiveType(const QString &type)
{
    return type == QLatin1String("SingleChoice") || type == QLatin1String("MultiChoice")
        || type == QLatin1String("Judge") || type == QLatin1String("Object");
}

bool isScoredType(const QString &type)
{
    return type == QLatin1String("AnswerQuestion") || type == QLatin1String("FillBlank");
}

} // namespace

void UnsavedScoreInfo::addModify(const RightAnswerInfo &newValue, const RightAnswerInfo &oldValue)
{
    m_newValues.insert(newValue.key(), newValue);
    m_oldValues.insert(oldValue.key(), oldValue);
    removeUnchanged();
}

void UnsavedScoreInfo::removeUnchanged()
{
    // Iterates a copy because entries are removed from m_newValues inside the loop.
    const QMap<QString, RightAnswerInfo> newValues = m_newValues;
    for (auto it = newValues.constBegin(); it != newValues.constEnd(); ++it) {
        const RightAnswerInfo &m = it.value();
        const RightAnswerInfo o = m_oldValues.value(it.key());
        // A key with no old entry gives a default-constructed record. Entries whose old score is
        // -1 or whose ix changed are kept.
        if (o.score == -1.0f || o.ix != m.ix)
            continue;
        const bool unchanged = (isObjectiveType(m.type) && m.val == o.val) || (isScoredType(m.type) && m.score == o.score);
        if (unchanged) {
            m_newValues.remove(it.key());
            m_oldValues.remove(it.key());
        }
    }
}

void UnsavedScoreInfo::clear()
{
    m_oldValues.clear();
    m_newValues.clear();
}

int UnsavedScoreInfo::modifiedCount() const
{
    return m_newValues.size();
}

QMap<QString, RightAnswerInfo> &UnsavedScoreInfo::modifiedScores()
{
    return m_newValues;
}
