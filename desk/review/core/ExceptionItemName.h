#pragma once

#include "ReviewLoader.h"

#include <QString>

// The object names of the exception rows' buttons: the category's stem and
// the item index, with "Handle" for the action button and the absent
// category's "MissUnHandle"/"SheetMissUnHandle" for the second one.
class ExceptionItemName
{
public:
    using Mode = ReviewLoader::Mode;
    enum class Role { Item, Action, SecondAction };

    struct Decoded
    {
        int category = -1;
        int index = -1;
        Role role = Role::Item;
        bool isValid() const { return category >= 0; }
    };

    static QString stem(Mode mode, int category);
    // The category's name in its group title.
    static QString categoryName(Mode mode, int category);
    // The group title: two tabs, the name and, with items, their count.
    static QString title(Mode mode, int category, int items);
    // The absent category of the mode (the one with a second action).
    static int absentCategory(Mode mode);
    // Handled category: the last one.
    static int handledCategory(Mode mode);

    static QString name(Mode mode, int category, int index, Role role);
    // Invalid when the name is none of the mode's.
    static Decoded decode(Mode mode, const QString &objectName);
};
