#pragma once

#include "TestFiles.h"

#include <QDirIterator>
#include <QStringList>

// The lines of every log file below ./log (the loggers move into a folder
// per exam once the exam context is set) that contain `text`.
namespace LogFiles {

inline QStringList linesWith(const QString &text)
{
    QStringList found;
    QDirIterator files(QStringLiteral("log"), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        for (const QString &line : TestFiles::readLines(files.next())) {
            if (line.contains(text))
                found << line;
        }
    }
    return found;
}

} // namespace LogFiles
