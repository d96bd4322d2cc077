#pragma once

class QWidget;

// The console's shared style sheet ":/Resources/style.css", which only
// RWLabel and RWCheckBox load.
namespace SharedStyleSheet {

// Gives the widget the sheet as its own; when the resource cannot be read
// the widget keeps the style it inherits.
void apply(QWidget *widget);

} // namespace SharedStyleSheet
