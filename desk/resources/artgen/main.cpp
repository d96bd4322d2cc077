// Paints every picture of the console as plain flat shapes and writes them
// below the folder given as the only argument (desk/resources):
//   img/             resource prefix /Sheetdesk/Resources
//   Resources/img/   resource prefix /
//   bin/img/         copied into the program folder by the build
#include "ArtPainter.h"
#include "InstallAppFonts.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QMap>
#include <QTextStream>

using namespace ArtPainter;
namespace P = ArtPainter::Palette;

namespace {

// The title text drawn on both window backgrounds, the login heading and the version picture.
const QString kTitle = QStringLiteral("Marlune扫描工具");

// Collects every picture, keyed by its path relative to the output folder, until main writes them
// all. QMap keeps keys sorted, so files are written in path order, and a second put with the same
// path replaces the earlier picture.
QMap<QString, QImage> g_art;

// Only records the picture. Nothing reaches disk until main walks g_art after every painter has
// run.
void put(const QString &path, const QImage &image)
{
    g_art.insert(path, image);
}

// Shrinks the image's rectangle by `by` on every side. For example, a 26 by 26 image inset by 8
// gives QRectF(8, 8, 10, 10).
QRectF inset(const QImage &image, qreal by)
{
    return QRectF(image.rect()).adjusted(by, by, -by, -by);
}

// A title-bar button in its three states: normal, hover (`_press`, the Parts'
// naming), pressed (`_press1`), or the login window's order of the same.
enum class Glyph { Cross, Dash, Bars };

// Paints a 26 px rounded square with corner radius 4 and draws the glyph in the 10 px square left
// by an 8 px inset.
QImage titleButton(Glyph glyph, const QColor &background, const QColor &color)
{
    QImage image = roundedRect(QSize(26, 26), background, Qt::transparent, 4);
    const QRectF r = inset(image, 8);
    switch (glyph) {
    case Glyph::Cross:
        cross(image, r, color, 2);
        break;
    case Glyph::Dash:
        dash(image, r, color, 2);
        break;
    case Glyph::Bars:
        // The bars are squeezed by 1 px at the top and 1 px at the bottom, so the three lines fit
        // an 8 px high box inside the 10 px square.
        bars(image, r.adjusted(0, 1, 0, -1), color, 2);
        break;
    }
    return image;
}

// The main window's buttons get three pictures each: the plain name, `_press` and `_press1`. They
// use a transparent, a faint white (alpha 50) and a faint black (alpha 60) background, always with
// a white glyph.
void titleButtons()
{
    const QColor hover(255, 255, 255, 50);
    const QColor pressed(0, 0, 0, 60);
    const struct
    {
        const char *name;
        Glyph glyph;
    } main[] = {{"Main_Close", Glyph::Cross}, {"Main_Min", Glyph::Dash}, {"Main_Setup", Glyph::Bars}};
    for (const auto &b : main) {
        // Builds names such as "img/Main_Close", to which each state adds its suffix and ".png".
        const QString base = QStringLiteral("img/%1").arg(QLatin1String(b.name));
        put(base + QStringLiteral(".png"), titleButton(b.glyph, Qt::transparent, P::white));
        put(base + QStringLiteral("_press.png"), titleButton(b.glyph, hover, P::white));
        put(base + QStringLiteral("_press1.png"), titleButton(b.glyph, pressed, P::white));
    }
    // The login window shows "_press" normally, the plain name on hover.
    const struct
    {
        const char *name;
        Glyph glyph;
    } login[] = {{"login_close", Glyph::Cross}, {"login_Min", Glyph::Dash}};
    for (const auto &b : login) {
        const QString base = QStringLiteral("img/%1").arg(QLatin1String(b.name));
        put(base + QStringLiteral("_press.png"), titleButton(b.glyph, Qt::transparent, P::white));
        put(base + QStringLiteral(".png"), titleButton(b.glyph, hover, P::white));
        put(base + QStringLiteral("1.png"), titleButton(b.glyph, pressed, P::white));
    }
}

// Fills the whole canvas with `body`, lays a title-coloured band of `titleHeight` px across the
// top, and writes the title in white within that band.
QImage background(const QSize &size, int titleHeight, const QColor &body)
{
    QImage image = canvas(size, body);
    band(image, QRectF(0, 0, size.width(), titleHeight), P::title);
    text(image, QRectF(0, 0, size.width(), titleHeight), kTitle, P::white, 16, true);
    return image;
}

void backgrounds()
{
    // The login background is 1080 by 710 with a 36 px title band. It gets a white card with a 1
    // px border at (360, 200), 360 by 400, and a 36 px heading in the strip from y 90 to 170.
    QImage login = background(QSize(1080, 710), 36, QColor(235, 244, 252));
    {
        // The block ends the painter before the next helper paints the same image, because Qt lets
        // only one painter at a time work on a paint device.
        QPainter painter;
        begin(painter, login);
        painter.setPen(QPen(P::line, 1));
        painter.setBrush(P::white);
        painter.drawRoundedRect(QRectF(360, 200, 360, 400), 6, 6);
    }
    text(login, QRectF(0, 90, 1080, 80), kTitle, P::title, 36, true);
    put(QStringLiteral("img/Loginground.png"), login);

    // The main window background, which JVMainWindows::paintEvent loads from
    // :/Sheetdesk/Resources/img/Main1.png and stretches over the whole window. Its title band is
    // 50 px high.
    put(QStringLiteral("img/Main1.png"), background(QSize(1080, 710), 50, P::panel));

    QImage version = roundedRect(QSize(410, 80), QColor(235, 246, 254), P::line, 4);
    text(version, QRectF(0, 0, 410, 80), kTitle, P::blue, 18, true);
    put(QStringLiteral("img/version1.png"), version);

    // A light strip, 961 by 135, marked only by a 6 px blue bar down its left edge.
    QImage summary = canvas(QSize(961, 135), QColor(235, 246, 254));
    band(summary, QRectF(0, 0, 6, 135), P::blue);
    put(QStringLiteral("img/ScanInfoTitle.png"), summary);

    // A 120 by 40 dark rounded box at alpha 200, so whatever lies behind it shows through
    // slightly.
    put(QStringLiteral("img/ShowDetal.png"), roundedRect(QSize(120, 40), QColor(56, 58, 66, 200), Qt::transparent, 6));
}

// Draws the label in white, 16 px bold, over the whole of a rounded button of corner radius 3.
QImage labelledButton(const QSize &size, const QColor &fill, const QString &label)
{
    QImage image = roundedRect(size, fill, Qt::transparent, 3);
    text(image, image.rect(), label, P::white, 16, true);
    return image;
}

// The login buttons, the notice horn and the program icon.
void loginAndIcon()
{
    put(QStringLiteral("img/login2.png"), labelledButton(QSize(272, 34), P::blue, QStringLiteral("登 录")));
    put(QStringLiteral("img/Login1.png"), labelledButton(QSize(272, 34), P::lightBlue, QStringLiteral("登 录")));

    QImage horn = canvas(QSize(34, 28));
    {
        QPainter painter;
        begin(painter, horn);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(247, 188, 65));
        // The horn's six corners form a narrow body from x 4 to 11, y 10 to 18, which widens to a
        // mouth at x 22 running from y 3 to 25.
        const QPointF cone[] = {{4, 10}, {11, 10}, {22, 3}, {22, 25}, {11, 18}, {4, 18}};
        painter.drawPolygon(cone, 6);
    }
    // Draws a 2 px wave in the 14 px square to the right of the mouth. It starts at -50 degrees
    // and spans 100, so it is symmetric about angle zero.
    arc(horn, QRectF(16, 7, 14, 14), QColor(247, 188, 65), 2, -50, 100);
    put(QStringLiteral("img/horn.png"), horn);

