/*
 * Reads the folder-feeder sources from the configuration file in the program folder, one line at a
 * time. Blank lines and lines starting with '#' or ';' are skipped. A "[name]" line starts a new
 * SourceConfig whose folder defaults to the program folder. Each "key=value" line then fills in
 * the latest section, while before the first section only SaneDiscovery is read. Unknown keys are
 * ignored.
 */
#include "SourceConfig.h"

#include "ProductName.h"

#include <QDir>
#include <QFile>

namespace {

// Only "true", in any case, or "1" is true; "yes" is false.
bool isTrue(const QString &value)
{
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == QLatin1String("1");
}

// toInt gives 0 for text that is not a number. So Resolution "abc" becomes 1 after the clamp,
// 50000 becomes 32767, and a FailAtPage of -3 becomes 0.
void apply(SourceConfig *config, const QString &key, const QString &value, const QDir &programDir)
{
    if (key == QLatin1String("Folder"))
        config->folder = QDir::cleanPath(programDir.absoluteFilePath(value));
    else if (key == QLatin1String("Resolution"))
        config->resolution = qBound(1, value.toInt(), 32767);
    else if (key == QLatin1String("FailAtPage"))
        config->failAtPage = qMax(0, value.toInt());
    else if (key == QLatin1String("Rate"))
        config->rate = qMax(0, value.toInt());
    else if (key == QLatin1String("CloseRequest"))
        config->closeRequest = isTrue(value);
    else if (key == QLatin1String("RefuseOpen"))
        config->refuseOpen = isTrue(value);
    else if (key == QLatin1String("TopDown"))
        config->topDown = isTrue(value);
}

} // namespace

QVector<SourceConfig> SourceConfig::load(const QString &programDir, bool *saneDiscovery)
{
    if (saneDiscovery)
        *saneDiscovery = true;
    QVector<SourceConfig> sources;
    const QDir dir(programDir);
    QFile file(dir.filePath(fileName()));
    if (!file.open(QIODevice::ReadOnly))
        return sources;
    // trimmed() also strips a trailing '\r', so files with CRLF line ends read the same.
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            SourceConfig config;
            config.productName = ProductName::listed(line.mid(1, line.size() - 2));
            config.folder = dir.absolutePath();
            sources.append(config);
            continue;
        }
        // The key ends at the first '=', so a value may contain '='. A line without one is
        // skipped.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        // A key repeated in a section overwrites the earlier value.
        if (!sources.isEmpty())
            apply(&sources.last(), key, value, dir);
        else if (key == QLatin1String("SaneDiscovery") && saneDiscovery)
            *saneDiscovery = isTrue(value);
    }
    return sources;
}
