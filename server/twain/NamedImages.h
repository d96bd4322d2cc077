#pragma once

#include <QSet>
#include <QString>

#include <optional>

// The image files the local database names: the file names of every path in
// Imagepath and OcrImagepath of ScanInfo and ScanInfoError (comma-separated
// lists). Empty optional when the rows cannot be read. On the thread that
// opened the database.
class NamedImages
{
public:
    static std::optional<QSet<QString>> fileNames();
};
