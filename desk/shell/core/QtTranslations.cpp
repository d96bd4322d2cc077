/*
 * Loads Qt's own Chinese translation catalogue and installs it on the application at start-up.
 */
#include "QtTranslations.h"

#include "Loggers.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool QtTranslations::install(QCoreApplication *app)
{
    // The translator is parented to the application, so an installed one lives as long as the
    // application; a failed one is deleted at once.
    auto *translator = new QTranslator(app);
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qt"), QStringLiteral("_"),
                          folder)) {
        g_dovavodarLogger(2) << "[QtTranslations::install]:no Chinese Qt catalogue in" << folder;
        delete translator;
        return false;
    }
    return app->installTranslator(translator);
}
