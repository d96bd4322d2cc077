/*
 * Drives the main window's login against the fixture's scripted web service and database, then
 * checks two kinds of result. The first is what SigLogin reports. The second is what the login
 * leaves behind: global login state, User and SchoolInfo rows, the scan configuration request,
 * frames forwarded to the peer window, title-bar labels and log files. Each test scripts the
 * service (reply, delay, HTTP status) before calling login(), which calls SetLogin and blocks
 * until the signal arrives. initTestCase starts the fixture once, and init and cleanup run around
 * every test row.
 */
#include "DeskTest.h"
#include "WebFixture.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QSignalSpy>
#include <QUrl>

namespace {

// The plus sign has to survive form encoding; the expected scan queries show it as %2B.
const QString kAccount = QStringLiteral("teacher+1");
const QString kPassword = QStringLiteral("Pw-secret-77");

// Result of one login() call, filled in only once SigLogin has arrived.
struct LoginOutcome
{
    // Emissions counted 100 ms after the first one; every test expects exactly 1.
    int emitted = 0;
    // Stays -2 only when no signal came within 15 s, so it cannot be confused with the -1 of a
    // failed request.
    int code = -2;
    QString text;
    // Time from SetLogin to the first emission, used to show that a stalled reply was cut off.
    qint64 elapsedMs = 0;
};

// The five fields the reply fills, in the order name, uid, school id,
// school name, school address.
QStringList replyFields()
{
    // Read after the login, so it shows what the reply wrote into the global login user.
    const LoginUserInfo user = GlobalData::loginUser();
    return {user.userName, user.uid, user.schoolId, user.schoolName, user.schoolAddr};
}

// A form body read the way the service reads it: "+" is a blank, then
// percent-decoding of UTF-8.
QList<QPair<QString, QString>> decodeForm(const QByteArray &body)
{
    QList<QPair<QString, QString>> fields;
    // A part without '=' gives indexOf -1, so mid(0) keeps the whole part as the value.
    for (const QByteArray &part : body.split('&')) {
        const int eq = part.indexOf('=');
        QByteArray value = part.mid(eq + 1);
        // Plus becomes a blank before percent-decoding, so an encoded plus survives: "a+b%2B"
        // turns into "a b%2B" and then "a b+".
        value.replace('+', ' ');
        fields.append({QString::fromUtf8(part.left(eq)), QUrl::fromPercentEncoding(value)});
    }
    return fields;
}

} // namespace

class LoginTest : public QObject
{
    Q_OBJECT

private:
    LoginOutcome login(const QString &account, const QString &password, bool remember)
    {
        // The spy is attached before SetLogin so that an emission made during the call is
        // recorded.
        QSignalSpy spy(m_fx.window.get(), &JVMainWindows::SigLogin);
        QElapsedTimer clock;
        clock.start();
        m_fx.window->SetLogin(account, password, remember);
        LoginOutcome outcome;
        // On timeout the outcome keeps emitted 0 and code -2, which fails the callers'
        // comparisons.
        if (!spy.wait(15000))
            return outcome;
        outcome.elapsedMs = clock.elapsed();
        // A short pause lets a second emission arrive before emitted is counted.
        QTest::qWait(100);
        outcome.emitted = spy.count();
        // Only the first emission's arguments are read: the code at index 0 and the message text
        // at index 1.
        outcome.code = spy.first().at(0).toInt();
        outcome.text = spy.first().at(1).toString();
        return outcome;
    }

    QLabel *titleLabel(const char *name) const
    {
        // Direct children only, so a label of the same name nested inside a page is not matched.
        return m_fx.window->findChild<QLabel *>(QLatin1String(name), Qt::FindDirectChildrenOnly);
    }

    WebFixture m_fx;

private slots:
    void initTestCase() { QVERIFY(m_fx.startOnce()); }
    void init() { QVERIFY(m_fx.init()); }
    void cleanup() { m_fx.cleanup(); }

    // Each row scripts the checkLogin reply and what should follow it: the signal's code and text,
    // the five stored reply fields, the session value, the SchoolInfo row count and the scan
    // configuration query.
    void loginReplies_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("sessionVal");
        QTest::addColumn<int>("schoolRows");
        QTest::addColumn<QString>("scanQuery"); // empty: not requested

