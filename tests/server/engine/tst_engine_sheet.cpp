/*
 * Runs one whole recognition per test on sheets the renderer draws from the card fixture. Pages
 * are saved as PNG into a temporary directory, their paths and the installed subject's answer card
 * go to RwOmrDo, and the result becomes an error code, a student id, an output image list and
 * AnswerInfo JSON. The JSON is read back with the console-side RWStudentInfo parser, so each test
 * checks the producer and the reader of the format together. initTestCase must run first, since it
 * installs the subject fixture and resets the global configuration and red-reading flag.
 */
#include "GlobalData.h"
#include "JVDealScanResult.h"
#include "RWSubjectInfo.h"
#include "RWZadeVudiConf.h"
#include "RecognitionEngine.h"
#include "RwOmr.h"
#include "ServerGlobalData.h"
#include "SheetRenderer.h"
#include "SubjectFixture.h"

#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

// The server's side of one recognition, run on sheets drawn by the renderer:
// parameters from the configuration, the real engine, the row error code,
// the student id, and an AnswerInfo text that the console's reader takes in.
class TestEngineSheet : public QObject
{
    Q_OBJECT

private:
    // Everything one recognition yields. chosen is filled by BuildSubjectDataJson with the
    // optional questions it treats as chosen, keyed "ix-num-blockIndex".
    struct Recognition
    {
        int code = -1;
        int errorCode = -1;
        QString studentId;
        QString outputs;
        QByteArray answerInfo;
        QMap<QString, SubjectExceptItem> chosen;
    };

