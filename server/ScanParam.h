#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The scan parameters the console sends with messages 0, 1, 10 and 18. Each
// key is present only when the message carried it with the right JSON type;
// an absent key leaves the server's value as it was.
struct ScanParam
{
    std::optional<QString> ExamId;
    std::optional<QString> SchoolId;
    std::optional<QString> SheetId;
    std::optional<QString> SubjectId;
    std::optional<QString> UserId;
    std::optional<QString> ZadeVudiName;
    std::optional<QString> ScanImagePath;
    std::optional<int> Type;
    std::optional<QString> SessionKey;
    std::optional<QString> SessionValue;
    std::optional<int> PageNum;
    std::optional<int> PageType;
    std::optional<int> answerSheetType;
    std::optional<bool> isReadRed;
    std::optional<int> Sheets;

    // False for text that is not a JSON object; then nothing is set.
    static bool parse(const QByteArray &utf8, ScanParam &out);
};
