#pragma once

#include <QString>

// Style sheets the console's small dialogs share: the dark title bar, the
// outlined blue button and the picture close button.
namespace DialogStyles {

QString titleLabel();
QString outlinedButton();
QString closeButton();

} // namespace DialogStyles
