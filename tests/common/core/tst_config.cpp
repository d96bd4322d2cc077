/*
 * Checks the defaults of RWZadeVudiConf and the rules it uses to take values from a scan-config
 * JSON document, and how ObjectStoreSettings reads its part of the same JSON. Most tests build a
 * fresh RWZadeVudiConf and pass a document shaped {"data":{...}} to parseScanConfig or
 * setScanConfig. They then read fields back through values() or the getters. fieldOf turns any
 * field into text, so one data table of key, raw JSON value and expected text can drive
 * acceptanceRules. One test writes conf/conf.json beside the test binary, reads it with
 * readConfFile and deletes the folder before its checks, so a later read finds no file.
 */
#include "ObjectStoreSettings.h"
#include "RWZadeVudiConf.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtTest>

#include <functional>

namespace {

// Each field as text, so one table covers every type.
QString fieldOf(const RWZadeVudiConf &conf, const QString &key)
{
    // Values is read once into v and the map is built from that copy, so each lookup sees the same
    // state of conf.
    const RWZadeVudiConf::Values v = conf.values();
    // Thresholds has six slots. Only index 1 (Threshold_LocatePoint, default 160) and index 5
    // (Threshold_SelectBranch, default 120) are exposed to the table.
    const std::array<int, 6> t = v.Thresholds;
    const QMap<QString, QString> fields = {
        {"ClientVersion", v.ClientVersion},
        {"ServiceUri", v.ServiceUri},
        {"UploadRetryTime", QString::number(v.UploadRetryTime)},
        {"GetUpgradeInfoTimeOut", QString::number(v.GetUpgradeInfoTimeOut)},
        {"NoticeInfo", v.NoticeInfo},
        {"UploadDataCount", v.UploadDataCount},
        {"DPI", QString::number(v.DPI)},
        {"OutScore", QString::number(v.OutScore)},
        {"RedPixelType", QString::number(v.RedPixelType)},
        {"Threshold_LocatePoint", QString::number(t[1])},
        {"Threshold_SelectBranch", QString::number(t[5])},
        {"IsWriteRecImg", v.IsWriteRecImg ? "true" : "false"},
        {"NoChooseNum", QString::number(v.NoChooseNum)},
        {"ThirdDPI", QString::number(v.ThirdDPI)},
        {"isSupportPngImg", v.isSupportPngImg ? "true" : "false"},
    };
    // A key that is not in the map gives "<unknown>", which no expected value uses. A mistyped key
    // in a row therefore fails its comparison.
    return fields.value(key, QStringLiteral("<unknown>"));
}

} // namespace

// Each private slot runs as one Qt test, and each slot ending in _data supplies the rows for the
// slot of the same name without that suffix.
class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void acceptanceRules_data();
    void acceptanceRules();
    void onlyGivenKeysChange();
    void refusedDocuments_data();
    void refusedDocuments();
    void noticeClearedAndVersionKept();
    void confFileThenReplyOverlay();
    void debugOutputMasksPassword();
    void objectStoreSettings_data();
    void objectStoreSettings();
};

// These defaults are what the acceptance rows fall back to: a refused DPI reads 150, a refused
// timeout 30000 and a refused OutScore 0.5.
void TestConfig::defaults()
{
    RWZadeVudiConf conf;
    const RWZadeVudiConf::Values v = conf.values();
    QCOMPARE(v.ClientVersion, QStringLiteral("2.2.7"));
    QVERIFY(v.ServiceUri.endsWith(QStringLiteral("/exam-scan-webapp/api/scan/")));
    QCOMPARE(v.DiskSpaceVal, 3072);
    QCOMPARE(v.DeleteDirectory, QStringLiteral("ScanImages;log"));
    QCOMPARE(v.UploadDataCount, QStringLiteral("100"));
    QCOMPARE(v.GetUpgradeInfoTimeOut, 30000);
    QCOMPARE(v.DPI, 150);
    QCOMPARE(v.OutScore, 0.5);
    // The six thresholds are compared in index order, so a reordering of the slots fails here.
    QCOMPARE(v.Thresholds, (std::array<int, 6>{250, 160, 120, 160, 200, 120}));
    QCOMPARE(v.ThirdDPI, 200);
    QVERIFY(v.CheckObjective && v.IsWriteOriImg && v.IsWriteRecImg && !v.IsDisRecMark && v.isSupportPngImg);
}

