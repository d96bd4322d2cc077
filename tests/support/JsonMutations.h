#pragma once

#include "CardFixture.h"

#include <QList>
#include <QRandomGenerator>
#include <QtTest>

// Broken copies of a JSON document for the readers' robustness tests, as
// rows of a QByteArray column: cut short, one value of a wrong type, one
// value removed.
namespace JsonMutations {

inline void collectPaths(const QJsonValue &value, const QVariantList &path, QList<QVariantList> &paths)
{
    if (!path.isEmpty())
        paths.append(path);
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            collectPaths(it.value(), QVariantList(path) << it.key(), paths);
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (int i = 0; i < array.size(); ++i)
            collectPaths(array.at(i), QVariantList(path) << i, paths);
    }
}

// Every key and array position below `root`, as paths for CardFixture::setAt.
inline QList<QVariantList> allPaths(const QJsonValue &root)
{
    QList<QVariantList> paths;
    collectPaths(root, {}, paths);
    return paths;
}

// 80 cuts, 160 wrong values drawn from `wrongValues` and 60 removals of
// `original`, whose object is `root`, at random places.
inline void addMutatedRows(const QByteArray &original, const QJsonObject &root, const QList<QJsonValue> &wrongValues,
                           QRandomGenerator &random)
{
    const QList<QVariantList> paths = allPaths(root);
    for (int i = 0; i < 80; ++i) {
        const int cut = random.bounded(original.size());
        QTest::addRow("cut at %d", cut) << original.left(cut);
    }
    for (int i = 0; i < 160; ++i) {
        const QVariantList path = paths.at(random.bounded(paths.size()));
        const QJsonValue value = wrongValues.at(random.bounded(wrongValues.size()));
        QTest::addRow("wrong type %d", i) << CardFixture::toBytes(CardFixture::setAt(root, path, value));
    }
    for (int i = 0; i < 60; ++i) {
        const QVariantList path = paths.at(random.bounded(paths.size()));
        QTest::addRow("removed %d", i) << CardFixture::toBytes(CardFixture::setAt(root, path, QJsonValue::Undefined));
    }
}

} // namespace JsonMutations
