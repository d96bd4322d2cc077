#pragma once

#include "DeskGlobalData.h"

#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

// The look the main work window lays over its form: the style sheets its
// constructor hands out, the colour swatches of the scan page and the
// category buttons of the three exception tool boxes.
namespace MainWindowStyles {

// One category button of a tool box. Its index is the last character of
// the object name, so a box holds at most ten.
struct CategoryButton
{
    QString text;
    QString objectName;
    QSize size;
};

using DeskGlobalData::ReviewMode;

QList<CategoryButton> categoryButtons(ReviewMode mode);
QString categoryButtonStyle(ReviewMode mode);
// The size of every row body; invalid where the box sets none.
QSize categoryItemSize(ReviewMode mode);

// Style sheet of each colour swatch and statistics panel, by object name.
QMap<QString, QString> swatches();

QString tabWidget();
QString linkButton();
QString caption();
QString toolBoxButton();
QString imagePreButton();
QString imageNextButton();
QString comboBox();
QString panel();
QString frame();
QString infoLabel();
QString numberLabel();
QString edit();
QString uploadButton();
QString blueButton();
QString flatBlueButton();
QString closeButton();
QString minButton();
QString moreButton();
QString menu();
QString sheetToolBoxButton();

} // namespace MainWindowStyles