    // The program icon: a white sheet with three lines on blue.
    QImage icon = roundedRect(QSize(48, 48), P::blue, Qt::transparent, 9);
    {
        QPainter painter;
        begin(painter, icon);
        painter.setPen(Qt::NoPen);
        painter.setBrush(P::white);
        painter.drawRoundedRect(QRectF(13, 9, 22, 30), 2, 2);
    }
    bars(icon, QRectF(17, 17, 14, 14), P::blue, 2);
    // QImageWriter picks the format from the ".ico" suffix. If no writer for that format is
    // present, main reports the error and exits with 1.
    put(QStringLiteral("img/ZUVadiDidu.ico"), icon);
}

void viewerButtons()
{
    // Viewer tools: zoom in, zoom out, rotate; normal, hover, pressed.
    const QColor states[] = {P::white, P::lightBlue, P::darkBlue};
    // Each suffix pairs with the colour at the same index in states, giving names such as
    // img/bigPress.png and img/SmallPress1.png.
    const char *suffix[] = {"", "Press", "Press1"};
    for (int s = 0; s < 3; ++s) {
        QImage big = canvas(QSize(30, 30));
        // On a 30 px canvas, an inset of 5 leaves a 20 px square for each magnifier.
        magnifier(big, inset(big, 5), states[s], 2, QStringLiteral("+"));
        put(QStringLiteral("img/big%1.png").arg(QLatin1String(suffix[s])), big);
        QImage small = canvas(QSize(30, 30));
        magnifier(small, inset(small, 5), states[s], 2, QStringLiteral("-"));
        put(QStringLiteral("img/Small%1.png").arg(QLatin1String(suffix[s])), small);
        QImage rotate = canvas(QSize(30, 30));
        // The inset of 7 leaves a 16 px square. The arc starts at 120 degrees and turns 280
        // degrees the other way, with an arrow head at its end.
        arc(rotate, inset(rotate, 7), states[s], 2, 120, -280, true);
        put(QStringLiteral("img/Rotate%1.png").arg(QLatin1String(suffix[s])), rotate);
    }

    // Paging strips beside the sheet view: normal, hover, pressed, disabled.
    const QColor strip[] = {QColor(0, 0, 0, 40), QColor(81, 167, 230, 160), QColor(46, 160, 243, 220),
                            QColor(0, 0, 0, 15)};
    // The pre and next names line up by index with strip[], and the loop's s selects all three
    // together.
    const QString pre[] = {QStringLiteral("btn_pre"), QStringLiteral("btn_pre_select"),
                           QStringLiteral("btn_pre_select1"), QStringLiteral("btn_pre_select2")};
    const QString next[] = {QStringLiteral("btn_next"), QStringLiteral("Btn_next_select"),
                            QStringLiteral("Btn_next_select1"), QStringLiteral("Btn_next_select2")};
    for (int s = 0; s < 4; ++s) {
        // Only the disabled strip, s equal to 3, gets a half-faded white mark, at alpha 120.
        const QColor mark = s == 3 ? QColor(255, 255, 255, 120) : P::white;
        QImage left = roundedRect(QSize(26, 150), strip[s], Qt::transparent, 4);
        // The 8 by 24 box spans x 9 to 17 and y 63 to 87, which centres the chevron at (13, 75),
        // the middle of the 26 by 150 strip.
        chevron(left, QRectF(9, 63, 8, 24), Qt::LeftArrow, mark, 2.5);
        put(QStringLiteral("img/%1.png").arg(pre[s]), left);
        QImage right = roundedRect(QSize(26, 150), strip[s], Qt::transparent, 4);
        chevron(right, QRectF(9, 63, 8, 24), Qt::RightArrow, mark, 2.5);
        put(QStringLiteral("img/%1.png").arg(next[s]), right);
    }
}

