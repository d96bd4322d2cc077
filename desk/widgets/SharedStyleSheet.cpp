#include "SharedStyleSheet.h"

#include <QFile>
#include <QWidget>

namespace SharedStyleSheet {

namespace {

// The resource is read once: every styled label would otherwise read it again.
QString sheetText()
{
    static const QString text = [] {
        QFile file(QStringLiteral(":/Resources/style.css"));
        return file.open(QIODevice::ReadOnly | QIODevice::Text) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return text;
}

} // namespace

void apply(QWidget *widget)
{
    const QString text = sheetText();
    if (!text.isEmpty())
        widget->setStyleSheet(text);
}

} // namespace SharedStyleSheet
