#pragma once

#include <QString>
#include <QVector>

// One folder-feeder source of "twain_sources.ini" in the program folder:
// a section per source, named after its product name, in file order. Keys
// before the first section are the manager's own.
struct SourceConfig
{
    QString productName;
    QString folder;       // absolute; relative entries are taken from the program folder
    int resolution = 300; // of the page files, reported with every image
    int failAtPage = 0;   // this page of every job fails to transfer; 0 never
    int rate = 0;         // pages per minute at most, as a scanner of that speed; 0 as fast as asked
    bool closeRequest = false;
    bool refuseOpen = false;
    bool topDown = false; // images with rows top to bottom (negative height)

    static QString fileName() { return QStringLiteral("twain_sources.ini"); }
    // The sources of the file in `programDir`; none when it is missing.
    // `saneDiscovery` receives the SaneDiscovery key (default true).
    static QVector<SourceConfig> load(const QString &programDir, bool *saneDiscovery = nullptr);
};