// Each row gives a key, the raw JSON text placed as its value, and the text fieldOf must return
// afterwards. Numeric settings are taken only from JSON strings, and the lower bounds are
// exclusive: DPI needs more than 50, the timeout more than 100, thresholds more than 5,
// UploadRetryTime more than 0.
void TestConfig::acceptanceRules_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("jsonValue");
    QTest::addColumn<QString>("expected");

    QTest::newRow("DPI text 300") << "DPI" << "\"300\"" << "300";
    QTest::newRow("DPI number ignored") << "DPI" << "300" << "150";
    QTest::newRow("DPI 50 refused") << "DPI" << "\"50\"" << "150";
    QTest::newRow("DPI 51 taken") << "DPI" << "\"51\"" << "51";
    QTest::newRow("DPI not a number") << "DPI" << "\"abc\"" << "150";
    // Unlike DPI, ThirdDPI given as a JSON number is not ignored: it reads 0 where the default is
    // 200. The string "0" is taken as well, so these rows show no lower bound for ThirdDPI.
    QTest::newRow("ThirdDPI number reads 0") << "ThirdDPI" << "300" << "0";
    QTest::newRow("ThirdDPI 0 taken") << "ThirdDPI" << "\"0\"" << "0";
    QTest::newRow("timeout 100 refused") << "GetUpgradeInfoTimeOut" << "\"100\"" << "30000";
    QTest::newRow("timeout 101 taken") << "GetUpgradeInfoTimeOut" << "\"101\"" << "101";
    QTest::newRow("RedPixelType 0 taken") << "RedPixelType" << "\"0\"" << "0";
    QTest::newRow("RedPixelType -1 refused") << "RedPixelType" << "\"-1\"" << "0";
    QTest::newRow("RedPixelType 2") << "RedPixelType" << "\"2\"" << "2";
    QTest::newRow("NoChooseNum 0") << "NoChooseNum" << "\"0\"" << "0";
    QTest::newRow("NoChooseNum -1 refused") << "NoChooseNum" << "\"-1\"" << "0";
    QTest::newRow("NoChooseNum 3") << "NoChooseNum" << "\"3\"" << "3";
    QTest::newRow("threshold 5 refused") << "Threshold_LocatePoint" << "\"5\"" << "160";
    QTest::newRow("threshold 6 taken") << "Threshold_LocatePoint" << "\"6\"" << "6";
    QTest::newRow("last threshold") << "Threshold_SelectBranch" << "\"90\"" << "90";
    QTest::newRow("UploadRetryTime 0 refused") << "UploadRetryTime" << "\"0\"" << "3";
    QTest::newRow("OutScore fraction") << "OutScore" << "\"0.75\"" << "0.75";
    QTest::newRow("OutScore 0 refused") << "OutScore" << "\"0\"" << "0.5";
    // Only the exact lower-case string "true" gives true, and "TRUE" or "yes" give false. An empty
    // string leaves the field alone, and a JSON bool such as false is ignored, so the default true
    // stays.
    QTest::newRow("bool TRUE is false") << "IsWriteRecImg" << "\"TRUE\"" << "false";
    QTest::newRow("bool empty unchanged") << "IsWriteRecImg" << "\"\"" << "true";
    QTest::newRow("bool true") << "isSupportPngImg" << "\"true\"" << "true";
    QTest::newRow("bool other text false") << "isSupportPngImg" << "\"yes\"" << "false";
    QTest::newRow("bool json true ignored") << "isSupportPngImg" << "false" << "true";
    // These text fields keep their value for an empty string and ignore non-string JSON such as an
    // array. NoticeInfo, tested further down, behaves differently.
    QTest::newRow("text empty kept") << "UploadDataCount" << "\"\"" << "100";
    QTest::newRow("text taken") << "UploadDataCount" << "\"25\"" << "25";
    QTest::newRow("text array ignored") << "ClientVersion" << "[\"3\"]" << "2.2.7";
}

