#include "SharedStyleSheet.h"

#include <QFile>
#include <QWidget>

namespace SharedStyleSheet {

void apply(QWidget *widget)
{
    QFile file(QStringLiteral(":/Resources/style.css"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    widget->setStyleSheet(QString::fromUtf8(file.readAll()));
}

} // namespace SharedStyleSheet
