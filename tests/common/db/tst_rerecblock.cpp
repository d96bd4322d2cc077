/*
 * Checks that ReRecBlock encodes to a fixed 252-byte little-endian layout and decodes back. The
 * layout is 24 zero bytes, a 100-byte text field holding at most 99 guid characters, then eight
 * 16-byte rectangles from offset 124 addressed by anchor(k, p). roundTrip checks each byte region,
 * the decoded fields and a second encode. shortPayloadRefused checks that input under 252 bytes is
 * refused without touching the target, while longer input is accepted. The last test fills the
 * leading bytes and the whole text field and checks what the reader still gets.
 */
#include "ReRecBlock.h"

#include <QtEndian>
#include <QtTest>

#include <climits>

using Anchors = QVector<AnchorRect>;
// Lets addColumn and QFETCH carry the rectangle vector as a data column.
Q_DECLARE_METATYPE(Anchors)

class TestReRecBlock : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void shortPayloadRefused();
    void receiverIgnoresObjectBytesAndBoundsGuid();
};

namespace {

// Gives each of the eight slots distinct values, so a slot written to the wrong place fails. For
// example, base 7 gives (7, 14, 40, 30) first and (14, 7, 47, 37) last.
Anchors frames(int base)
{
    Anchors list;
    for (int i = 0; i < 8; ++i)
        list << AnchorRect(base + i, base * 2 - i, 40 + i, 30 + i);
    return list;
}

// Reads a signed 32-bit value stored little-endian, whatever the host order is. The caller must
// keep offset + 4 within bytes.
int32_t intAt(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<qint32>(bytes.constData() + offset);
}

} // namespace

void TestReRecBlock::roundTrip_data()
{
    QTest::addColumn<QByteArray>("guid");
    QTest::addColumn<QByteArray>("expectedText");
    QTest::addColumn<Anchors>("anchors");

    const QByteArray guid36("0f3c2a1b-9d8e-4f7a-8b6c-5d4e3f2a1b0c");
    // Eight default-constructed rectangles and an empty guid, so the whole text field is expected
    // as zeros.
    QTest::newRow("no guid, zero frames") << QByteArray() << QByteArray() << Anchors(8);
    QTest::newRow("made guid") << guid36 << guid36 << frames(100);
    QTest::newRow("99 bytes fit") << QByteArray(99, 'a') << QByteArray(99, 'a') << frames(7);
    // Only 99 of the 100 bytes are copied, which leaves at least one zero byte at the end of the
    // field, as the padding check below expects.
    QTest::newRow("100 bytes cut to 99") << QByteArray(100, 'b') << QByteArray(99, 'b') << frames(-50);
    QTest::newRow("long guid cut to 99") << QByteArray(180, 'c') << QByteArray(99, 'c') << frames(1);
    Anchors extremes(8);
    extremes[0] = AnchorRect(INT32_MIN, INT32_MAX, -1, 0);
    extremes[7] = AnchorRect(INT32_MAX, INT32_MIN, 0, -1);
    QTest::newRow("extreme frames") << guid36 << guid36 << extremes;
}

