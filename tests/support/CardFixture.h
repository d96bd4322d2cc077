/*
 * Loads the answer-card JSON fixture and builds edited copies of it for tests. valueAt reads down
 * a path one step at a time. setAt rebuilds every container along the path, because Qt's JSON
 * objects and arrays are values, and returns a new root. The path builders stack on one another:
 * confPath, then page, then section, then block. twoSheetCard uses them all to widen the card to
 * four pages.
 */
#pragma once

#include "TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

// The answer-card fixture and small edits of it, addressed by a path of
// object keys (QString) and array positions (int).
namespace CardFixture {

inline QByteArray bytes()
{
    return TestFiles::fixture(QStringLiteral("answercard.json"));
}

inline QJsonObject card()
{
    return QJsonDocument::fromJson(bytes()).object();
}

inline QByteArray toBytes(const QJsonObject &root)
{
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Only a step of QVariant::Int type indexes an array; any other step, even the string "0", is read
// as an object key. A missing key or an index out of range gives an undefined value rather than an
// error.
inline QJsonValue valueAt(const QJsonValue &root, const QVariantList &path)
{
    QJsonValue value = root;
    for (const QVariant &step : path)
        value = step.type() == QVariant::Int ? value.toArray().at(step.toInt()) : value.toObject().value(step.toString());
    return value;
}

// `value` undefined removes the key or array element.
inline QJsonValue setAt(const QJsonValue &root, const QVariantList &path, const QJsonValue &value)
{
    // Each level edits its own copy and hands it back for the parent to store. An empty path
    // therefore replaces the whole value.
    if (path.isEmpty())
        return value;
    const QVariant step = path.first();
    const QVariantList rest = path.mid(1);
    if (step.type() == QVariant::Int) {
        QJsonArray array = root.toArray();
        const int i = step.toInt();
        // Removal happens only at the last step; deeper levels are rebuilt and stored again.
        if (rest.isEmpty() && value.isUndefined())
            array.removeAt(i);
        else
            array[i] = setAt(array.at(i), rest, value);
        return array;
    }
    QJsonObject object = root.toObject();
    if (rest.isEmpty() && value.isUndefined())
        object.remove(step.toString());
    else
        object[step.toString()] = setAt(object.value(step.toString()), rest, value);
    return object;
}

inline QJsonObject setAt(const QJsonObject &root, const QVariantList &path, const QJsonValue &value)
{
    // If the result is not an object, for example with an empty path and a non-object value,
    // toObject yields an empty object.
    return setAt(QJsonValue(root), path, value).toObject();
}

inline QVariantList confPath()
{
    return {QStringLiteral("data"), QStringLiteral("sheet"), QStringLiteral("conf")};
}

inline QVariantList pagePath(int page)
{
    return confPath() << QStringLiteral("pageSheets") << page;
}

inline QVariantList sectionPath(int page, int section)
{
    return pagePath(page) << QStringLiteral("sections") << section;
}

inline QVariantList blockPath(int page, int section, int block)
{
    // For example, blockPath(0, 1, 2) gives
    // data/sheet/conf/pageSheets/0/sections/1/contents/branch/2.
    return sectionPath(page, section) << QStringLiteral("contents") << QStringLiteral("branch") << block;
}

inline QJsonObject rect(double top, double left, double width, double height)
{
    return {{QStringLiteral("top"), top}, {QStringLiteral("left"), left},
            {QStringLiteral("width"), width}, {QStringLiteral("height"), height}};
}

// The fixture on two sheets (four pages, copies of its first).
inline QByteArray twoSheetCard()
{
    QJsonObject root = card();
    const QJsonObject firstPage = valueAt(root, pagePath(0)).toObject();
    QJsonArray pages;
    // Each copy gets its own pageIndex, 0 to 3. The new array replaces pageSheets whole, so the
    // fixture's later pages are dropped.
    for (int index = 0; index < 4; ++index) {
        QJsonObject page = firstPage;
        page[QStringLiteral("pageIndex")] = index;
        pages.append(page);
    }
    return toBytes(setAt(root, confPath() << QStringLiteral("pageSheets"), pages));
}

} // namespace CardFixture
