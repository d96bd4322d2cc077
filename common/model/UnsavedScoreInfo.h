#pragma once

#include "RightAnswerInfo.h"

#include <QMap>
#include <QString>

// Score corrections the operator has made but not yet saved: each item's
// value before and after the change, by item key.
class UnsavedScoreInfo
{
public:
    void addModify(const RightAnswerInfo &newValue, const RightAnswerInfo &oldValue);
    // Forgets the items whose new value equals the old one again.
    void removeUnchanged();
    void clear();
    int modifiedCount() const;
    QMap<QString, RightAnswerInfo> &modifiedScores();

private:
    QMap<QString, RightAnswerInfo> m_oldValues;
    QMap<QString, RightAnswerInfo> m_newValues;
};
