#pragma once

#include "AnswerQuestionInfo.h"

// A fill-in item: scored like a written answer, kept apart from them.
class FillBlankInfo final : public AnswerQuestionInfo
{
};
