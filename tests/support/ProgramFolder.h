#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary program folder: programs copied and shared libraries linked
// from the build's program folder, the settings files written beside them,
// programs started in it. The programs still running are killed when the
// folder goes.
class ProgramFolder
{
public:
    static constexpr const char *kSourceManager = "libTWAIN_32.so";
    // Only the existence of velmo.cfg decides whether the server works.
    static constexpr const char *kVelmo = R"({"VersionLeave":1,"threshold":{"top":1,"mid":2,"down":3}})";

    ProgramFolder() = default;
    ~ProgramFolder();
    ProgramFolder(const ProgramFolder &) = delete;
    ProgramFolder &operator=(const ProgramFolder &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path(const QString &name = QString()) const;
    // Creates the missing parent folders; false unless the file is written whole.
    bool write(const QString &name, const QByteArray &content) const;

    // A copy, not a link: a program looks for velmo.cfg and conf/ beside its
    // own resolved file, the source manager for its settings beside itself.
    bool copyFromBin(const QString &name) const;
    // Links every shared library of the build's program folder not yet here.
    bool linkLibraries() const;
    // The program copied and the libraries linked.
    bool addProgram(const QString &name) const { return copyFromBin(name) && linkLibraries(); }

    bool writeVelmo(const QByteArray &content = kVelmo) const { return write(QStringLiteral("velmo.cfg"), content); }
    bool writeConf(const QByteArray &json) const { return write(QStringLiteral("conf/conf.json"), json); }

    // The source manager with the sources of `ini`; the folder feeders read
    // their pages from "pages".
    bool addSourceManager(const QByteArray &ini) const;
    // Asking SANE for scanners takes seconds and finds the machine's own:
    // off unless `ini` sets SaneDiscovery itself.
    bool writeSources(const QByteArray &ini) const;
    QString pagePath(const QString &name) const { return path(QStringLiteral("pages/") + name); }
    // The source manager's journal of calls, one entry a line.
    QStringList journal() const;
    void clearJournal() const;

    // Everything written below log/ so far.
    QString logText() const;

    // Starts a program of this folder, the folder its working directory.
    // The process belongs to the folder.
    QProcess *start(const QString &program, const QStringList &arguments = QStringList());
    // Waits until a window with `title` is registered; false at once when
    // `process` (if given) ends first.
    static bool waitForWindow(const QString &title, const QProcess *process = nullptr, int timeoutMs = 10000);
    // Why a process is not (or no longer) running, for failure messages.
    static QByteArray describe(QProcess *process);

private:
    QTemporaryDir m_dir;
    QList<QProcess *> m_processes;
};
