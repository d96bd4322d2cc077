// Stands in for Sheetserver, Sheetdesk and Sheetupdate: copied under those
// names into a program folder, it notes its start in "started.log" of its
// working directory and then runs until it is ended. A line "<name> <ms>"
// of "term.conf" there makes it take SIGTERM as a request: it notes
// "<name>\tasked" in "ended.log", then "<name>\tended" once it ends, <ms>
// later; "<name> ignore" makes it ignore the signal.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_termPipe[2] = {-1, -1};

void onTerm(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_termPipe[1], &byte, 1);
}

void note(const QString &file, const QString &line)
{
    QFile log(file);
    if (log.open(QIODevice::WriteOnly | QIODevice::Append))
        log.write(line.toUtf8() + '\n');
}

// What "term.conf" says of this program: empty when nothing.
QString termRule(const QString &name)
{
    QFile conf(QStringLiteral("term.conf"));
    if (!conf.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : conf.readAll().split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 2 && QString::fromUtf8(words.at(0)) == name)
            return QString::fromUtf8(words.at(1));
    }
    return QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString name = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // name, working directory, argument count, whether the database is there
    note(QStringLiteral("started.log"), QStringLiteral("%1\t%2\t%3\t%4")
                                            .arg(name, QDir::currentPath())
                                            .arg(argc - 1)
                                            .arg(QFile::exists(QStringLiteral("JVData.db")) ? 1 : 0));

    const QString rule = termRule(name);
    if (rule == QLatin1String("ignore")) {
        std::signal(SIGTERM, SIG_IGN);
    } else if (!rule.isEmpty() && ::pipe2(g_termPipe, O_CLOEXEC) == 0) {
        std::signal(SIGTERM, onTerm);
        auto *notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, [notifier, name, rule] {
            notifier->setEnabled(false);
            note(QStringLiteral("ended.log"), name + QStringLiteral("\tasked"));
            QTimer::singleShot(rule.toInt(), [name] {
                note(QStringLiteral("ended.log"), name + QStringLiteral("\tended"));
                QCoreApplication::quit();
            });
        });
    }
    return app.exec();
}