void tabsAndRows()
{
    // Tabs: selected (1) and hovered (2); the drop-down arrow (3).
    QImage tab = canvas(QSize(140, 45), P::white);
    // The selected tab's blue bar fills the bottom 3 rows, y 42 to 44. The hovered tab's lighter
    // bar fills only the last 2.
    band(tab, QRectF(0, 42, 140, 3), P::blue);
    put(QStringLiteral("img/1.png"), tab);
    QImage tabHover = canvas(QSize(140, 45), QColor(248, 248, 248));
    band(tabHover, QRectF(0, 43, 140, 2), P::lightBlue);
    put(QStringLiteral("img/2.png"), tabHover);
    QImage arrow = canvas(QSize(30, 20));
    // The 10 by 6 box at (10, 7) centres the down arrow at (15, 10) in the 30 by 20 picture.
    chevron(arrow, QRectF(10, 7, 10, 6), Qt::DownArrow, P::darkGrey, 2);
    put(QStringLiteral("img/3.png"), arrow);

    // Tool-box headers: normal, hover, selected.
    const struct
    {
        const char *name;
        QColor fill;
        QColor mark;
        Qt::ArrowType direction;
    } headers[] = {{"toolbox", QColor(248, 248, 248), P::grey, Qt::RightArrow},
                   // Deep enough for the white text of the review's headers and
                   // for the dark grey of the other tool-box buttons alike.
                   {"toolboxhover", QColor(56, 140, 215), P::white, Qt::RightArrow},
                   {"toolboxselect", QColor(30, 110, 190), P::white, Qt::DownArrow}};
    for (const auto &h : headers) {
        QImage header = canvas(QSize(240, 32), h.fill);
        // A 1 px divider on the header's last row, y 31.
        band(header, QRectF(0, 31, 240, 1), P::line);
        // Both boxes are centred on (221, 16): a 6 by 10 box for the right arrow and a 10 by 6 box
        // for the down arrow. The chevron therefore turns in place, vertically centred in the 32
        // px header, when a header becomes selected.
        const QRectF mark = h.direction == Qt::RightArrow ? QRectF(218, 11, 6, 10) : QRectF(216, 13, 10, 6);
        chevron(header, mark, h.direction, h.mark, 2);
        put(QStringLiteral("img/%1.png").arg(QLatin1String(h.name)), header);
    }

    // Row backgrounds: the student list's selected row; the tool box's shown
    // row (selected) and other rows (selected1).
    QImage row = canvas(QSize(240, 40), QColor(220, 222, 230));
    // The selected rows are marked by a 3 px blue bar at their left edge.
    band(row, QRectF(0, 0, 3, 40), P::blue);
    put(QStringLiteral("img/selected_normal.png"), row);
    QImage shown = canvas(QSize(240, 32), QColor(221, 244, 253));
    band(shown, QRectF(0, 0, 3, 32), P::blue);
    put(QStringLiteral("img/selected.png"), shown);
    // The unselected tool-box row is plain white, the same size as the shown row, so swapping the
    // pictures does not move the row.
    put(QStringLiteral("img/selected1.png"), canvas(QSize(240, 32), P::white));
}

