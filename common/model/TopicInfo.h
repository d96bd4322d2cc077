#pragma once

#include <QJsonObject>
#include <QString>

// Base of the question items of a recognised sheet. Items are held and
// copied by value, never deleted through a base pointer.
class TopicInfo
{
public:
    virtual QJsonObject toJson() const;
    virtual void fromJson(const QJsonObject &obj);

    bool isNull() const;

    int ix = 0;
    int num = 0;
    QString type;
    // Objective answer: bit k set means option k is marked.
    int val = 0;
    QString valStr;
};
