// The remembered password through a real secret service: gnome-keyring on
// a private D-Bus session started by the test. Stored at the login, read
// back by the next console, cleared when the box is unticked, and never in
// the database or a log.
#include "DeskTest.h"
#include "RememberedPassword.h"
#include "SecretServiceSession.h"
#include "Sheetdesk.h"
#include "WebFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

const QString kAccount = QStringLiteral("teacher+1");
const QString kPassword = QStringLiteral("Kept-In-The-Keyring-61!");

// What the next console's login window shows: user, password, the box.
struct LoginFields
{
    QString user;
    QString password;
    bool remember = false;
};

LoginFields nextStart()
{
    Sheetdesk desk;
    LoginFields fields;
    fields.user = desk.findChild<QLineEdit *>(QStringLiteral("lineEdit_User"))->text();
    fields.password = desk.findChild<QLineEdit *>(QStringLiteral("lineEdit_Password"))->text();
    fields.remember = desk.findChild<QCheckBox *>(QStringLiteral("Chk_SavePassword"))->isChecked();
    return fields;
}

} // namespace

class SecretServiceTest : public QObject
{
    Q_OBJECT

private:
    bool login(bool remember)
    {
        QSignalSpy spy(m_fx.window.get(), &JVMainWindows::SigLogin);
        m_fx.window->SetLogin(kAccount, kPassword, remember);
        return spy.wait(15000) && spy.first().at(0).toInt() == 0;
    }

    WebFixture m_fx;
    SecretServiceSession m_session;

private slots:
    void initTestCase()
    {
        QVERIFY(m_fx.startOnce());
        if (!SecretServiceSession::isInstalled())
            QSKIP("dbus-daemon or gnome-keyring-daemon is not installed");
        QVERIFY2(m_session.start(), qPrintable(m_session.errorString()));
    }
    void init() { QVERIFY(m_fx.init()); }
    void cleanup() { m_fx.cleanup(); }

    void rememberedThroughTheKeyring()
    {
        QVERIFY(login(true));
        QString kept;
        QVERIFY(RememberedPassword().read(kAccount, kept));
        QCOMPARE(kept, kPassword);
        LoginFields fields = nextStart();
        QCOMPARE(fields.user, kAccount);
        QCOMPARE(fields.password, kPassword);
        QVERIFY(fields.remember);

        QVERIFY(login(false));
        QVERIFY(!RememberedPassword().read(kAccount, kept));
        fields = nextStart();
        QCOMPARE(fields.password, QString());
        QVERIFY(!fields.remember);

        const QByteArray secret = kPassword.toUtf8();
        QVERIFY(!WebFixture::filesBelow(QDir::currentPath()).contains(secret));
        QVERIFY(!WebFixture::filesBelow(QFileInfo(m_fx.db->path()).absolutePath()).contains(secret));
        QVERIFY(!WebFixture::filesBelow(m_fx.folder->path()).contains(secret));
    }
};

DESK_TEST_MAIN(SecretServiceTest)
#include "tst_secretservice.moc"
