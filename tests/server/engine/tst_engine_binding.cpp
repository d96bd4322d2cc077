/*
 * Checks three server-side bindings to the recognition engine with data-driven Qt tests. The
 * bindings are: turning an engine return code into a row error code, taking the student id out of
 * a result record, and building the engine's parameter record from the scan configuration and the
 * red-reading flag. Each row goes straight to the function under test; no sheet is recognised. The
 * parameter test works through two process-wide globals, the configuration object and g_bReadRed,
 * so it resets the configuration before each row.
 */
#include "GlobalData.h"
#include "JVDealScanResult.h"
#include "RWZadeVudiConf.h"
#include "RecognitionEngine.h"
#include "RwOmr.h"
#include "ServerGlobalData.h"

#include <QtTest>

#include <memory>

class TestEngineBinding : public QObject
{
    Q_OBJECT

private slots:
    // The rows sort codes into three outcomes: the listed normal codes give 0, 17 alone gives 4,
    // and the rest, including -1 and both int extremes, give 1. Codes not listed here are not
    // checked.
    void errorCodes_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("errorCode");
        for (int code : {0, 14, 15, 16, 18, 21})
            QTest::addRow("%d normal", code) << code << 0;
        // 17 is the only code here that gives 4, the value the other tests treat as an absent
        // student.
        QTest::newRow("17 absent") << 17 << 4;
        // 8: the engine could not tell the pages of an unnumbered sheet apart.
        for (int code : {1, 2, 8, 13, 19, 20, 22, -1, INT_MIN, INT_MAX})
            QTest::addRow("%d unusable", code) << code << 1;
    }

    void errorCodes()
    {
        QFETCH(int, code);
        QFETCH(int, errorCode);
        QCOMPARE(JVDealScanResult::GetErrorCodeByResult(code), errorCode);
    }

    // The id survives error codes 0 and 4 but becomes eight X characters for error code 1 or an
    // empty field. The last two rows check local 8-bit decoding, and that a field filled to
    // RwOmrStudentIdSize with no zero byte yields exactly that many characters.
    void studentId_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("id");
        QTest::newRow("read") << QByteArray("20190101") << 0 << "20190101";
        QTest::newRow("absent keeps the id") << QByteArray("20190101") << 4 << "20190101";
        QTest::newRow("unusable page") << QByteArray("20190101") << 1 << "XXXXXXXX";
        QTest::newRow("nothing read") << QByteArray() << 0 << "XXXXXXXX";
        QTest::newRow("local 8-bit text") << QStringLiteral("学号12").toLocal8Bit() << 0 << QStringLiteral("学号12");
        QTest::newRow("whole field without terminator") << QByteArray(RwOmrStudentIdSize, '7') << 0
                                                        << QString(RwOmrStudentIdSize, QLatin1Char('7'));
    }

    void studentId()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, errorCode);
        QFETCH(QString, id);
        auto result = std::make_unique<RwOmrResult>();
        // Only the text's own bytes are copied, with no terminator, so in the full-field row the
        // conversion has to stop at the field's size rather than at a zero byte.
        memcpy(result->studentId, text.constData(), size_t(text.size()));
        // What follows the field must not be read as part of the id.
        result->reserved632[0] = 1e300;
        QCOMPARE(ResultStudentId(*result, errorCode), id);
    }

    // Every configured value is given as a JSON string, so RecognitionParam must convert them to
    // int, double and bool. The defaults row parses nothing and fixes the values setDefaults must
    // give.
    void parametersFromConfiguration_data()
    {
        QTest::addColumn<QByteArray>("conf");
        QTest::addColumn<bool>("readRed");
        QTest::addColumn<QList<int>>("ints");    // ratio, bit depth, red pixel type, six thresholds
        QTest::addColumn<double>("outScore");
        QTest::addColumn<QList<bool>>("flags");  // write images, show marks, bar-code enhance

        QTest::newRow("defaults") << QByteArray() << false
                                  << QList<int>{50, 8, 0, 250, 160, 120, 160, 200, 120} << 0.5
                                  << QList<bool>{true, false, true};
        QTest::newRow("configured, red reading")
            << QByteArray(R"({"data":{"CompreImageRatio":"70","BitDepth":"24","OutScore":"0.75","RedPixelType":"2",
                 "Threshold_SelectBranchPreDo":"201","Threshold_LocatePoint":"202","Threshold_NoAnswerMark":"203",
                 "Threshold_TestLackMark":"204","Threshold_BlackRectangle":"205","Threshold_SelectBranch":"206",
                 "IsWriteRecImg":"false","IsDisRecMark":"true","isBarCodeEnhance":"false"}})")
            << true << QList<int>{70, 24, 2, 201, 202, 203, 204, 205, 206} << 0.75
            << QList<bool>{false, true, false};
    }

    void parametersFromConfiguration()
    {
        QFETCH(QByteArray, conf);
        QFETCH(bool, readRed);
        QFETCH(QList<int>, ints);
        QFETCH(double, outScore);
        QFETCH(QList<bool>, flags);

        // The configuration object is global, so it is reset first; otherwise the configured row
        // would leave its values behind for a later defaults row.
        GlobalData::g_pZadeVudiConf->setDefaults();
        if (!conf.isEmpty())
            QVERIFY(GlobalData::g_pZadeVudiConf->parseScanConfig(conf));
        // RecognitionParam reads this global, so it must be set before the call; isReadRed is
        // expected to mirror it.
        GlobalData::g_bReadRed = readRed;

        const RwOmrParam param = RecognitionParam();
        QCOMPARE(param.compressImageRatio, ints[0]);
        QCOMPARE(param.bitDepth, ints[1]);
        QCOMPARE(param.redPixelType, ints[2]);
        // Thresholds are stored in the order of the configured row's keys, SelectBranchPreDo
        // through SelectBranch, which is why that row expects 201 to 206 in sequence.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(param.thresholds[i], ints[3 + i]);
        QCOMPARE(param.outScore, outScore);
        QCOMPARE(param.isWriteRecImg, flags[0]);
        QCOMPARE(param.isDisRecMark, flags[1]);
        QCOMPARE(param.isBarCodeEnhance, flags[2]);
        QCOMPARE(param.isReadRed, readRed);
        QCOMPARE(param.reserved20, false);

        // Fields without a source keep the record's defaults.
        const RwOmrParam defaults;
        QCOMPARE(param.reserved24, defaults.reserved24);
        QCOMPARE(param.markRatio, defaults.markRatio);
        QCOMPARE(param.cleanShare, defaults.cleanShare);
        QCOMPARE(param.anchorFill, defaults.anchorFill);
        QCOMPARE(param.codeCellRatio, defaults.codeCellRatio);
        QCOMPARE(param.anchorSizeTolerance, defaults.anchorSizeTolerance);

        // Each row also expects the engine to initialise with result 0 under the configuration
        // just set.
        QCOMPARE(InitRecognitionEngine(), 0);
    }
};

QTEST_MAIN(TestEngineBinding)
#include "tst_engine_binding.moc"