void TestConfig::acceptanceRules()
{
    QFETCH(QString, key);
    QFETCH(QString, jsonValue);
    QFETCH(QString, expected);
    RWZadeVudiConf conf;
    // For key DPI with jsonValue "300" in quotes this builds {"data":{"DPI":"300"}}; the unquoted
    // row builds {"data":{"DPI":300}}.
    const QByteArray json = QStringLiteral("{\"data\":{\"%1\":%2}}").arg(key, jsonValue).toUtf8();
    // The parse must succeed even for refused values, so a refusal shows up only in the field read
    // back.
    QVERIFY(conf.parseScanConfig(json));
    QCOMPARE(fieldOf(conf, key), expected);
}

void TestConfig::onlyGivenKeysChange()
{
    RWZadeVudiConf conf;
    const RWZadeVudiConf::Values before = conf.values();
    // Keys match case-sensitively and unknown keys are skipped: "dpi":"400" does not overwrite the
    // 300, and "Unknown" changes nothing.
    QVERIFY(conf.parseScanConfig(R"({"data":{"DPI":"300","Unknown":"1","dpi":"400"}})"));
    RWZadeVudiConf::Values after = conf.values();
    QCOMPARE(after.DPI, 300);
    after.DPI = before.DPI;
    QCOMPARE(after.ThirdDPI, before.ThirdDPI);
    QCOMPARE(after.ServiceUri, before.ServiceUri);
    QCOMPARE(after.Thresholds, before.Thresholds);
}

// parseScanConfig must reject each of these: truncated JSON, a top-level array, an object without
// "data", and empty input.
void TestConfig::refusedDocuments_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("broken") << QByteArray("{\"data\":{\"DPI\":\"300\"");
    QTest::newRow("array") << QByteArray("[{\"data\":{\"DPI\":\"300\"}}]");
    QTest::newRow("no data") << QByteArray("{\"DPI\":\"300\"}");
    QTest::newRow("empty") << QByteArray();
}

void TestConfig::refusedDocuments()
{
    QFETCH(QByteArray, json);
    RWZadeVudiConf conf;
    QVERIFY(!conf.parseScanConfig(json));
    // DPI still reads the default 150, so nothing from a rejected document is applied.
    QCOMPARE(conf.getDPI(), 150);
}

// NoticeInfo takes non-ASCII text as it is, and an empty string clears it. An empty ClientVersion
// does not clear the earlier 3.0.0.
void TestConfig::noticeClearedAndVersionKept()
{
    RWZadeVudiConf conf;
    QVERIFY(conf.parseScanConfig(R"({"data":{"NoticeInfo":"停电通知","ClientVersion":"3.0.0"}})"));
    QCOMPARE(conf.getNoticeInfo(), QStringLiteral("停电通知"));
    QVERIFY(conf.parseScanConfig(R"({"data":{"NoticeInfo":"","ClientVersion":""}})"));
    QCOMPARE(conf.getNoticeInfo(), QString());
    QCOMPARE(conf.getClientVersion(), QStringLiteral("3.0.0"));
    // After a number is given as NoticeInfo, the notice is still expected to be empty.
    QVERIFY(conf.parseScanConfig(R"({"data":{"NoticeInfo":5}})"));
    QCOMPARE(conf.getNoticeInfo(), QString());
}

