/*
 * Each call builds a fresh style sheet string; widgets apply it with setStyleSheet.
 */
#include "DialogStyles.h"

namespace DialogStyles {

QString titleLabel()
{
    return QStringLiteral("QLabel{border-top-left-radius:3px;border-top-right-radius:3px;color:rgb(255,255,255);"
                          "font-size: 16px;padding-left:23px;font-family: 'Microsoft YaHei';"
                          "background-color: rgb(56, 58, 66);}");
}

QString outlinedButton()
{
    // Shared by hover and pressed: the outlined button fills solid blue with white text.
    const QString filled = QStringLiteral("{background-color: rgb(81,167,230);border-width: 2px;border-style: solid;"
                                          "color:rgb(255,255,255);font-size: 14px;font-family: 'Microsoft YaHei';}");
    // Only whitespace between the rules; the style sheet parser ignores it.
    const QString indent(25, QLatin1Char(' '));
    return QStringLiteral("QPushButton{border-color:rgb(81,167,230);border-width: 1px;border-radius: 3px;"
                          "border-style: solid;color:rgb(81,167,230);font-size: 14px;"
                          "font-family: 'Microsoft YaHei';}")
        + indent + QStringLiteral("QPushButton:hover") + filled + indent + QStringLiteral("QPushButton:pressed")
        + filled;
}

QString closeButton()
{
    // Hover and pressed use the same pressed image; the tabs are whitespace between rules.
    return QStringLiteral("QPushButton{border-image:url(:/Sheetdesk/Resources/img/Main_Close.png);"
                          "background: transparent;border: 0px;font-size: 14px}\t\t\t "
                          "QPushButton:hover{border-image: url(:/Sheetdesk/Resources/img/Main_Close_press.png);"
                          "border-style: inset;}\t\t\t "
                          "QPushButton:pressed{border-image: url(:/Sheetdesk/Resources/img/Main_Close_press.png);}");
}

} // namespace DialogStyles