    Recognition recognise(const SheetSpec &spec, const QString &name, bool backFirst = false)
    {
        const SheetRenderer renderer(SubjectFixture::readFixture("answercard.json"));
        QStringList pages = SheetRenderer::save(renderer.render(spec), m_dir.path(), name, QStringLiteral("png"));
        // Reversing the saved pages before the list is built hands the back page to the engine
        // first.
        if (backFirst)
            std::reverse(pages.begin(), pages.end());
        // The engine takes one comma-separated list with a comma after the last path too, e.g.
        // "p1.png,p2.png,".
        const QByteArray paths = (pages.join(QLatin1Char(',')) + QLatin1Char(',')).toLocal8Bit();
        const QByteArray card = subjectInfo().answerCard();

        Recognition rec;
        auto result = std::make_unique<RwOmrResult>();
        InitRecognitionEngine();
        rec.code = RwOmrDo(paths.constData(), card.constData(), result.get());
        rec.errorCode = JVDealScanResult::GetErrorCodeByResult(rec.code);
        // The error code is worked out first because ResultStudentId uses it to blank the id of an
        // unusable sheet.
        rec.studentId = ResultStudentId(*result, rec.errorCode);
        rec.outputs = QString::fromLocal8Bit(result->imagePaths);
        rec.answerInfo = JVDealScanResult::BuildSubjectDataJson(*result, rec.chosen);
        return rec;
    }

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(SubjectFixture::install());
        GlobalData::g_pZadeVudiConf->setDefaults();
        GlobalData::g_bReadRed = false;
    }

    void answeredSheet()
    {
        SheetSpec spec;
        spec.admissionNumber = QStringLiteral("00123456");
        // Skew, shift and noise keep the sheet off the card's exact grid; the engine must still
        // report a zoom within 0.02 of 1.
        spec.skewDegrees = 1.0;
        spec.shift = QPointF(6, -4);
        spec.noise = 5;
        // Objective values are bit sets with option n worth 2 to the power n. Question 4, marked
        // at options 0 and 3, reads 1 + 8 = 9. Question 6, at 0 and 2, reads 5. Question 2's light
        // mark at option 1 still reads 2.
        spec.mark(1, 0);
        spec.mark(2, 1, SheetSpec::Mark::Light);
        spec.mark(4, 0);
        spec.mark(4, 3);
        spec.mark(6, 0);
        spec.mark(6, 2);
        spec.mark(9, 1);
        spec.mark(10, 0);
        // Question 16 is the second question the optional group lists, so the chosen map gets
        // "16-16-0" and the group's value is 2.
        spec.chosenOptional.insert(16);
        // Only blank 11 is drawn as right, so it scores 2 and blank 12 scores 0.
        spec.rightFills.insert(11);
        spec.scores.insert(QStringLiteral("13-0"), 7.5);
        // The group's one score bar is drawn under its first question.
        spec.scores.insert(QStringLiteral("15-0"), 8);
        // These scores set the flags checked below: 13 at 7.5 and 17-1 at 12 pass, while 17-2 at
        // 15 and 14, given no score, are flagged.
        spec.scores.insert(QStringLiteral("17-1"), 12);
        spec.scores.insert(QStringLiteral("17-2"), 15);

        const Recognition rec = recognise(spec, QStringLiteral("answered"));
        QCOMPARE(rec.errorCode, 0);
        QCOMPARE(rec.studentId, QStringLiteral("00123456"));
        const QStringList outputs = rec.outputs.split(QLatin1Char(','));
        // One loadable recognised image is expected per page.
        QCOMPARE(outputs.size(), 2);
        for (const QString &path : outputs)
            QVERIFY2(!QImage(path).isNull(), qPrintable(path));
        QCOMPARE(rec.chosen.keys(), QStringList{"16-16-0"});

        RWStudentInfo *student = currentStudentInfo();
        student->reset();
        QVERIFY2(student->fromJson(rec.answerInfo), qPrintable(student->errorText));
        QVERIFY(qAbs(student->zoomparam - 1.0f) < 0.02f);

        const QMap<int, int> vals{{1, 1}, {2, 2}, {3, 0}, {4, 9}, {5, 0}, {6, 5}, {7, 0}, {8, 0}, {9, 2}, {10, 1}};
        QCOMPARE(student->objects.size(), vals.size());
        for (auto it = vals.begin(); it != vals.end(); ++it)
            QCOMPARE(student->objects.value(it.key()).val, it.value());
        // Question 4 with two marks is expected abnormal; question 6 with two marks is not and
        // keeps both.
        QVERIFY(student->objects.value(4).isAbnormal());
        QVERIFY(!student->objects.value(6).isAbnormal());
        QCOMPARE(student->objects.value(6).chosen.size(), 2);

        QCOMPARE(student->fillBlanks.keys(), QStringList({"11", "12"}));
        QCOMPARE(student->fillBlanks.value("11").score, 2.0f);
        QCOMPARE(student->fillBlanks.value("12").score, 0.0f);

        // Question 15 was not chosen, so only 16 of the group is written.
        QCOMPARE(student->answerQuestions.keys(), QStringList({"13", "14", "16", "17-1", "17-2"}));
        QCOMPARE(student->answerQuestions.value("13").score, 7.5f);
        QVERIFY(!student->answerQuestions.value("13").isException);
        QVERIFY(student->answerQuestions.value("14").isException);
        QCOMPARE(student->answerQuestions.value("16").score, 8.0f);
        QCOMPARE(student->answerQuestions.value("17-1").score, 12.0f);
        QVERIFY(!student->answerQuestions.value("17-1").isException);
        QVERIFY(student->answerQuestions.value("17-2").isException);

        QCOMPARE(student->chooseTopicRets.size(), 1);
        QCOMPARE(student->chooseTopicRets.at(0).val, 2);
        QVERIFY(student->getChooseTopicExcepts().isEmpty());
    }

    void unnumberedSheetFedBackFirst()
    {
        // No page number to read: the stored answers are those of the front
        // page however the sheet was fed.
        SheetSpec spec;
        spec.admissionNumber = QStringLiteral("00777777");
        spec.printPageNumber = false;
        // Option 2 on question 1 must come back as 4 and option 1 on question 9 as 2, read from
        // the front page although the back came first.
        spec.mark(1, 2);
        spec.mark(9, 1);
        spec.scores.insert(QStringLiteral("14-0"), 9);
        const Recognition rec = recognise(spec, QStringLiteral("backfirst"), true);
        QCOMPARE(rec.errorCode, 0);
        QCOMPARE(rec.studentId, QStringLiteral("00777777"));
        RWStudentInfo *student = currentStudentInfo();
        student->reset();
        QVERIFY2(student->fromJson(rec.answerInfo), qPrintable(student->errorText));
        QCOMPARE(student->objects.value(1).val, 4);
        QCOMPARE(student->objects.value(9).val, 2);
        QCOMPARE(student->objects.value(2).val, 0);
        QCOMPARE(student->answerQuestions.value("14").score, 9.0f);
    }

    // An absent student keeps the printed id with error code 4. A sheet with droppedAnchors 0xF
    // gets error code 1 and the X id. Both must still give AnswerInfo that parses to a non-empty
    // object.
    void unreadableSheets_data()
    {
        QTest::addColumn<bool>("absent");
        QTest::addColumn<int>("droppedAnchors");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("studentId");
        QTest::newRow("absent") << true << 0 << 4 << "00654321";
        QTest::newRow("no anchors") << false << 0xF << 1 << "XXXXXXXX";
    }

    void unreadableSheets()
    {
        QFETCH(bool, absent);
        QFETCH(int, droppedAnchors);
        QFETCH(int, errorCode);
        QFETCH(QString, studentId);

        SheetSpec spec;
        spec.admissionNumber = QStringLiteral("00654321");
        spec.absent = absent;
        spec.droppedAnchors = droppedAnchors;
        // The row's tag, with spaces turned into underscores, names the saved pages so the two
        // rows write separate files.
        const Recognition rec = recognise(spec, QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
        QCOMPARE(rec.errorCode, errorCode);
        QCOMPARE(rec.studentId, studentId);
        QVERIFY(!SubjectFixture::parse(rec.answerInfo).isEmpty());
    }
};

QTEST_MAIN(TestEngineSheet)
#include "tst_engine_sheet.moc"
