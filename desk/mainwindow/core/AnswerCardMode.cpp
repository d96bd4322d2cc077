/*
 * Reads an answer-card layout into sheets per student, answer-sheet type, paper code and page
 * count, plus a status. readFile opens the file and hands its bytes to parse, which checks the
 * JSON and the top-level object before reading data.sheet.conf.
 */
#include "AnswerCardMode.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>

AnswerCardMode AnswerCardMode::readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened returns the default object, whose status is Unreadable.
    if (!file.open(QIODevice::ReadOnly))
        return AnswerCardMode();
    return parse(file.readAll());
}

AnswerCardMode AnswerCardMode::parse(const QByteArray &text)
{
    AnswerCardMode mode;
    QJsonParseError error;
    // Read as UTF-8 text first: a broken sequence becomes a replacement
    // character, not a parse error.
    const QJsonDocument document = QJsonDocument::fromJson(QString::fromUtf8(text).toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        mode.status = Status::InvalidJson;
        mode.errorText = error.errorString();
        return mode;
    }
    if (!document.isObject()) {
        mode.status = Status::NotObject;
        return mode;
    }
    mode.status = Status::Read;
    // A missing or wrongly typed key anywhere on this path yields an empty object, so the defaults
    // apply: no pages, answer-sheet type 0, and paper code 1 from an empty string.
    const QJsonObject conf = document.object()["data"].toObject()["sheet"].toObject()["conf"].toObject();
    const QJsonArray pages = conf["pageSheets"].toArray();
    mode.sheetCount = sheetCountFor(pages.size());
    mode.answerSheetType = conf["answerSheetType"].toInt();
    mode.paperType = paperCodeFor(conf["paperType"].toString());
    for (const QJsonValue &page : pages)
        mode.pageCount = std::max(mode.pageCount, page.toObject()["pageIndex"].toInt() + 1);
    return mode;
}

int AnswerCardMode::sheetCountFor(int pages)
{
    // 3 pages give (3+1)/2 = 2 sheets and 5 give 3; the added 1 makes the integer division round
    // up.
    return pages <= 2 ? 1 : (pages + 1) / 2;
}

int AnswerCardMode::paperCodeFor(const QString &paperType)
{
    if (paperType == QLatin1String("A3"))
        return 0;
    if (paperType == QLatin1String("8K"))
        return 2;
    if (paperType == QLatin1String("16K"))
        return 3;
    return 1;
}