// The file content is applied first and a server reply is laid over it. DPI takes the reply's 300
// over the file's 200, while ServiceUri, which the reply lacks, keeps the file's value.
void TestConfig::confFileThenReplyOverlay()
{
    // readConfFile is expected to look in conf/conf.json under the application directory, which is
    // where this file is written.
    const QString confDir = QCoreApplication::applicationDirPath() + QStringLiteral("/conf");
    QDir().mkpath(confDir);
    QFile file(confDir + QStringLiteral("/conf.json"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(R"({"data":{"ServiceUri":"http://127.0.0.1:1/exam-scan-webapp/api/scan/","DPI":"200"}})");
    file.close();

    RWZadeVudiConf conf;
    const QByteArray content = conf.readConfFile();
    // The folder is removed straight after reading, before any check can return early. The final
    // check relies on the file being gone.
    QDir(confDir).removeRecursively();
    QVERIFY(!content.isEmpty());
    conf.setScanConfig(content);
    // The reply carries "code":0 beside "data". setScanConfig returns nothing, so its effect is
    // checked through the getters.
    conf.setScanConfig(R"({"code":0,"data":{"DPI":"300"}})");
    QCOMPARE(conf.getDPI(), 300);
    QCOMPARE(conf.getServiceUri(), QStringLiteral("http://127.0.0.1:1/exam-scan-webapp/api/scan/"));
    // Once the file is gone, a fresh object reads empty content.
    QVERIFY(RWZadeVudiConf().readConfFile().isEmpty());
}

namespace {
// Collects each message text while captureDebug is installed. It is a namespace-level variable
// because qInstallMessageHandler takes a plain function pointer, which cannot capture state.
QStringList g_debugLines;
void captureDebug(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_debugLines << text;
}
}

// parseScanConfig is expected to log what it read, with DbPassword and the object-store key id and
// secret hidden but the endpoint shown.
void TestConfig::debugOutputMasksPassword()
{
    g_debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureDebug);
    RWZadeVudiConf conf;
    conf.parseScanConfig(R"({"data":{"DbPassword":"topsecret1","DPI":"200",)"
                         R"("ObjectStore":{"Endpoint":"store.example","AccessKeyId":"KEYID4711",)"
                         R"("AccessKeySecret":"keysecret0815"}}})");
    // The previous handler is restored before any check, because a failing QVERIFY returns and
    // would otherwise leave captureDebug installed.
    qInstallMessageHandler(previous);
    // Some output is required, so the secret checks cannot pass merely because nothing was logged.
    QVERIFY(!g_debugLines.isEmpty());
    const QString output = g_debugLines.join(QLatin1Char('\n'));
    for (const char *secret : {"topsecret1", "KEYID4711", "keysecret0815"})
        QVERIFY2(!output.contains(QLatin1String(secret)), secret);
    QVERIFY(output.contains(QStringLiteral("store.example")));
    QCOMPARE(conf.getDPI(), 200);
}

void TestConfig::objectStoreSettings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("endpoint");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("complete");

    // Places an ObjectStore object under data next to DbPassword, which is the shape fromConfJson
    // reads.
    const auto conf = [](const QByteArray &store) { return R"({"data":{"DbPassword":"pw","ObjectStore":)" + store + "}}"; };
    const QByteArray keys = R"("AccessKeyId":"id","AccessKeySecret":"secret")";
    QTest::newRow("prefix from the endpoint host") << conf(R"({"Endpoint":"oss-1.example.com",)" + keys + "}")
                                                   << "oss-1.example.com" << "http://velmo-online.oss-1.example.com/"
                                                   << true;
    QTest::newRow("endpoint URL with port") << conf(R"({"Endpoint":"https://store.example:8443",)" + keys + "}")
                                            << "https://store.example:8443"
                                            << "http://velmo-online.store.example:8443/" << true;
    QTest::newRow("own prefix gets its final slash")
        << conf(R"({"Endpoint":"e.example","PublicUrlPrefix":"https://cdn.example/img",)" + keys + "}")
        << "e.example" << "https://cdn.example/img/" << true;
    // Without AccessKeySecret the endpoint and prefix are still filled in, but isComplete is
    // false.
    QTest::newRow("secret missing") << conf(R"({"Endpoint":"e.example","AccessKeyId":"id"})") << "e.example"
                                    << "http://velmo-online.e.example/" << false;
    // Non-string values are not converted: Endpoint 5 gives an empty endpoint and no prefix.
    QTest::newRow("values not strings") << conf(R"({"Endpoint":5,"AccessKeyId":"id","AccessKeySecret":true})")
                                        << "" << "" << false;
    // An ObjectStore at the top level rather than under data is not found.
    QTest::newRow("outside data") << QByteArray(R"({"ObjectStore":{"Endpoint":"e.example",)" + keys + "}}") << ""
                                  << "" << false;
    QTest::newRow("no conf.json") << QByteArray() << "" << "" << false;
}

void TestConfig::objectStoreSettings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, endpoint);
    QFETCH(QString, prefix);
    QFETCH(bool, complete);

    const ObjectStoreSettings settings = ObjectStoreSettings::fromConfJson(json);
    QCOMPARE(settings.endpoint, endpoint);
    QCOMPARE(settings.publicUrlPrefix, prefix);
    QCOMPARE(settings.isComplete(), complete);
}

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
