// Stands in for Sheetserver, Sheetdesk and Sheetupdate: copied under those
// names into a program folder, it notes its start in "started.log" of its
// working directory and then runs until it is ended.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QFile log(QStringLiteral("started.log"));
    if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // name, working directory, argument count, whether the database is there
        const QString line = QStringLiteral("%1\t%2\t%3\t%4\n")
                                 .arg(name, QDir::currentPath())
                                 .arg(argc - 1)
                                 .arg(QFile::exists(QStringLiteral("JVData.db")) ? 1 : 0);
        log.write(line.toUtf8());
        log.close();
    }
    return app.exec();
}