// The three placeholders share one 143 by 116 framed card, so they can stand in for one another in
// the same spot.
void placeholders()
{
    // Placeholders: no picture, no exception, nothing found.
    QImage noPic = roundedRect(QSize(143, 116), P::panel, P::line, 6);
    {
        QPainter painter;
        begin(painter, noPic);
        painter.setPen(Qt::NoPen);
        painter.setBrush(P::line);
        // Five points, all starting and ending on y 92, trace two peaks: a larger one at (60, 48)
        // and a smaller one at (95, 58). A disc is drawn at the upper right.
        const QPointF hills[] = {{25, 92}, {60, 48}, {80, 72}, {95, 58}, {120, 92}};
        painter.drawPolygon(hills, 5);
        painter.drawEllipse(QRectF(96, 22, 18, 18));
    }
    put(QStringLiteral("img/noPic.png"), noPic);
    QImage noException = roundedRect(QSize(143, 116), P::panel, P::line, 6);
    // The 56 px circle centred at (72, 58) sits at the middle of the 143 by 116 card. The tick
    // inside it is drawn in the same green.
    circle(noException, QRectF(44, 30, 56, 56), P::white, P::green, 3);
    tick(noException, QRectF(58, 47, 28, 22), P::green, 4);
    put(QStringLiteral("img/noPic1.png"), noException);
    QImage noData = roundedRect(QSize(143, 116), P::panel, P::line, 6);
    magnifier(noData, QRectF(46, 30, 52, 52), P::grey, 4, QString());
    put(QStringLiteral("img/NoData.png"), noData);

    // The handled stamp.
    QImage stamp = roundedRect(QSize(166, 40), QColor(255, 255, 255, 0), P::red, 6);
    text(stamp, stamp.rect(), QStringLiteral("已处理"), P::red, 20, true);
    put(QStringLiteral("img/pic1.png"), stamp);
}

