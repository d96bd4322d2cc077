/*
 * Empties the group; `blockIndex` and `scores` keep their values across a reset.
 */
#include "OptQuestionGroup.h"

void OptQuestionGroup::reset()
{
    numList.clear();
    ixList.clear();
    regions.clear();
    chooseTopicMode = 0;
    chooseTopicGroup = 0;
    topicType = QStringLiteral("AnswerQuestion");
}
