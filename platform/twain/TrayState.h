#pragma once

#include <QString>

// Which page files have left each source's tray: the name of the last one
// handed out, kept in "twain_sources.state" in the program folder so the next
// job, loaded afresh, goes on with the following page. Delete the file to
// refill every tray.
class TrayState
{
public:
    explicit TrayState(const QString &programDir);

    static QString fileName() { return QStringLiteral("twain_sources.state"); }

    QString lastPage(const QString &productName) const;
    bool setLastPage(const QString &productName, const QString &pageName);

private:
    QString m_path;
};
