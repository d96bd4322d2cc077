#pragma once

#include <QString>
#include <QTemporaryDir>

// What another local user could leave where RuntimeDir::path() keeps our
// directory, put there for the life of the object and removed after.
// Another owner needs root; isValid() is false when the plant failed.
class PlantedRuntimeDir
{
public:
    enum Kind { WrongMode, SymbolicLink, PlainFile, OtherOwner };

    explicit PlantedRuntimeDir(Kind kind);
    ~PlantedRuntimeDir();
    PlantedRuntimeDir(const PlantedRuntimeDir &) = delete;
    PlantedRuntimeDir &operator=(const PlantedRuntimeDir &) = delete;

    static bool canPlant(Kind kind);
    bool isValid() const { return m_planted; }
    QString path() const { return m_path; }

private:
    QString m_path;
    // The private folder a symbolic link points to.
    QTemporaryDir m_elsewhere;
    bool m_planted = false;
};
