#pragma once

#include <QByteArray>
#include <QList>
#include <QMultiHash>
#include <QObject>
#include <QString>
#include <QWidget>

// A window's form objects by name. The walk does not enter the program's own
// widgets nor the window's dialogs: their forms reuse names such as
// "widget" and "page".
namespace FormWidgets {

inline QMultiHash<QString, QObject *> formObjects(QObject *root)
{
    QMultiHash<QString, QObject *> found;
    for (QObject *object : root->children()) {
        if (!object->objectName().isEmpty())
            found.insert(object->objectName(), object);
        const char *className = object->metaObject()->className();
        const bool window = object->isWidgetType() && static_cast<QWidget *>(object)->isWindow();
        if (!window && !QByteArray(className).startsWith("RW") && qstrcmp(className, "RiskTitle") != 0)
            found.unite(formObjects(object));
    }
    return found;
}

// The one form object of that name, null when there is none or several.
template<typename T = QWidget>
T *child(QObject *root, const QString &name)
{
    const QList<QObject *> objects = formObjects(root).values(name);
    return objects.size() == 1 ? qobject_cast<T *>(objects.first()) : nullptr;
}

template<typename T = QWidget>
T *child(QObject *root, const char *name)
{
    return child<T>(root, QString::fromLatin1(name));
}

} // namespace FormWidgets
