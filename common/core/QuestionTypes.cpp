/*
 * Seven fixed question-type names; the list position is the index an answer card maps.
 */
#include "QuestionTypes.h"

const QStringList g_questionTypeNames = {
    QStringLiteral("SingleChoice"), QStringLiteral("MultiChoice"), QStringLiteral("Judge"),
    QStringLiteral("FillBlank"), QStringLiteral("AnswerQuestion"), QStringLiteral("Composition"),
    QStringLiteral("EnglishComposition"),
};
