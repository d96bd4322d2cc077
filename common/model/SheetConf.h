#pragma once

#include "OptQuestionGroup.h"
#include "PageLayout.h"
#include "PageRoi.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// The answer-card layout: physical sheets of front and back pages, their
// sections and question blocks. Read-only once parsed.
class SheetConf
{
public:
    // Replaces the layout by the one in the template text; false with
    // `errorText` set when the text is no answer-card template.
    bool unserialized(const QByteArray &json);
    void reset();

    // The optional-question groups, built from the layout when empty.
    QList<OptQuestionGroup> &getChooseTopicGroups();
    void collectChooseTopicGroup(OptQuestionGroup &out, int groupId);
    // Looks only at groups already built.
    bool findChooseTopicGroup(int groupId, QVector<int> &numList, QVector<int> &ixList);
    // The sections holding written-answer item `ix` (part `blockIndex`).
    QList<PageRoi> getBlockRegions(int ix, const QString &blockIndex);

    int pageCount = 0;
    bool isObjectVerticalAlign = false;
    double scale = 1.0;
    int answerSheetType = 3;
    QString paperName = QStringLiteral("unknown");
    QVector<QVector<PageLayout>> sheets;
    QString errorText;
    QList<OptQuestionGroup> groups;
};
