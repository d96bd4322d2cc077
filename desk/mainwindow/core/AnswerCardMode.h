#pragma once

#include <QByteArray>
#include <QString>

// The four values of an answer card that decide how the console scans and
// reviews it: sheets per student, answer-sheet type, paper code and page
// count, read from the layout's data.sheet.conf.
class AnswerCardMode
{
public:
    enum class Status {
        Unreadable, // the file could not be opened
        InvalidJson,
        NotObject, // valid JSON, but no object at the top
        Read,
    };

    // Reads the layout file at path.
    static AnswerCardMode readFile(const QString &path);
    // Reads a layout already in memory.
    static AnswerCardMode parse(const QByteArray &text);

    // 1 for up to two pages, else half the pages rounded up.
    static int sheetCountFor(int pages);
    // "A3" 0, "8K" 2, "16K" 3, anything else 1; exact and case-sensitive.
    static int paperCodeFor(const QString &paperType);

    Status status = Status::Unreadable;
    // The parser's message when status is InvalidJson.
    QString errorText;
    // Meaningful only when status is Read.
    int sheetCount = 1;
    int answerSheetType = 0;
    int paperType = 1;
    // Highest "pageIndex" + 1; 0 when no page was read.
    int pageCount = 0;
};
