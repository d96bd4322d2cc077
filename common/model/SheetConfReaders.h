#pragma once

#include "PageLayout.h"
#include "SheetSection.h"
#include "TopicBlock.h"

#include <QJsonObject>

// Readers of the parts of an answer-card template. They take the reading
// layout's answer-sheet type and scale, so any layout reads on any thread.
PageLayout readPageLayout(const QJsonObject &obj, int answerSheetType, double scale = 1.0,
                          bool isObjectVerticalAlign = false);
SheetSection readSheetSection(const QJsonObject &obj, int answerSheetType, double scale = 1.0);
TopicBlock readTopicBlock(const QJsonObject &obj, double scale = 1.0);

bool pageIndexLessThan(const PageLayout &a, const PageLayout &b);
