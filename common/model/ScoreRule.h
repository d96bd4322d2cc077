#pragma once

// Partial credit of a multiple-choice question: exactly the answer mask
// `val` earns `score`.
struct ScoreRule
{
    int val = 0;
    float score = 0;
};
