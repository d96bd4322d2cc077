#pragma once

#include <QStringList>

// Question-type names indexed from 0, as the answer-card reader maps them.
extern const QStringList g_questionTypeNames;