void pageIcons()
{
    // Small icons of the scan and records pages and the title bar.
    QImage exam = roundedRect(QSize(20, 20), P::blue, Qt::transparent, 3);
    bars(exam, QRectF(5, 6, 10, 8), P::white, 1.5);
    put(QStringLiteral("img/test.png"), exam);
    QImage subject = canvas(QSize(17, 17));
    circle(subject, QRectF(1, 1, 15, 15), P::blue, Qt::transparent, 0);
    tick(subject, QRectF(5, 5, 8, 7), P::white, 1.5);
    put(QStringLiteral("img/subject.png"), subject);
    // A 1 by 18 strip of translucent white, used as a thin vertical divider.
    put(QStringLiteral("img/separator.png"), canvas(QSize(1, 18), QColor(255, 255, 255, 160)));
    QImage records = roundedRect(QSize(24, 22), P::blue, Qt::transparent, 3);
    bars(records, QRectF(6, 6, 12, 10), P::white, 1.5);
    put(QStringLiteral("img/Recordthedetails.png"), records);
    QImage upload = canvas(QSize(20, 20));
    // The up chevron spans x 5 to 15, centred on x 10. The stem drawn next runs down from y 5 to
    // 16 at x 10, so the two join into one arrow.
    chevron(upload, QRectF(5, 4, 10, 6), Qt::UpArrow, P::white, 2);
    {
        QPainter painter;
        begin(painter, upload);
        painter.setPen(QPen(P::white, 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(10, 5), QPointF(10, 16));
    }
    put(QStringLiteral("img/UploadStuInfo.png"), upload);
    QImage user = canvas(QSize(14, 16));
    circle(user, QRectF(4, 1, 6, 6), P::white, Qt::transparent, 0);
    {
        QPainter painter;
        begin(painter, user);
        painter.setPen(Qt::NoPen);
        painter.setBrush(P::white);
        // Angles for drawChord are in sixteenths of a degree, so 0 to 180 * 16 keeps the top half
        // of the 12 by 14 ellipse. That gives shoulders from y 8 to 15, below the head circle at y
        // 1 to 7.
        painter.drawChord(QRectF(1, 8, 12, 14), 0, 180 * 16);
    }
    put(QStringLiteral("img/lableuser.png"), user);
    QImage scan = canvas(QSize(21, 21));
    circle(scan, QRectF(1, 1, 19, 19), P::blue, Qt::transparent, 0);
    // A rectangle 1 px high at y 10 puts the 2 px dash across the middle of the 21 px disc.
    dash(scan, QRectF(5, 10, 11, 1), P::white, 2);
    put(QStringLiteral("img/sacn.png"), scan);
}

// Only runs the five painters in turn; each of them adds its own pictures to g_art.
void buttonsAndIcons()
{
    loginAndIcon();
    viewerButtons();
    tabsAndRows();
    placeholders();
    pageIcons();
}

// These pictures go below Resources/img, which the header comment maps to the resource prefix "/".
void reviewPictures()
{
    // Check boxes and radio buttons.
    QImage checked = roundedRect(QSize(15, 15), P::blue, Qt::transparent, 2);
    tick(checked, QRectF(3.5, 4, 8, 6.5), P::white, 1.8);
    put(QStringLiteral("Resources/img/check_checked.png"), checked);
    // The size of the ticked box: an unticked one must fit a 16 px check box too.
    put(QStringLiteral("Resources/img/check_normal.png"), roundedRect(QSize(15, 15), P::white, QColor(180, 180, 180), 2));
    put(QStringLiteral("Resources/img/check_hover.png"), roundedRect(QSize(15, 15), P::white, P::blue, 2));
    QImage radioOn = canvas(QSize(16, 16));
    circle(radioOn, QRectF(1, 1, 14, 14), P::white, P::blue, 1.5);
    // A 7 px blue dot at (4.5, 4.5) is centred on (8, 8), inside the ring's 14 px circle.
    circle(radioOn, QRectF(4.5, 4.5, 7, 7), P::blue, Qt::transparent, 0);
    put(QStringLiteral("Resources/img/radiobutton_checked.png"), radioOn);
    QImage radioOff = canvas(QSize(16, 16));
    circle(radioOff, QRectF(1, 1, 14, 14), P::white, QColor(180, 180, 180), 1.5);
    put(QStringLiteral("Resources/img/radiobutton_unchecked.png"), radioOff);

    // Scroll-bar arrows.
    const struct
    {
        const char *name;
        Qt::ArrowType direction;
    } arrows[] = {{"up", Qt::UpArrow}, {"down", Qt::DownArrow}, {"left", Qt::LeftArrow}, {"right", Qt::RightArrow}};
    for (const auto &a : arrows) {
        // Each direction gets a normal and a hover picture, for example
        // Resources/img/up_hover.png. The chevron box is 7 by 4 for up and down and 4 by 7 for
        // left and right, and both are centred on (5, 5).
        for (bool hover : {false, true}) {
            QImage image = canvas(QSize(10, 10));
            const bool vertical = a.direction == Qt::UpArrow || a.direction == Qt::DownArrow;
            chevron(image, vertical ? QRectF(1.5, 3, 7, 4) : QRectF(3, 1.5, 4, 7), a.direction,
                    hover ? P::darkGrey : P::grey, 1.5);
            put(QStringLiteral("Resources/img/%1_%2.png")
                    .arg(QLatin1String(a.name), hover ? QStringLiteral("hover") : QStringLiteral("normal")),
                image);
        }
    }

    QImage cancel = canvas(QSize(18, 18));
    circle(cancel, QRectF(1, 1, 16, 16), QColor(235, 235, 235), Qt::transparent, 0);
    cross(cancel, QRectF(6, 6, 6, 6), P::darkGrey, 1.5);
    put(QStringLiteral("Resources/img/cancel.png"), cancel);
    QImage search = canvas(QSize(18, 18));
    // The search glass passes an empty sign, like the NoData placeholder.
    magnifier(search, QRectF(2, 2, 14, 14), P::grey, 1.6, QString());
    put(QStringLiteral("Resources/img/search.png"), search);

    QImage emptyList = canvas(QSize(111, 80));
    {
        QPainter painter;
        begin(painter, emptyList);
        painter.setPen(QPen(P::line, 2));
        painter.setBrush(P::white);
        painter.drawRoundedRect(QRectF(25, 12, 61, 56), 4, 4);
    }
    // Three 3 px grey lines drawn across the white sheet outlined above.
    bars(emptyList, QRectF(36, 26, 39, 28), P::line, 3);
    put(QStringLiteral("Resources/img/no_data_list.png"), emptyList);

    // The white label sits on the red left half, the red score on the white right half.
    QImage scoreBox = roundedRect(QSize(80, 40), P::red, P::red, 2);
    // The white band covers x 40 to 78 and y 2 to 38, which leaves a 2 px red border around the
    // right half of the 80 by 40 box.
    band(scoreBox, QRectF(40, 2, 38, 36), P::white);
    put(QStringLiteral("Resources/img/score_box.png"), scoreBox);
    QImage wrong = canvas(QSize(50, 50));
    cross(wrong, QRectF(10, 10, 30, 30), P::red, 5);
    put(QStringLiteral("Resources/img/mark_wrong.png"), wrong);
    QImage right = canvas(QSize(50, 50));
    tick(right, QRectF(8, 12, 34, 26), P::red, 5);
    put(QStringLiteral("Resources/img/mark_right.png"), right);
    QImage scoreLine = canvas(QSize(120, 4));
    // The 2 px red line is inset 1 px at each end of the 120 px strip.
    dash(scoreLine, QRectF(1, 0, 118, 4), P::red, 2);
    put(QStringLiteral("Resources/img/score_line.png"), scoreLine);
    QImage dropdown = canvas(QSize(13, 8));
    chevron(dropdown, QRectF(2, 1.5, 9, 5), Qt::DownArrow, P::darkGrey, 1.5);
    put(QStringLiteral("Resources/img/dropdown_arrow.png"), dropdown);
}

void spinner()
{
    // The wait form reveals this picture from the left in growing strips.
    QImage image = canvas(QSize(65, 65));
    // A faint full ring (alpha 90) is drawn first, then a solid white 270 degree arc over it,
    // starting at 90 degrees. The lighter quarter of the ring is what shows the gap.
    arc(image, QRectF(8, 8, 49, 49), QColor(255, 255, 255, 90), 6, 0, 360);
    arc(image, QRectF(8, 8, 49, 49), P::white, 6, 90, -270, false);
    put(QStringLiteral("bin/img/bga_refresh_loading01.png"), image);
}

} // namespace

