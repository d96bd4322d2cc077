#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// One element of a ChooseTopicExcept list: an optional-question group whose
// number of answered questions is wrong, with the marks found.
class RWChooseTopicExcept
{
public:
    RWChooseTopicExcept() = default;
    explicit RWChooseTopicExcept(const QJsonObject &object);

    // False, with `errorText` set, when a key is missing; then nothing is taken.
    bool operator=(const QJsonObject &object);

    // Unreadable text gives no records; an element lacking a key gives a
    // record with group and mask 0 and its error text.
    static QList<RWChooseTopicExcept> listFromJson(const QByteArray &json);

    int chooseTopicGroup = 0;
    int val = 0;
    QString errorText;
};
