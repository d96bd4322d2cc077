/*
 * Checks the console's Qt resource names against the compiled resources. resourceLiterals pulls
 * every ":/" name out of a source text, and missing keeps those that the resources lack, skipping
 * a listed set. The data-driven test pins down what this pair accepts, then the pair scans the
 * whole desk source folder. Two further tests decode every picture the desk resource file lists
 * and read a spinner image from the program's folder.
 */
#include "DeskTest.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// SHEET_SOURCE_DIR is a string literal from the build, so literal concatenation forms the desk
// source path.
const QString kDeskDir = QStringLiteral(SHEET_SOURCE_DIR "/desk");

// The two border images of the score edit menu are named but not shipped.
const QSet<QString> kAbsentOnPurpose = {
    QStringLiteral(":/Resources/images/edit_button_normal.png"),
    QStringLiteral(":/Resources/images/edit_button_hover.png"),
};

// Every ":/…" literal of a source text: quoted, in url(…) or between tags.
QStringList resourceLiterals(const QString &text)
{
    // The lookbehind needs a double quote, an opening parenthesis or a '>' right before ':/'. The
    // capture stops at a quote, ')', '<' or whitespace. For example, url(:/a/b.png); gives
    // ":/a/b.png", and <normaloff>:/x.png</normaloff> gives ":/x.png".
    static const QRegularExpression literal(QStringLiteral(R"((?<=["(>])(:/[^"')<\s]*))"));
    QStringList found;
    auto it = literal.globalMatch(text);
    while (it.hasNext())
        found.append(it.next().captured(1));
    return found;
}

// The literals that name nothing in the compiled resources; a literal
// ending in "/" names a folder.
QStringList missing(const QStringList &literals)
{
    QStringList result;
    for (const QString &name : literals) {
        // For a ":/" path, QFileInfo::exists looks in the compiled resources. The rows expect a
        // folder name ending in "/" to exist and a name differing only in letter case to be
        // missing.
        if (!kAbsentOnPurpose.contains(name) && !QFileInfo::exists(name))
            result.append(name);
    }
    return result;
}

} // namespace

class TestDeskResources : public QObject
{
    Q_OBJECT
private slots:
    void checkerTellsNamesApart_data();
    void checkerTellsNamesApart();
    void everyLiteralInDeskExists();
    void everyListedPictureLoads();
    void spinnerIsInTheProgramFolder();
};

void TestDeskResources::checkerTellsNamesApart_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("missing");
    QTest::newRow("right case") << QStringLiteral(R"(QStringLiteral(":/Sheetdesk/Resources/img/Btn_next_select.png"))")
                                << QStringList();
    QTest::newRow("wrong case") << QStringLiteral(R"(QStringLiteral(":/Sheetdesk/Resources/img/btn_next_select.png"))")
                                << QStringList{QStringLiteral(":/Sheetdesk/Resources/img/btn_next_select.png")};
    QTest::newRow("style sheet url") << QStringLiteral("QPushButton{border-image:url(:/Resources/img/nothing.png);}")
                                     << QStringList{QStringLiteral(":/Resources/img/nothing.png")};
    QTest::newRow("form property") << QStringLiteral("<normaloff>:/Sheetdesk/Resources/img/horn.png</normaloff>")
                                   << QStringList();
    QTest::newRow("folder") << QStringLiteral(R"(":/Sheetdesk/Resources/img/" + name)") << QStringList();
    QTest::newRow("listed exception") << QStringLiteral(R"(url(:/Resources/images/edit_button_hover.png))")
                                      << QStringList();
}

void TestDeskResources::checkerTellsNamesApart()
{
    QFETCH(QString, source);
    QFETCH(QStringList, missing);
    // Every row holds exactly one literal, so a failure on this line points at the pattern rather
    // than at the resources.
    QCOMPARE(resourceLiterals(source).size(), 1);
    QCOMPARE(::missing(resourceLiterals(source)), missing);
}

void TestDeskResources::everyLiteralInDeskExists()
{
    // Scans C++ sources, headers, forms and style sheets under the desk folder, including
    // subfolders.
    QDirIterator it(kDeskDir, {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.ui"),
                               QStringLiteral("*.css")},
                    QDir::Files, QDirIterator::Subdirectories);
    int files = 0;
    int literals = 0;
    QStringList problems;
    while (it.hasNext()) {
        QFile file(it.next());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList found = resourceLiterals(QString::fromUtf8(file.readAll()));
        ++files;
        literals += found.size();
        for (const QString &name : missing(found))
            problems.append(QDir(kDeskDir).relativeFilePath(file.fileName()) + QStringLiteral(": ") + name);
    }
    // Both counts guard against a silent pass: finding no files, or a pattern that matches
    // nothing, would also leave problems empty.
    QVERIFY(files > 0);
    QVERIFY2(literals > 0, "the style sheet alone names pictures");
    QVERIFY2(problems.isEmpty(), qUtf8Printable(problems.join(QLatin1Char('\n'))));
}

void TestDeskResources::everyListedPictureLoads()
{
    QFile qrc(kDeskDir + QStringLiteral("/resources/desk.qrc"));
    QVERIFY(qrc.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&qrc);
    QString prefix;
    int pictures = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        // Each qresource element sets the prefix for the file elements after it. A file path
        // becomes ":" plus the cleaned prefix/file, so prefix "/Sheetdesk" with
        // "Resources/img/a.png" gives ":/Sheetdesk/Resources/img/a.png".
        if (xml.name() == QLatin1String("qresource")) {
            prefix = xml.attributes().value(QLatin1String("prefix")).toString();
        } else if (xml.name() == QLatin1String("file")) {
            const QString path = QStringLiteral(":") + QDir::cleanPath(prefix + QLatin1Char('/') + xml.readElementText());
            QVERIFY2(QFileInfo::exists(path), qUtf8Printable(path));
            // Style sheets only need to exist; they are not decoded as images.
            if (path.endsWith(QLatin1String(".css")))
                continue;
            const QImage image(path);
            QVERIFY2(!image.isNull() && image.width() >= 1 && image.height() >= 1, qUtf8Printable(path));
            ++pictures;
        }
    }
    QVERIFY(!xml.hasError());
    // Requiring at least 80 decoded pictures catches a reader that stopped early.
    QVERIFY(pictures >= 80);
}

void TestDeskResources::spinnerIsInTheProgramFolder()
{
    // The spinner is read from the build's output folder, not from the resources, and must be 65
    // by 65 pixels.
    const QImage spinner(QStringLiteral(SHEET_BIN_DIR "/img/bga_refresh_loading01.png"));
    QCOMPARE(spinner.size(), QSize(65, 65));
}

DESK_TEST_MAIN(TestDeskResources)
#include "tst_deskresources.moc"