// Exits with 2 if the arguments are wrong, with 1 at the first picture that fails to write (files
// already written remain), and with 0 once every picture is written. QGuiApplication must exist
// before any painting, because text drawing needs the font system it sets up.
int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QTextStream err(stderr);
    // arguments() includes the program's own name, so a size of 2 means exactly one folder was
    // given.
    if (app.arguments().size() != 2) {
        err << "usage: artgen <desk/resources folder>\n";
        return 2;
    }
    // Runs before any picture is painted, so every text() call draws after it.
    InstallAppFonts();
    titleButtons();
    backgrounds();
    buttonsAndIcons();
    reviewPictures();
    spinner();

    const QDir root(app.arguments().at(1));
    for (auto it = g_art.cbegin(); it != g_art.cend(); ++it) {
        // Joins each relative key onto the given folder, for example
        // <root>/Resources/img/cancel.png.
        const QString path = root.filePath(it.key());
        // Creates the img, Resources/img or bin/img folder when it is missing. The result is not
        // checked, so a folder that cannot be made shows up as the write error below.
        QDir().mkpath(QFileInfo(path).path());
        // The writer takes the image format from the file's suffix: png for most pictures, ico for
        // the program icon.
        QImageWriter writer(path);
        if (!writer.write(it.value())) {
            err << path << ": " << writer.errorString() << '\n';
            return 1;
        }
    }
    QTextStream(stdout) << g_art.size() << " pictures written below " << root.path() << '\n';
    return 0;
}