        // Rejected logins leave all five reply fields empty.
        const QStringList none = {QString(), QString(), QString(), QString(), QString()};
        const int ok = 200;
        // The account's plus reaches the scan query as %2B, followed by the school id and address
        // code from the reply.
        QTest::newRow("code 0, full data")
            << WebFixture::sampleData(QStringLiteral("checkLogin")) << 0 << ok << 0 << QString()
            << QStringList{"王老师", "U1001", "1", "第一中学", "110101"} << "SV-7f3a9c1e" << 1
            << "account=teacher%2B1&schoolId=1&addrCode=110101";
        // Without a school object the scan configuration is still requested, with the account
        // alone, and no SchoolInfo row is written.
        QTest::newRow("code 0, no school")
            << QByteArray(R"({"code":0,"data":{"name":"李","uid":"U2","sessionKey":"k","sessionVal":"v2"}})") << 0
            << ok << 0 << QString() << QStringList{"李", "U2", "", "", ""} << "v2" << 0 << "account=teacher%2B1";
        // A school id of two blanks is kept as given and sent as %20%20, yet no SchoolInfo row is
        // stored; the missing address goes out as an empty addrCode.
        QTest::newRow("code 0, school id of blanks")
            << QByteArray(R"({"code":0,"data":{"name":"李","uid":"U2","school":{"id":"  ","name":"空"}}})") << 0 << ok
            << 0 << QString() << QStringList{"李", "U2", "  ", "空", ""} << QString() << 0
            << "account=teacher%2B1&schoolId=%20%20&addrCode=";
        // A numeric uid is not taken as text, so the uid field stays empty while the rest of the
        // reply is used.
        QTest::newRow("code 0, uid a number")
            << QByteArray(R"({"code":0,"data":{"name":"李","uid":42,"school":{"id":"SC9","name":"九中","addr":"9"}}})")
            << 0 << ok << 0 << QString() << QStringList{"李", "", "SC9", "九中", "9"} << QString() << 1
            << "account=teacher%2B1&schoolId=SC9&addrCode=9";
        // Only a numeric code counts; the string "0" is treated like a failed request, code -1.
        QTest::newRow("code as text") << QByteArray(R"({"code":"0","data":{"name":"李"}})") << 0 << ok << -1
                                      << QString() << none << QString() << 0 << QString();
        // A nonzero code is passed on, with the reply's msg as the signal's text.
        QTest::newRow("code 1 with msg") << QByteArray(R"({"code":1,"msg":"密码错误"})") << 0 << ok << 1
                                         << QStringLiteral("密码错误") << none << QString() << 0 << QString();
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << 0 << ok << -1 << QString() << none
                                  << QString() << 0 << QString();
        // The reply is held back 1500 ms, longer than the limits set in the test, so the login
        // ends as a network error with code -1.
        QTest::newRow("stalled beyond the limit") << WebFixture::sampleData(QStringLiteral("checkLogin")) << 1500
                                                  << ok << -1 << QStringLiteral("网络出错") << none << QString() << 0
                                                  << QString();
        // Status 500 ends as the same network error even though the body is the accepted sample
        // reply.
        QTest::newRow("HTTP status 500") << WebFixture::sampleData(QStringLiteral("checkLogin")) << 0 << 500 << -1
                                         << QStringLiteral("网络出错") << none << QString() << 0 << QString();
    }

    // Only a login the service accepted is stored, configured and forwarded.
    void loginReplies()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, delayMs);
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(QStringList, fields);
        QFETCH(QString, sessionVal);
        QFETCH(int, schoolRows);
        QFETCH(QString, scanQuery);

        const QString method = QStringLiteral("checkLogin");
        QVERIFY(m_fx.service.setReply(method, reply));
        QVERIFY(m_fx.service.setDelay(method, delayMs));
        QVERIFY(m_fx.service.setStatus(method, status));
        // Set before login() so that the stalled row is ended by the window's own limit, well
        // before the 1500 ms delay runs out.
        m_fx.window->setTimeLimits(300, 10000, 2000);

        const LoginOutcome outcome = login(kAccount, kPassword, false);
        QCOMPARE(outcome.emitted, 1);
        QCOMPARE(outcome.code, code);
        QCOMPARE(outcome.text, text);
        // Only the stalled row has a delay; finishing under 1200 ms shows the reply was not waited
        // out.
        if (delayMs > 0)
            QVERIFY2(outcome.elapsedMs < 1200, "the login's own time limit ended it");

        // Account and password are stored for every row, whether the login was accepted or not.
        QCOMPARE(GlobalData::loginUser().account, kAccount);
        QCOMPARE(GlobalData::loginUser().password, kPassword);
        QCOMPARE(replyFields(), fields);
        QCOMPARE(GlobalData::sessionVal(), sessionVal);

        const bool accepted = code == 0;
        QCOMPARE(WebFixture::count(QStringLiteral("select count(*) from User")), accepted ? 1 : 0);
        // With remember off, the User row keeps an empty Password and SavePassword 0.
        if (accepted) {
            QCOMPARE(WebFixture::count(QStringLiteral(
                         "select count(*) from User where UserId = 'teacher+1' and Password = '' and SavePassword = 0")),
                     1);
        }
        QCOMPARE(WebFixture::count(QStringLiteral("select count(*) from SchoolInfo")), schoolRows);

        // Each accepted row makes one getScanConfig request and forwards the sampled reply to the
        // peer window unchanged; rejected rows make neither.
        const QJsonArray scanRequests = m_fx.service.requestsFor(QStringLiteral("getScanConfig"));
        const QList<PeerWindow::Frame> forwarded = m_fx.framesOf(WindowProtocol::ToServer::SetScanConfig);
        if (scanQuery.isEmpty()) {
            QCOMPARE(scanRequests.size(), 0);
            QCOMPARE(forwarded.size(), 0);
        } else {
            QCOMPARE(scanRequests.size(), 1);
            QCOMPARE(scanRequests.at(0).toObject().value(QStringLiteral("query")).toString(), scanQuery);
            QCOMPARE(forwarded.size(), 1);
            QCOMPARE(forwarded.first().data, WebFixture::sampleData(QStringLiteral("getScanConfig")));
        }
    }

    // DPI 200 is what conf.json gives, so a row expecting 200 shows the scan configuration was not
    // accepted.
    void scanConfigAcceptance_data()
    {
        QTest::addColumn<QByteArray>("scanConfig");
        QTest::addColumn<int>("dpi");
        QTest::addColumn<bool>("forwarded");
        QTest::addColumn<QString>("baseUrl"); // empty: the stand-in's, from conf.json

        // Only the outer code decides: a nested code 0 does not make an outer code 1 acceptable.
        QTest::newRow("code 0 only nested") << QByteArray(R"({"code":1,"data":{"DPI":"300","detail":{"code":0}}})")
                                            << 200 << false << QString();
        // A blank inside the JSON is still accepted, so the code is read from parsed JSON rather
        // than matched as text.
        QTest::newRow("code 0 with a blank") << QByteArray(R"({"code": 0, "data":{"DPI":"300"}})") << 300 << true
                                             << QString();
        QTest::newRow("code as text") << QByteArray(R"({"code":"0","data":{"DPI":"300"}})") << 200 << false
                                      << QString();
        QTest::newRow("not JSON") << QByteArray("\"code\":0") << 200 << false << QString();
        // The escaped slashes parse to an address without a trailing slash, and the base URL gains
        // one; DPI stays 200 because the reply has none.
        QTest::newRow("new service address")
            << QByteArray("{\"code\":0,\"data\":{\"ServiceUri\":\"http:\\/\\/127.0.0.1:9\\/api\"}}") << 200 << true
            << QStringLiteral("http://127.0.0.1:9/api/");
    }

    // conf.json is in force again first (DPI 200), then an accepted
    // configuration over it, and the base URL follows the result.
    void scanConfigAcceptance()
    {
        QFETCH(QByteArray, scanConfig);
        QFETCH(int, dpi);
        QFETCH(bool, forwarded);
        QFETCH(QString, baseUrl);

        // Only getScanConfig is scripted; checkLogin answers with its sample reply, which is
        // accepted.
        QVERIFY(m_fx.service.setReply(QStringLiteral("getScanConfig"), scanConfig));
        const LoginOutcome outcome = login(kAccount, kPassword, false);
        QCOMPARE(outcome.code, 0);
        QCOMPARE(GlobalData::g_pZadeVudiConf->getDPI(), dpi);
        const QList<PeerWindow::Frame> frames = m_fx.framesOf(WindowProtocol::ToServer::SetScanConfig);
        QCOMPARE(frames.size(), forwarded ? 1 : 0);
        if (forwarded)
            QCOMPARE(frames.first().data, scanConfig);
        QCOMPARE(GlobalData::baseUrl(), baseUrl.isEmpty() ? m_fx.service.baseUrl() : baseUrl);
    }

    // Characters a plain concatenation would break reach the service intact,
    // as a form with its content type and without the session pair.
    void loginPostIsFormEncoded()
    {
        // An old session pair is set first, so empty session headers show that the login post
        // leaves the pair out.
        GlobalData::setSession(QStringLiteral("old-key"), QStringLiteral("old-val"));
        const QString account = QStringLiteral("张三+1");
        // Plus, ampersand, equals, percent, blank and non-ASCII text would each break a body built
        // by plain concatenation.
        const QString password = QStringLiteral("a&b+c=d%e 密码");
        QCOMPARE(login(account, password, false).code, 0);

        const QJsonArray posts = m_fx.service.requestsFor(QStringLiteral("checkLogin"));
        QCOMPARE(posts.size(), 1);
        const QJsonObject post = posts.first().toObject();
        QCOMPARE(post.value(QStringLiteral("method")).toString(), QStringLiteral("POST"));
        QCOMPARE(ExamServiceStandIn::header(post, QStringLiteral("Content-Type")),
                 QStringLiteral("application/x-www-form-urlencoded"));
        QVERIFY(ExamServiceStandIn::header(post, QStringLiteral("sessionKey")).isEmpty());
        QVERIFY(ExamServiceStandIn::header(post, QStringLiteral("sessionVal")).isEmpty());
        // Field order is part of the comparison, since QList compares element by element.
        const QList<QPair<QString, QString>> expected = {{"account", account},
                                                         {"psw", password},
                                                         {"type", "1"},
                                                         {"version", "2.2.2"}};
        QCOMPARE(decodeForm(post.value(QStringLiteral("body")).toString().toUtf8()), expected);
    }

    void storePathFromConfig_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no row") << QStringList() << QStringLiteral("kept");
        // With two rows, the path of the row inserted last is the one shown.
        QTest::newRow("two rows") << QStringList{"/data/first", "/data/second"} << QStringLiteral("/data/second");
    }

    void storePathFromConfig()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, shown);
        QSqlQuery query;
        // Config is emptied so that only the rows inserted here can supply the path.
        QVERIFY(query.exec(QStringLiteral("delete from Config")));
        for (int i = 0; i < paths.size(); ++i) {
            QVERIFY(query.prepare(QStringLiteral("insert into Config values(?,?)")));
            // Each inserted row gets its own first-column value; the second column holds the path.
            query.addBindValue(QStringLiteral("2.2.%1").arg(i));
            query.addBindValue(paths.at(i));
            QVERIFY(query.exec());
        }
        auto *label = m_fx.window->findChild<QLabel *>(QStringLiteral("LableStorePath"));
        QVERIFY(label);
        // The label and the global are preset to "kept", so the no-row case shows that nothing
        // overwrote them.
        label->setText(QStringLiteral("kept"));
        GlobalData::g_strStorePath = QStringLiteral("kept");

        QCOMPARE(login(kAccount, kPassword, false).code, 0);
        QCOMPARE(label->text(), shown);
        QCOMPARE(GlobalData::g_strStorePath, shown);
        // Reading the path makes no second login post.
        QCOMPARE(m_fx.service.requestsFor(QStringLiteral("checkLogin")).size(), 1);
    }

    // Without a secret service only the account is remembered; the password
    // is in no file of ours.
    void rememberWithoutSecretService()
    {
        // A password found nowhere else, so its bytes in any file could only come from this login.
        const QString password = QStringLiteral("Remember-Me-93!");
        QCOMPARE(login(kAccount, password, true).code, 0);
        QCOMPARE(WebFixture::count(QStringLiteral(
                     "select count(*) from User where UserId = 'teacher+1' and Password = '' and SavePassword = 1")),
                 1);
        const QByteArray secret = password.toUtf8();
        // Searched both under the working directory and under the database's directory.
        QVERIFY(!WebFixture::filesBelow(QDir::currentPath()).contains(secret));
        QVERIFY(!WebFixture::filesBelow(QFileInfo(m_fx.db->path()).absolutePath()).contains(secret));
    }

    // Remembering a second account moves the remember flag to it while both User rows remain; the
    // session value and the caption follow the latest login.
    void twoAccounts()
    {
        const QString method = QStringLiteral("checkLogin");
        QVERIFY(m_fx.service.setReply(
            method, R"({"code":0,"data":{"name":"甲","uid":"U1","school":{"id":"SC1","name":"一中"},"sessionVal":"S-1"}})"));
        QCOMPARE(login(QStringLiteral("first"), kPassword, true).code, 0);
        QVERIFY(m_fx.service.setReply(
            method, R"({"code":0,"data":{"name":"乙","uid":"U2","school":{"id":"SC2","name":"二中"},"sessionVal":"S-2"}})"));
        QCOMPARE(login(QStringLiteral("second"), kPassword, true).code, 0);

        QCOMPARE(WebFixture::count(QStringLiteral("select count(*) from User")), 2);
        QCOMPARE(WebFixture::count(QStringLiteral("select count(*) from User where SavePassword = 1")), 1);
        QCOMPARE(WebFixture::count(QStringLiteral("select count(*) from User where UserId = 'second' and SavePassword = 1")),
                 1);
        QCOMPARE(GlobalData::sessionVal(), QStringLiteral("S-2"));
        // The caption is the name, four blanks, then the school name.
        QCOMPARE(titleLabel("label_userName")->text(), QStringLiteral("乙    二中"));
    }

    // A short and a long caption, so the right-edge anchoring is checked at two widths.
    void captionEndsAt935_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("school");
        QTest::newRow("short") << QStringLiteral("王") << QStringLiteral("一中");
        QTest::newRow("long") << QStringLiteral("欧阳明远老师") << QStringLiteral("北京市海淀区第一百零一实验中学附属学校");
    }

    void captionEndsAt935()
    {
        QFETCH(QString, name);
        QFETCH(QString, school);
        // The reply is built through QJsonDocument so that the non-ASCII names are encoded as
        // valid JSON.
        const QJsonObject data{{"name", name}, {"school", QJsonObject{{"id", "SC1"}, {"name", school}}}};
        QVERIFY(m_fx.service.setReply(QStringLiteral("checkLogin"),
                                      QJsonDocument(QJsonObject{{"code", 0}, {"data", data}}).toJson()));
        QCOMPARE(login(kAccount, kPassword, false).code, 0);

        QLabel *caption = titleLabel("label_userName");
        QLabel *icon = titleLabel("label_user");
        QVERIFY(caption && icon);
        const QString text = name + QStringLiteral("    ") + school;
        QCOMPARE(caption->text(), text);
        const int w = caption->fontMetrics().horizontalAdvance(text);
        // The caption ends at x 935 whatever its text width: a width of 100 puts it at 835. The
        // icon's 14 px end 6 px before the caption, at 915 - w.
        QCOMPARE(caption->geometry(), QRect(935 - w, 7, w, 26));
        QCOMPARE(icon->geometry(), QRect(915 - w, 12, 14, 16));
        // The long row also saves the top 64 px of the window, at 1080 by 710, as a screenshot.
        if (QTest::currentDataTag() == QLatin1String("long")) {
            m_fx.window->resize(1080, 710);
            QVERIFY(m_fx.window->grab(QRect(0, 0, 1080, 64))
                        .save(DeskTest::screenshotPath(QStringLiteral("mainwindow"),
                                                       QStringLiteral("titlebar-caption.png"))));
        }
    }

    // Neither the session pair, the password nor conf.json's access pair
    // reach the console's log, though the reply's body is logged.
    void secretsStayOutOfTheLog()
    {
        // Remember is on, so the password-saving path runs as well.
        QCOMPARE(login(kAccount, kPassword, true).code, 0);
        const QByteArray log = WebFixture::filesBelow(QStringLiteral("log"));
        // The reply body is found in the log first, so the log is known to be written before the
        // secrets' absence is checked.
        QVERIFY(log.contains("[JVMainWindows::SlotLoginInfo]:SlotLoginInfo in {"));
        QVERIFY(log.contains("王老师"));
        // Checks the session values, the password and conf.json's access key pair; a failure names
        // the value that was found.
        for (const QByteArray &secret : {QByteArray("SV-7f3a9c1e"), QByteArray("SK-2026"), kPassword.toUtf8(),
                                        QByteArray(WebFixture::kAccessKeyId), QByteArray(WebFixture::kAccessKeySecret)})
            QVERIFY2(!log.contains(secret), secret.constData());
    }
};

DESK_TEST_MAIN(LoginTest)
#include "tst_login.moc"
