#pragma once

#include <QString>

// One school of an exam ("getSchools" reply).
struct SchoolItemInfo
{
    QString id;
    QString name;
    QString addr;
};
