#pragma once

#include <QString>

// The key of every text-keyed map of question items: "ix-blockIndex" for a
// part of a question scored in several blocks, else the bare ix.
QString getTopicKey(int ix, const QString &blockIndex);
