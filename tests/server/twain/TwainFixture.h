#pragma once

#include "CTwainHelper.h"
#include "GlobalData.h"
#include "WindowMessage.h"
#include "WindowReceiver.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

// A program folder of our own holding a copy of the source manager and its
// configuration, made the program folder for the test's duration.
class TwainProgramFolder
{
public:
    explicit TwainProgramFolder(const QByteArray &ini)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("pages"));
        QFile::copy(QStringLiteral(SHEET_BIN_DIR "/") + CTwainHelper::libraryName(),
                    path(CTwainHelper::libraryName()));
        writeIni(ini);
        GlobalData::setAppDir(m_dir.path());
    }
    ~TwainProgramFolder() { GlobalData::setAppDir(QString()); }

    void writeIni(const QByteArray &ini) const
    {
        QFile file(path(QStringLiteral("twain_sources.ini")));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(ini);
    }
    QString path(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    QString pagePath(const QString &name) const { return path(QStringLiteral("pages/") + name); }
    QStringList journal() const
    {
        QFile file(path(QStringLiteral("twain_sources.journal")));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void clearJournal() const { QFile::remove(path(QStringLiteral("twain_sources.journal"))); }

private:
    QTemporaryDir m_dir;
};

// A grey page whose pixels tell it apart from every other page.
inline QImage greyPage(int seed, int width = 41, int height = 29)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar((x * 5 + y * 11 + seed * 37) & 0xff);
    return image;
}

inline bool samePixels(const QImage &a, const QImage &b)
{
    return !a.isNull() && a.size() == b.size()
           && a.convertToFormat(QImage::Format_RGB32) == b.convertToFormat(QImage::Format_RGB32);
}
