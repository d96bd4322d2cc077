/*
 * Builds the main work window's Qt style sheets, colour swatches and tool-box category buttons as
 * plain strings and value lists; nothing here touches a widget. Picture rules go through img,
 * which turns a bare file name into a url() inside the image resource folder. The title-bar,
 * picture-button and tool-box helpers fill their %n placeholders with such urls. categoryButtons,
 * categoryButtonStyle and categoryItemSize each switch on the review mode, so their three answers
 * for one mode describe the same tool box. Every function builds a fresh value on each call and
 * keeps no state.
 */
#include "MainWindowStyles.h"

#include <QStringList>

namespace MainWindowStyles {

namespace {

// The leading colon makes Qt read from the compiled-in resources, not from the disk; every picture
// rule below shares this prefix.
const QString kImg = QStringLiteral(":/Sheetdesk/Resources/img/");

// Wraps a picture name as a style-sheet url, so img("1.png") gives
// url(:/Sheetdesk/Resources/img/1.png).
QString img(const QString &name)
{
    return QStringLiteral("url(") + kImg + name + QStringLiteral(")");
}

// Turns texts into buttons in order. Each text gets two leading tabs and the object name btn_ plus
// its index, so the third entry becomes btn_2. Every button takes the same size, and callers
// change single sizes afterwards.
QList<CategoryButton> buttons(const QStringList &texts, const QSize &size)
{
    QList<CategoryButton> list;
    for (int i = 0; i < texts.size(); ++i)
        list.append({QStringLiteral("\t\t") + texts.at(i), QStringLiteral("btn_%1").arg(i), size});
    return list;
}

// A picture button of the title bar: its picture, "_press" on hover,
// "_press1" while pressed.
QString titleButton(const QString &name)
{
    // For Main_Close the three states read Main_Close.png, Main_Close_press.png and
    // Main_Close_press1.png. The multi-argument arg fills %1 to %3 in one pass, so text it inserts
    // is not scanned for placeholders again.
    return QStringLiteral("QPushButton{border-image:%1;}"
                          "QPushButton:hover{border-image:%2;border-style:inset;}"
                          "QPushButton:pressed{border-image:%3;}")
        .arg(img(name + QStringLiteral(".png")), img(name + QStringLiteral("_press.png")),
             img(name + QStringLiteral("_press1.png")));
}

// Takes one picture per state (normal, hover, pressed and disabled) as bare file names. The
// background stays transparent so the clear parts of a picture show the window behind it.
QString imageButton(const QString &normal, const QString &hover, const QString &pressed, const QString &disabled)
{
    return QStringLiteral("QPushButton{background:transparent;border-image:%1;}"
                          "QPushButton:hover{border-image:%2;}"
                          "QPushButton:pressed{border-image:%3;}"
                          "QPushButton:disabled{background-color:transparent;border-image:%4;}")
        .arg(img(normal), img(hover), img(pressed), img(disabled));
}

// first is inserted at the start of the normal state's block, so its declarations sit beside the
// shared ones. Only the trailing literal goes through arg, because the member call binds tighter
// than +, so a percent sign in first is never read as a placeholder.
QString toolBoxButtonWith(const QString &first)
{
    return QStringLiteral("QPushButton{") + first
        + QStringLiteral("border:1px;border-color:rgb(216,216,216);font-size:14px;color:rgb(102, 102, 102);"
                         "background:transparent;text-align:left;padding-left:15px;border-image:%1;}"
                         "QPushButton:hover{color:rgb(51, 51, 51);border-image:%2;}"
                         "QPushButton : pressed{color:rgb(51, 51, 51);border-image:%3;}")
              .arg(img(QStringLiteral("toolbox.png")), img(QStringLiteral("toolboxhover.png")),
                   img(QStringLiteral("toolboxselect.png")));
}

} // namespace

// Normal has seven buttons, Sheet ten and Hand eight, and each list ends with the same closing
// category.
QList<CategoryButton> categoryButtons(ReviewMode mode)
{
    switch (mode) {
    case ReviewMode::Normal:
        return buttons({QStringLiteral("准考证号无法识别"), QStringLiteral("准考证号重复"), QStringLiteral("缺考"),
                        QStringLiteral("扫描图像不合格"), QStringLiteral("客观题填涂异常"),
                        QStringLiteral("选做题异常"), QStringLiteral("已处理")},
                       // As wide as the column they stand in: wider, their
                       // arrows at the right edge fall outside it.
                       QSize(220, 32));
    // Sheet buttons are 240 wide, apart from the one narrowed below.
    case ReviewMode::Sheet: {
        QList<CategoryButton> list =
            buttons({QStringLiteral("扫描图像不合格"), QStringLiteral("页码无法识别"), QStringLiteral("准考证无法识别"),
                     QStringLiteral("重复异常"), QStringLiteral("缺页"), QStringLiteral("缺考"),
                     QStringLiteral("客观题异常"), QStringLiteral("选做题异常"), QStringLiteral("主观题异常"),
                     QStringLiteral("已处理")},
                    QSize(240, 32));
        // Index 8 is the ninth text above, the only Sheet button set back to 220.
        list[8].size = QSize(220, 32);
        return list;
    }
    case ReviewMode::Hand:
        return buttons({QStringLiteral("准考证号无法识别"), QStringLiteral("准考证号证重复"), QStringLiteral("缺考"),
                        QStringLiteral("扫描图像不合格"), QStringLiteral("客观题填涂异常"),
                        QStringLiteral("选做题异常"), QStringLiteral("主观题异常"), QStringLiteral("已处理")},
                       QSize(220, 32));
    }
    // Reached only for a mode value outside the three cases.
    return {};
}

// Sheet mode gets the tool-box rule with a 240-pixel minimum width; Normal and Hand share the
// plain rule.
QString categoryButtonStyle(ReviewMode mode)
{
    return mode == ReviewMode::Sheet ? sheetToolBoxButton() : toolBoxButton();
}

// Normal returns an invalid QSize, so that box sets no row size; Sheet and Hand rows are 240 by
// 32.
QSize categoryItemSize(ReviewMode mode)
{
    return mode == ReviewMode::Normal ? QSize() : QSize(240, 32);
}

// Keys are widget object names and values are the sheet for that widget, so a map holds one sheet
// per name. The last four entries use a QWidget selector and the others a QLabel one.
QMap<QString, QString> swatches()
{
    return {
        {QStringLiteral("label_dealred"), QStringLiteral("QLabel{background-color:rgb(255, 35, 58);border-width: 0px;}")},
        {QStringLiteral("label_dealyellow"),
         QStringLiteral("QLabel{background-color:rgb(245, 161, 0);border-width: 0px;}")},
        {QStringLiteral("label_SID_ERROR"), QStringLiteral("QLabel{background-color:rgb(250, 204, 126);}")},
        {QStringLiteral("label_SID_REPETITION"), QStringLiteral("QLabel{background-color:rgb(125, 193, 99);}")},
        {QStringLiteral("label_AS_POSITION"), QStringLiteral("QLabel{background-color:rgb(244, 169, 141);}")},
        {QStringLiteral("label_SID_LACK"), QStringLiteral("QLabel{background-color:rgb(59, 175, 218);}")},
        {QStringLiteral("label_MainTips"), QStringLiteral("QLabel{background-color:rgb(217, 226, 89);}")},
        {QStringLiteral("label_SID_ERROR_2"), QStringLiteral("QLabel{background:rgba(250,204,126,1);}")},
        {QStringLiteral("label_SID_REPETITION_2"), QStringLiteral("QLabel{background:rgba(125,193,99,1);}")},
        {QStringLiteral("label_AS_POSITION_2"), QStringLiteral("QLabel{background:rgba(244,169,141,1);}")},
        {QStringLiteral("label_AS_POSITION_4"), QStringLiteral("QLabel{background:rgba(217,226,89,1);}")},
        {QStringLiteral("label_SID_LACK_2"), QStringLiteral("QLabel{background:rgba(104,156,221,1);}")},
        {QStringLiteral("label_MainTips_2"), QStringLiteral("QLabel{background:rgba(59,175,218,1);}")},
        {QStringLiteral("label_AS_POSITION_3"), QStringLiteral("QLabel{background:rgba(245,161,0,1);}")},
        {QStringLiteral("label_AS_POSITION_5"), QStringLiteral("QLabel{background:rgba(235,131,180,1);}")},
        {QStringLiteral("widget"), QStringLiteral("QWidget{background:rgba(235,246,254,1);}")},
        {QStringLiteral("widget_10"), QStringLiteral("QWidget{background:rgba(235,246,254,1);}")},
        {QStringLiteral("labelChooseException"), QStringLiteral("QWidget{background:rgba(235,131,180,1);}")},
        {QStringLiteral("label_subject"), QStringLiteral("QWidget{background:rgba(235,131,180,1);}")},
    };
}

// Tabs are 140 by 45. The selected tab takes 1.png and blue text, and only an unselected tab under
// the mouse takes 2.png, so hovering the current tab changes nothing.
QString tabWidget()
{
    return QStringLiteral("QTabWidget::pane{border-width:0px;border-color:white;border-style:outset;border-radius:2px;"
                          "background:transparent;background-color:rgb(255,255,255);}"
                          "QTabBar::tab{width:140px;height:45px;font-size:16px;color:black;"
                          "background-color:rgb(242, 242, 242);font-family:'Microsoft YaHei';}"
                          "QTabBar::tab:selected{color:rgba(26, 158, 255, 1);border-image:%1;}"
                          "QTabBar::tab:hover:!selected{color:rgba(26, 158, 255, 1);font-size:16px;"
                          "border-image:%2;}")
        .arg(img(QStringLiteral("1.png")), img(QStringLiteral("2.png")));
}

QString linkButton()
{
    // Without a border rule Qt draws the platform's button frame, which
    // shows black on the translucent window: a link has no frame.
    return QStringLiteral("QPushButton{background-color:black;background:transparent;border:none;font-size:14px;"
                          "color:rgb(26, 158, 255);text-align:left;font-family:'Microsoft YaHei';}"
                          "QPushButton:hover{color:rgb(81, 167, 230);text-decoration:underline;}"
                          "QPushButton:pressed{color:red;text-decoration:underline;}");
}

// Bold section heading on a light grey band, its text set 15 pixels in from the left.
QString caption()
{
    return QStringLiteral("QLabel{font-size:14px;font-weight:bold;font-family: 'Microsoft YaHei';"
                          "color:rgba(85,85,85,1);background:rgba(225,226,232,1);padding-left: 15px;"
                          "border-width: 0px;}");
}

// The plain tool-box rule, with nothing placed ahead of the shared declarations.
QString toolBoxButton()
{
    return toolBoxButtonWith(QString());
}

// The same rule led by a 240-pixel minimum width, matching the width of the Sheet buttons.
QString sheetToolBoxButton()
{
    return toolBoxButtonWith(QStringLiteral("min-width:240px;"));
}

// Previous-page arrow: btn_pre.png at rest, with its select, select1 and select2 pictures for
// hover, pressed and disabled.
QString imagePreButton()
{
    return imageButton(QStringLiteral("btn_pre.png"), QStringLiteral("btn_pre_select.png"),
                       QStringLiteral("btn_pre_select1.png"), QStringLiteral("btn_pre_select2.png"));
}

// Next-page arrow, in the same four-state order as the previous-page arrow.
QString imageNextButton()
{
    return imageButton(QStringLiteral("btn_next.png"), QStringLiteral("Btn_next_select.png"),
                       QStringLiteral("Btn_next_select1.png"), QStringLiteral("Btn_next_select2.png"));
}

// The drop-down area is 30 pixels wide at the right and shows picture 3.png. outline:0 removes the
// focus rectangle of list items, and the selected item gets a light blue background.
QString comboBox()
{
    return QStringLiteral("QComboBox {border:1px solid gray;background:white;selection-color:black;"
                          "selection-background-color: white;color: black}"
                          "QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:top right;"
                          "min-width:30px;border-left-style:none;}"
                          "QComboBox::down-arrow{min-width:30px;image:%1;}"
                          "QComboBox QAbstractItemView{outline:0px;}"
                          "QComboBox QAbstractItemView::item:selected{background-color:#B2DFFF;color:black;}")
        .arg(img(QStringLiteral("3.png")));
}

// panel is frame plus a light grey background; both draw a 1-pixel grey solid border.
QString panel()
{
    return QStringLiteral("background:rgb(248,248,248);border-width: 1px;border-style: solid;"
                          "border-color: rgb(216, 216, 216);");
}

QString frame()
{
    return QStringLiteral("border-width: 1px;border-style: solid;border-color: rgb(216, 216, 216);");
}

QString infoLabel()
{
    return QStringLiteral("border-width: 0px;font-size:13px;font-family: 'Microsoft YaHei';color:rgb(17, 17, 17)");
}

QString numberLabel()
{
    return QStringLiteral("border-width: 0px;color:rgb(102,102,102);font-size:13px;font-family: 'Microsoft YaHei';"
                          "color:rgb(17, 17, 17)");
}

QString edit()
{
    // Typed text as dark as the student fields it looks up: grey reads as a
    // placeholder.
    return QStringLiteral("background:rgb(255,255,255);border-width: 1px;color:rgb(17, 17, 17);font-size:13px;"
                          "font-family: 'Microsoft YaHei'");
}

// Upload tool button: rounded and blue in its three active states, grey when disabled, with its
// text padded 8 pixels from the left.
QString uploadButton()
{
    return QStringLiteral("QToolButton{padding-left:8px;background-color:rgb(81, 167, 230);border-width:0px;"
                          "border-style:solid;border-radius:4px;color:rgb(225,250,255);font:10pt;}"
                          "QToolButton:hover{background-color:rgb(120,193,246);color:rgb(203,244,255);"
                          "border-width:0px;border-style:solid;font:10pt;}"
                          "QToolButton:pressed{background-color:rgb(46,160,243);color:rgb(203,244,255);"
                          "border-width:0px;border-style:solid;font:10pt;}"
                          "QToolButton:disabled{background-color:rgb(190,190,190);color:rgb(240,240,240);}");
}

QString blueButton()
{
    return QStringLiteral("QPushButton{background:rgba(81,167,230,1);border-width:0px;border-style:solid;"
                          "border-radius:2px;color:rgb(255,255,255);font-size:14px;}"
                          "QPushButton:hover{background-color:rgb(120,193,246);border-width:0px;"
                          "color:rgb(255,255,255);font-size:14px;}"
                          "QPushButton:pressed{background-color:rgb(46,160,243);border-width:0px;"
                          "color:rgb(255,255,255);font-size:14px;}"
                          "QPushButton:disabled{background:rgba(190,190,190,1);}");
}

// Has the same three states as blueButton but no disabled rule, so a disabled button keeps the
// blue of the base rule.
QString flatBlueButton()
{
    return QStringLiteral("QPushButton{background:rgba(81,167,230,1);border-width:0px;border-style:solid;"
                          "border-radius:2px;color:rgb(255,255,255);font-size:14px;}"
                          "QPushButton:hover{background-color:rgb(120,193,246);border-width:0px;border-style:solid;"
                          "color:rgb(255,255,255);font-size:14px;}"
                          "QPushButton:pressed{background-color:rgb(46,160,243);border-width:0px;border-style:solid;"
                          "color:rgb(255,255,255);font-size:14px;}");
}

// Title-bar close picture, built with the same three states as every title button.
QString closeButton()
{
    return titleButton(QStringLiteral("Main_Close"));
}

QString minButton()
{
    return titleButton(QStringLiteral("Main_Min"));
}

// Qt draws a drop-down arrow on a push button that has a menu. image:None hides that arrow so only
// the settings picture shows.
QString moreButton()
{
    return titleButton(QStringLiteral("Main_Setup")) + QStringLiteral("QPushButton::menu-indicator{image:None;}");
}

// Items are 14-pixel text, each underlined by a 1-pixel grey line and shown light blue when
// selected. The later padding-left and padding-top override those sides of the padding shorthand
// before them.
QString menu()
{
    return QStringLiteral("QMenu{ border: 0px solid;background:rgba(254,254,254,1);border:1px solid rgb(193,193,193);}"
                          "QMenu::item{font-size:14px;color:rgb(51, 51, 51);padding:8px 24px;padding-left:17px;"
                          "padding-top:5px;border-bottom:1px solid rgb(193,193,193);}"
                          "QMenu::item:selected{background-color:rgb(178,223,255);}");
}

} // namespace MainWindowStyles
