#include "InstallAppFonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

void InstallAppFonts()
{
    // "Microsoft YaHei" cannot be shipped here; the set-up script installs
    // this family in its place.
    QFont::insertSubstitution(QStringLiteral("Microsoft YaHei"), QStringLiteral("WenQuanYi Micro Hei"));

    const QString regular = QStringLiteral("./fonts/msyh.ttf");
    if (!QFile::exists(regular))
        return;
    const int id = QFontDatabase::addApplicationFont(regular);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // A file that yields no family leaves Qt's default font in place.
    if (!families.isEmpty())
        QGuiApplication::setFont(QFont(families.first(), 10));
}
