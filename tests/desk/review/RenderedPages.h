#pragma once

#include "SheetImages.h"

#include <QDir>
#include <QStringList>

// The two rendered pages of one student's sheet in the working folder.
inline QStringList renderedPages(const QString &admissionNumber)
{
    SheetImages images;
    SheetSpec spec;
    spec.admissionNumber = admissionNumber;
    return images.render(spec, QDir::currentPath(), QStringLiteral("stu")).paths;
}
