/*
 * Checks JVDealScanResult::LoadAnswerCard against ExamInfo rows in a temporary database. For exam
 * E1, subjects S1 to S4 point at a real card, an empty file, a file never created, and an empty
 * path; S9 has no row. Each case first loads S1 so a card is installed, then switches the context
 * to its subject and compares the result code, the text JVDealScanResult holds, and the card in
 * subjectInfo().
 */
#include "DbConnection.h"
#include "GlobalData.h"
#include "JVDealScanResult.h"
#include "LocalDatabase.h"
#include "RWSubjectInfo.h"
#include "TestFiles.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// The answer card of the current exam and subject, from the file the console
// recorded in ExamInfo, on a real database.
class TstLoadAnswerCard : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loads_data();
    void loads();

private:
    QTemporaryDir m_dir;
};

void TstLoadAnswerCard::initTestCase()
{
    QVERIFY(LocalDatabase::initDataBase(m_dir.filePath("JVData.db"), {}));
    // The file is opened for writing and never written, so empty.json exists with zero bytes,
    // while missing.json is never created.
    QFile empty(m_dir.filePath("empty.json"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    const QList<QStringList> rows = {{"E1", "S1", QStringLiteral(SHEET_FIXTURE_DIR "/answercard.json")},
                                     {"E1", "S2", m_dir.filePath("empty.json")},
                                     {"E1", "S3", m_dir.filePath("missing.json")},
                                     {"E1", "S4", ""}};
    for (const QStringList &row : rows) {
        QSqlQuery query(GlobalData::g_db());
        query.prepare("insert into ExamInfo(ExamId, SubJectid, AnswerCardPath) values(?,?,?)");
        for (const QString &value : row)
            query.addBindValue(value);
        QVERIFY(query.exec());
    }
}

void TstLoadAnswerCard::cleanupTestCase()
{
    LocalDatabase::close();
}

void TstLoadAnswerCard::loads_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("withText");

    QTest::newRow("card on file") << "S1" << 0 << true;
    QTest::newRow("empty card file") << "S2" << 0 << false;
    QTest::newRow("file missing") << "S3" << -1 << false;
    QTest::newRow("no path") << "S4" << -1 << false;
    QTest::newRow("no row") << "S9" << -1 << false;
}

void TstLoadAnswerCard::loads()
{
    QFETCH(QString, subject);
    QFETCH(int, result);
    QFETCH(bool, withText);

    const QByteArray card = TestFiles::fixture(QStringLiteral("answercard.json"));

    // A card installed before stays in the subject context when none loads.
    GlobalData::setExamContext({"E1", "S1", "H1", "C1"});
    QCOMPARE(JVDealScanResult::Instance()->LoadAnswerCard(), 0);

    GlobalData::setExamContext({"E1", subject, "H1", "C1"});
    QCOMPARE(JVDealScanResult::Instance()->LoadAnswerCard(), result);
    QCOMPARE(JVDealScanResult::Instance()->AnswerCard(), withText ? QString::fromUtf8(card) : QString());
    // A failed load (-1) leaves the S1 card in subjectInfo(); only S2's successful load of an
    // empty file leaves it empty. AnswerCard() text is empty in both of those cases.
    QCOMPARE(subjectInfo().answerCard(), result == 0 && !withText ? QByteArray() : card);
}

QTEST_MAIN(TstLoadAnswerCard)
#include "tst_loadanswercard.moc"
