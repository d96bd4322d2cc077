/*
 * Command-line front end for the renderer. It reads options into a SheetSpec, rejects values
 * outside the checked ranges, parses the card, renders the chosen sheet and saves its pages,
 * printing their paths joined by commas. It exits 0 on success. It exits 2 on bad options, an
 * unreadable or unparsable card, or a sheet out of range, and 1 when the page files cannot be
 * written. A GUI application is created on the offscreen platform so the renderer can draw text.
 */
#include "SheetRenderer.h"

#include <QCommandLineParser>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <stdexcept>

namespace {

bool parseMark(const QString &text, SheetSpec &spec)
{
    // ix:option[:style]
    const QStringList parts = text.split(':');
    // There must be two or three fields: "12:1" marks option 1 of question 12 in full, and
    // "12:1:check" marks it with a check. Any other count fails.
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    bool okIx = false, okOption = false;
    const int ix = parts[0].toInt(&okIx);
    const int option = parts[1].toInt(&okOption);
    // A negative option is rejected, but the question ix may be any integer.
    if (!okIx || !okOption || option < 0)
        return false;
    const QString how = parts.value(2, "full");
    static const QMap<QString, SheetSpec::Mark> styles = {{"full", SheetSpec::Mark::Full},
                                                          {"light", SheetSpec::Mark::Light},
                                                          {"erased", SheetSpec::Mark::Erased},
                                                          {"faint", SheetSpec::Mark::Faint},
                                                          {"pencil", SheetSpec::Mark::Pencil},
                                                          {"half", SheetSpec::Mark::Half},
                                                          {"half-erased", SheetSpec::Mark::HalfErased},
                                                          {"check", SheetSpec::Mark::Check},
                                                          {"cross", SheetSpec::Mark::Cross},
                                                          {"dot", SheetSpec::Mark::Dot},
                                                          {"refilled", SheetSpec::Mark::Refilled}};
    if (!styles.contains(how))
        return false;
    // A second mark for the same ix and option replaces the first.
    spec.mark(ix, option, styles.value(how));
    return true;
}

// "reaching", or x,y,width,height in shares of the box
bool parseSmear(const QString &text, QRectF &smear)
{
    if (text == "reaching") {
        smear = SheetSpec::reachingSmear();
        return true;
    }
    // Anything other than "reaching" must be four numbers. x and y may be negative, so the patch
    // can start above or left of the box, as the reaching preset does.
    const QStringList parts = text.split(',');
    if (parts.size() != 4)
        return false;
    double v[4];
    for (int k = 0; k < 4; ++k) {
        bool ok = false;
        v[k] = parts[k].toDouble(&ok);
        if (!ok)
            return false;
    }
    smear = QRectF(v[0], v[1], v[2], v[3]);
    // Only a positive width and height pass. smear is assigned before the check, but main exits on
    // failure anyway.
    return smear.width() > 0 && smear.height() > 0;
}

}

