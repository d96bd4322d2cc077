#ifndef TESTS_ENGINECASE_H
#define TESTS_ENGINECASE_H

// Shared by the engine tests: render a sheet, run the engine on its files
// and compare what it read with what was drawn.

#include "RwOmr.h"
#include "SheetRenderer.h"
#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace enginecase {

inline QByteArray fixtureCard()
{
    return TestFiles::fixture(QStringLiteral("answercard.json"));
}

// Copy of a card element whose question numbers and indexes are moved by
// `offset` and whose optional group gets a new id: the second sheet of a
// two-sheet paper.
inline QJsonValue shifted(const QJsonValue &value, int offset)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue &v : value.toArray())
            out.append(shifted(v, offset));
        return out;
    }
    if (!value.isObject())
        return value;
    QJsonObject out;
    const QJsonObject in = value.toObject();
    for (auto it = in.begin(); it != in.end(); ++it) {
        const QString key = it.key();
        if (key == "ix" || key == "num")
            out.insert(key, it.value().toInt() + offset);
        else if (key == "ixList" || key == "numList") {
            QJsonArray list;
            for (const QJsonValue &v : it.value().toArray())
                list.append(v.toInt() + offset);
            out.insert(key, list);
        } else if (key == "chooseTopicGroup")
            out.insert(key, it.value().toInt() + 1);
        else
            out.insert(key, shifted(it.value(), offset));
    }
    return out;
}

// The fixture card with a second sheet (pages 2 and 3, questions + 20).
inline QByteArray twoSheetCard()
{
    QJsonObject root = QJsonDocument::fromJson(fixtureCard()).object();
    QJsonObject data = root.value("data").toObject();
    QJsonObject sheet = data.value("sheet").toObject();
    QJsonObject conf = sheet.value("conf").toObject();
    QJsonArray pages = conf.value("pageSheets").toArray();
    const int n = pages.size();
    for (int i = 0; i < n; ++i) {
        QJsonObject page = shifted(pages.at(i), 20).toObject();
        page.insert("pageIndex", page.value("pageIndex").toInt() + n);
        pages.append(page);
    }
    conf.insert("pageSheets", pages);
    sheet.insert("conf", conf);
    data.insert("sheet", sheet);
    root.insert("data", data);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

struct Outcome
{
    int code = -1;
    std::unique_ptr<RwOmrResult> result = std::make_unique<RwOmrResult>();

    QStringList outputs() const
    {
        const QString text = QString::fromLocal8Bit(result->imagePaths);
        return text.isEmpty() ? QStringList() : text.split(',');
    }
    const RwOmrQuestion *question(int ix) const
    {
        for (const RwOmrQuestion &q : result->questions) {
            if (q.type == 0)
                break;
            if (q.ix == ix)
                return &q;
        }
        return nullptr;
    }
    int questionCount() const
    {
        int n = 0;
        while (n < RwOmrMaxQuestions && result->questions[n].type != 0)
            ++n;
        return n;
    }
};

inline QByteArray joinPaths(const QStringList &paths)
{
    return paths.isEmpty() ? QByteArray() : (paths.join(",") + ",").toLocal8Bit();
}

inline Outcome recognise(const QStringList &paths, const QByteArray &card)
{
    Outcome out;
    out.code = RwOmrDo(joinPaths(paths).constData(), card.constData(), out.result.get());
    return out;
}

// The engine's codes as the server sorts them.
inline int rowErrorCode(int code)
{
    switch (code) {
    case 0: case 14: case 15: case 16: case 18: case 21:
        return 0;
    case 17:
        return 4;
    default:
        return 1;
    }
}

// Option mask the engine must report for a question, or -1 when the marks
// drawn make it ambiguous.
inline int expectedVal(const QMap<int, SheetSpec::Mark> &marks)
{
    int val = 0;
    for (auto it = marks.begin(); it != marks.end(); ++it) {
        if (it.value() == SheetSpec::Mark::Faint)
            return -1;
        if (it.value() != SheetSpec::Mark::Erased)
            val |= 1 << it.key();
    }
    return val;
}

}

#endif