void TestReRecBlock::roundTrip()
{
    QFETCH(QByteArray, guid);
    QFETCH(QByteArray, expectedText);
    QFETCH(Anchors, anchors);

    ReRecBlock sent;
    // Pre-filling the text with 'z' shows that copyGuidToText clears the whole field, not just the
    // part it overwrites.
    std::fill(sent.guidText.begin(), sent.guidText.end(), 'z');
    sent.guid = guid;
    sent.copyGuidToText();
    for (int k = 0; k < 4; ++k)
        for (int p = 0; p < 2; ++p)
            sent.anchor(k, p) = anchors[k * 2 + p];

    const QByteArray bytes = sent.toBytes();
    QCOMPARE(bytes.size(), 252);
    QCOMPARE(bytes.left(24), QByteArray(24, '\0'));
    QCOMPARE(bytes.mid(24, expectedText.size()), expectedText);
    QCOMPARE(bytes.mid(24 + expectedText.size(), 100 - expectedText.size()),
             QByteArray(100 - expectedText.size(), '\0'));
    for (int k = 0; k < 4; ++k) {
        for (int p = 0; p < 2; ++p) {
            // Slot k, p starts at 124 + 32k + 16p. For example, anchor(1, 1) sits at 172, with x,
            // y, width and height at 172, 176, 180 and 184.
            const int at = 124 + 32 * k + 16 * p;
            const AnchorRect &want = anchors[k * 2 + p];
            QCOMPARE(intAt(bytes, at), want.x);
            QCOMPARE(intAt(bytes, at + 4), want.y);
            QCOMPARE(intAt(bytes, at + 8), want.width);
            QCOMPARE(intAt(bytes, at + 12), want.height);
        }
    }

    ReRecBlock received;
    QVERIFY(ReRecBlock::fromBytes(bytes, received));
    QCOMPARE(received.guidFromText(), QString::fromLatin1(expectedText));
    // Decoding fills only the text field, so guid stays empty and the value is reached through
    // guidFromText.
    QVERIFY(received.guid.isEmpty());
    for (int k = 0; k < 4; ++k) {
        for (int p = 0; p < 2; ++p) {
            QCOMPARE(received.anchor(k, p).x, sent.anchor(k, p).x);
            QCOMPARE(received.anchor(k, p).y, sent.anchor(k, p).y);
            QCOMPARE(received.anchor(k, p).width, sent.anchor(k, p).width);
            QCOMPARE(received.anchor(k, p).height, sent.anchor(k, p).height);
        }
    }
    // Re-encoding the decoded block must reproduce every byte, including the 24 leading zeros.
    QCOMPARE(received.toBytes(), bytes);
}

void TestReRecBlock::shortPayloadRefused()
{
    ReRecBlock sent;
    sent.guid = "0f3c2a1b-9d8e-4f7a-8b6c-5d4e3f2a1b0c";
    sent.copyGuidToText();
    sent.anchor(3, 1) = AnchorRect(1, 2, 3, 4);
    const QByteArray bytes = sent.toBytes();

    ReRecBlock received;
    received.guid = "kept";
    // The sizes stop at each region boundary (0, 24, 124) and one byte short of the full 252.
    for (int size : {0, 24, 124, 251}) {
        QVERIFY2(!ReRecBlock::fromBytes(bytes.left(size), received), qPrintable(QString::number(size)));
        QCOMPARE(received.guid, QByteArray("kept"));
        // Empty text and zero height after each refusal show that nothing partial was written into
        // received.
        QCOMPARE(received.guidFromText(), QString());
        QCOMPARE(received.anchor(3, 1).height, 0);
    }
    // Extra bytes after 252 are accepted. anchor(3, 1) occupies 236..251, so its height 4 comes
    // from the last four bytes of the real payload.
    QVERIFY(ReRecBlock::fromBytes(bytes + QByteArray(8, 'x'), received));
    QCOMPARE(received.anchor(3, 1).height, 4);
}

void TestReRecBlock::receiverIgnoresObjectBytesAndBoundsGuid()
{
    QByteArray bytes = ReRecBlock().toBytes();
    bytes.replace(0, 24, QByteArray(24, '\xff'));
    // Text fills all 100 bytes with no terminating zero, yet guidFromText yields exactly 100
    // characters.
    bytes.replace(24, 100, QByteArray(100, 'g'));
    // A frame value right after the text must not leak into it.
    bytes.replace(124, 4, QByteArray("AAAA"));

    ReRecBlock received;
    QVERIFY(ReRecBlock::fromBytes(bytes, received));
    QCOMPARE(received.guidFromText(), QString(100, QLatin1Char('g')));
    // The four 'A' bytes (0x41 each) read little-endian as 0x41414141, while the next field y
    // stays 0.
    QCOMPARE(received.anchor(0, 0).x, 0x41414141);
    QCOMPARE(received.anchor(0, 0).y, 0);
}

QTEST_GUILESS_MAIN(TestReRecBlock)
#include "tst_rerecblock.moc"
