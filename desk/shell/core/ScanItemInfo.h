#pragma once

#include <QString>
#include <QStringList>

// One scanned sheet handed to the first check, built from its stored row.
struct ScanItemInfo
{
    QStringList imagePaths; // the row's recognised images, empty parts dropped
    QString answerInfo;     // the row's AnswerInfo JSON
    QString stusysid;
    QString guid;           // of the exception row; empty for a ScanInfo row
    int filled = 0;         // 1 once filled from a database row
    int pageSheet = 0;      // which sheet of the student's card
};
