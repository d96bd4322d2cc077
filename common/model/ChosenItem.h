#pragma once

// One mark the recognition found on an objective question.
struct ChosenItem
{
    int idx = 0;
    int score = 0;
};
