#pragma once

class QCoreApplication;

// Qt's own texts (file and folder choosers, standard buttons, context menus)
// in Chinese, beside the console's own Chinese texts.
class QtTranslations
{
public:
    // Loads Qt's Chinese catalogue from Qt's translation folder and installs
    // it on the application; false when the catalogue is not installed, and
    // Qt's texts then stay English.
    static bool install(QCoreApplication *app);
};
