// The public-address page read safely, and its fetch bounded in time.
#include "DeskTest.h"
#include "PublicAddress.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
// 60 characters of page head before the answer's paragraphs.
const QString kHead = QStringLiteral("<html><head><title>address look-up page</title></head><body>");
}

// Sample pages for PublicAddress::parse, and one fetch from a local server that accepts the
// connection but never replies.
class TestPublicAddress : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void timedOutFetchIsAborted();
};

void TestPublicAddress::parse_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("location");

    const QString unknown = PublicAddress::unknownText();
    // The address comes from the fourth "<br/>"-separated part, taken after its "=" with the
    // spaces dropped. The location runs from its marker up to "</p>", also with the spaces
    // dropped.
    QTest::newRow("well-formed") << kHead + QStringLiteral("<p>a<br/>b<br/>c<br/>您的IP = 203.0.113.7<br/></p>"
                                                           "<p>位置: 某省 某市</p></body>")
                                 << QStringLiteral("203.0.113.7") << QStringLiteral("位置:某省某市");
    // An empty page yields the unknown-address text and no location at all.
    QTest::newRow("empty") << QString() << unknown << QString();
    QTest::newRow("three parts") << QStringLiteral("a<br/>b<br/>ip=1.2.3.4") << unknown << QString();
    QTest::newRow("fourth part without =") << QStringLiteral("a<br/>b<br/>c<br/>1.2.3.4") << unknown << QString();
    // With 50 filler characters the marker sits at index 50 and this row expects no location. The
    // next row puts it at 51 and expects one, so only a marker past index 50 counts. Both rows
    // read "9" from "ip=9".
    QTest::newRow("location at 50") << QString(50, QLatin1Char('x')) + QStringLiteral("位置A</p><br/>b<br/>c<br/>ip=9")
                                    << QStringLiteral("9") << QString();
    QTest::newRow("location at 51") << QString(51, QLatin1Char('x')) + QStringLiteral("位置A</p><br/>b<br/>c<br/>ip=9")
                                    << QStringLiteral("9") << QStringLiteral("位置A");
    const QString longPlace = QString(48, QLatin1Char('y')) + QStringLiteral("zzzz");
    // The marker sits at index 60 with 52 characters after it and no "</p>". The location stops 48
    // characters past the marker, 50 in all. With no "<br/>" the address is unknown.
    QTest::newRow("location without </p>") << QString(60, QLatin1Char('x')) + QStringLiteral("位置") + longPlace
                                           << unknown << QStringLiteral("位置") + longPlace.left(48);
}

void TestPublicAddress::parse()
{
    QFETCH(QString, page);
    QFETCH(QString, address);
    QFETCH(QString, location);
    const PublicAddress::Parsed parsed = PublicAddress::parse(page);
    QCOMPARE(parsed.address, address);
    QCOMPARE(parsed.location, location);
}

void TestPublicAddress::timedOutFetchIsAborted()
{
    // The server listens but never writes, so the fetch can end only through its 200 ms timeout.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    QTcpSocket *accepted = nullptr;
    connect(&silent, &QTcpServer::newConnection, this, [&] { accepted = silent.nextPendingConnection(); });

    QElapsedTimer clock;
    clock.start();
    const QString body = PublicAddress::HttpGetSync(
        QStringLiteral("http://127.0.0.1:%1/ip").arg(silent.serverPort()), 200);
    // An empty body within 2000 ms shows the timeout, not the server, ended the fetch.
    QVERIFY(body.isEmpty());
    QVERIFY(clock.elapsed() < 2000);

    // The request was aborted, not left running: the connection is closed.
    QTRY_VERIFY(accepted);
    // The handler storing the socket runs from the event loop, so the socket is awaited first.
    // Reaching the unconnected state within 3000 ms shows the client closed its side.
    QTRY_COMPARE_WITH_TIMEOUT(accepted->state(), QAbstractSocket::UnconnectedState, 3000);
}

DESK_TEST_MAIN(TestPublicAddress)
#include "tst_publicaddress.moc"