int main(int argc, char *argv[])
{
    // The renderer draws into images only: no display, whatever the
    // environment names, and none of the platform's own command-line options
    // (an X11 platform would take "--name" for itself).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps a reference to its argc, so it must be a variable that outlives app.
    // Passing 1 shows Qt only the program name.
    int appArgc = 1;
    // The application must exist before rendering; without it canDrawText returns false and no
    // letters or numbers are printed.
    QGuiApplication app(appArgc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Renders the pages of one answer sheet from an answer-card template.");
    parser.addHelpOption();
    const QCommandLineOption card("card", "Answer-card template JSON.", "file");
    const QCommandLineOption out("out", "Output folder.", "dir", ".");
    const QCommandLineOption name("name", "Base name of the page files.", "name", "sheet");
    // save is later called with its default quality.
    const QCommandLineOption format("format", "png or bmp.", "format", "png");
    const QCommandLineOption dpi("dpi", "Resolution.", "dpi", "200");
    const QCommandLineOption sheet("sheet", "Sheet of the card, 0 = first.", "n", "0");
    const QCommandLineOption id("id", "Admission number (bar code).", "text");
    const QCommandLineOption absent("absent", "Mark the student absent.");
    const QCommandLineOption noPage("no-page-number", "Leave the page-number code out.");
    const QCommandLineOption mark("mark", "Mark an option: ix:option[:full|light|erased|faint|pencil|half|half-erased|check|cross|dot|refilled].", "mark");
    const QCommandLineOption choose("choose", "Mark the choice box of optional question ix.", "ix");
    const QCommandLineOption right("right", "Judge fill-in item ix right.", "ix");
    const QCommandLineOption score("score", "Hand-marked score: ix-blockIndex:score.", "score");
    const QCommandLineOption red("red", "Hand marks in red ink.");
    const QCommandLineOption grey("grey", "8-bit grey pages.");
    const QCommandLineOption skew("skew", "Rotation in degrees.", "deg", "0");
    const QCommandLineOption shift("shift", "Shift dx,dy in template units.", "dx,dy", "0,0");
    const QCommandLineOption scale("scale", "Scale factor.", "f", "1");
    const QCommandLineOption margin("margin", "White border of the scan around the paper.", "units", "0");
    const QCommandLineOption noise("noise", "Grey noise deviation.", "sigma", "0");
    const QCommandLineOption seed("seed", "Noise seed.", "n", "1");
    const QCommandLineOption drop("drop-anchors", "Bit mask of anchors to leave out (1 TL, 2 TR, 4 BR, 8 BL).", "mask", "0");
    const QCommandLineOption pencil("pencil-grey", "Grey of pencil fills.", "grey", "170");
    const QCommandLineOption erased("erased-grey", "Grey of the residue of erased marks.", "grey", "215");
    const QCommandLineOption smear("smear",
                                   "Where erasures smear graphite, in shares of the box: x,y,width,height from its "
                                   "top-left corner, or reaching (-0.3,-0.4,1.6,1.8).",
                                   "area");
    const QCommandLineOption strokeWidth("stroke", "Check and cross strokes, share of the box height.", "f", "0.15");
    const QCommandLineOption noLetters("no-letters", "Print no letters in the option boxes.");
    const QCommandLineOption letters("letter-grey", "Print the option letters in the boxes at this grey.", "grey", "0");
    const QCommandLineOption letterSize("letter-size", "Height of the option letters, share of the box height.", "f",
                                        "0.55");
    const QCommandLineOption letterStroke("letter-stroke", "Print plain letters with strokes this many mm wide.", "mm",
                                          "0");
    const QCommandLineOption judgementLetters("judgement-letters",
                                              "What the judgement boxes print, whatever the card lists (T,F).",
                                              "a,b");
    const QCommandLineOption varied("varied-strokes", "Draw every check and cross of its own shape and tool.");
    const QCommandLineOption vignette("vignette", "How much darker the corners of the page are (0..1).", "f", "0");
    const QCommandLineOption lighting("lighting", "How much darker the bottom of the page is (0..1).", "f", "0");
    const QCommandLineOption blur("blur", "Blur radius in pixels.", "px", "0");
    parser.addOptions({card, out, name, format, dpi, sheet, id, absent, noPage, mark, choose, right, score, red,
                       grey, skew, shift, scale, margin, noise, seed, drop, pencil, erased, smear, strokeWidth,
                       noLetters, letters, letterSize, letterStroke, judgementLetters, varied, vignette, lighting,
                       blur});
    // The full argument list saved earlier is parsed here. process() handles --help and unknown
    // options itself and exits.
    parser.process(arguments);

    QTextStream err(stderr);
    // --card has no default, so leaving it out yields an empty file name and the open fails.
    QFile file(parser.value(card));
    if (!file.open(QIODevice::ReadOnly)) {
        err << "cannot read the card " << parser.value(card) << "\n";
        return 2;
    }
    const QString fmt = parser.value(format).toLower();
    if (fmt != "png" && fmt != "bmp") {
        err << "format must be png or bmp\n";
        return 2;
    }

    SheetSpec spec;
    // Numbers that do not parse become 0 rather than errors. "--dpi x" gives 0 and fails the range
    // check below, while "--skew x" silently means no skew.
    spec.sheet = parser.value(sheet).toInt();
    spec.admissionNumber = parser.value(id);
    spec.absent = parser.isSet(absent);
    spec.printPageNumber = !parser.isSet(noPage);
    spec.redInk = parser.isSet(red);
    spec.grey = parser.isSet(grey);
    spec.dpi = parser.value(dpi).toInt();
    spec.skewDegrees = parser.value(skew).toDouble();
    const QStringList d = parser.value(shift).split(',');
    // A shift with one number moves only horizontally, because the missing part reads as 0.
    spec.shift = QPointF(d.value(0).toDouble(), d.value(1).toDouble());
    spec.scale = parser.value(scale).toDouble();
    spec.scanMargin = parser.value(margin).toDouble();
    spec.noise = parser.value(noise).toDouble();
    spec.seed = parser.value(seed).toUInt();
    spec.droppedAnchors = parser.value(drop).toInt();
    spec.pencilGrey = parser.value(pencil).toInt();
    spec.erasedGrey = parser.value(erased).toInt();
    if (parser.isSet(smear) && !parseSmear(parser.value(smear), spec.smear)) {
        err << "bad smear: " << parser.value(smear) << "\n";
        return 2;
    }
    spec.strokeWidth = parser.value(strokeWidth).toDouble();
    spec.optionLetters = !parser.isSet(noLetters);
    // The default letterGrey of 0 keeps the renderer's default label grey.
    spec.letterGrey = parser.value(letters).toInt();
    spec.letterSize = parser.value(letterSize).toDouble();
    spec.letterStroke = parser.value(letterStroke).toDouble();
    // "T,F" makes judgement option 0 print T and option 1 print F.
    if (parser.isSet(judgementLetters))
        spec.judgementLetters = parser.value(judgementLetters).split(',');
    spec.variedStrokes = parser.isSet(varied);
    spec.vignette = parser.value(vignette).toDouble();
    spec.lighting = parser.value(lighting).toDouble();
    spec.blur = parser.value(blur).toDouble();
    for (const QString &m : parser.values(mark)) {
        if (!parseMark(m, spec)) {
            err << "bad --mark " << m << "\n";
            return 2;
        }
    }
    // Non-numeric ix values become 0 and are inserted as 0.
    for (const QString &c : parser.values(choose))
        spec.chosenOptional.insert(c.toInt());
    for (const QString &r : parser.values(right))
        spec.rightFills.insert(r.toInt());
    for (const QString &s : parser.values(score)) {
        const QStringList parts = s.split(':');
        if (parts.size() != 2) {
            err << "bad --score " << s << "\n";
            return 2;
        }
        // The key is kept as typed, so "12-0:7.5" reaches a bar only if the renderer builds the
        // same "ix-blockIndex" string. Score text that is not a number becomes 0.
        spec.scores.insert(parts[0], parts[1].toDouble());
    }
    // The ranges are checked after every option is read, and one message lists them all.
    if (spec.dpi < 50 || spec.dpi > 600 || spec.scale <= 0 || spec.pencilGrey < 0 || spec.pencilGrey > 255
        || spec.letterGrey < 0 || spec.letterGrey > 255 || spec.lighting < 0 || spec.lighting > 1 || spec.blur < 0
        || spec.blur > 20 || spec.strokeWidth <= 0 || spec.strokeWidth > 1 || spec.letterSize <= 0
        || spec.letterSize > 1 || spec.letterStroke < 0 || spec.letterStroke > 2 || spec.vignette < 0
        || spec.vignette > 1) {
        err << "dpi must be 50..600, scale and stroke positive, greys 0..255, lighting and vignette 0..1, blur 0..20, "
               "letter size 0..1, letter stroke 0..2 mm\n";
        return 2;
    }

    try {
        // The constructor throws std::invalid_argument when the card is not a JSON object; the
        // catch below turns that into exit code 2.
        const SheetRenderer renderer(file.readAll());
        // The sheet index can be checked only once the card is parsed and its sheet count is
        // known.
        if (spec.sheet < 0 || spec.sheet >= renderer.sheetCount()) {
            err << "the card has " << renderer.sheetCount() << " sheet(s)\n";
            return 2;
        }
        const QStringList paths = SheetRenderer::save(renderer.render(spec), parser.value(out),
                                                      parser.value(name), fmt);
        // An empty list means a page failed to save. It also results when the sheet renders no
        // pages.
        if (paths.isEmpty()) {
            err << "cannot write the pages\n";
            return 1;
        }
        // Paths go to stdout, while every message above goes to stderr.
        QTextStream(stdout) << paths.join(",") << "\n";
    } catch (const std::exception &e) {
        err << e.what() << "\n";
        return 2;
    }
    return 0;
}
