/*
 * Checks how RWSubjectInfo installs an answer card and fills the current student from it, using
 * the global subjectInfo() and currentStudentInfo(). init clears the subject before each test, so
 * each test installs its own card. Installing the same bytes again leaves every derived table and
 * every student edit alone, with isChanged() false. Different bytes rebuild the layout, the
 * objective items and the optional-question results. The last test shows that installing waits for
 * cardLock().
 */
#include "CardFixture.h"
#include "GlobalData.h"
#include "RWSubjectInfo.h"
#include "auto_lock.h"

#include <QThread>
#include <QtTest>

#include <atomic>

namespace {

// The fixture card with a second optional-question group over questions
// 14 and 17 (part 1), two regions on page 1.
QByteArray twoGroupCard()
{
    QJsonObject card = CardFixture::card();
    const QJsonArray marks{CardFixture::rect(8, 10, 40, 24), CardFixture::rect(8, 150, 40, 24)};
    // The same group settings go onto the blocks for sections 0 and 2, so group 2 gets two member
    // questions and the two rectangles in marks as its regions; twoGroups checks these as numList
    // {14, 17} and two regions.
    for (int section : {0, 2}) {
        const QVariantList block = CardFixture::blockPath(1, section, 0);
        card = CardFixture::setAt(card, QVariantList(block) << QStringLiteral("chooseTopicModel"), 1);
        card = CardFixture::setAt(card, QVariantList(block) << QStringLiteral("chooseTopicGroup"), 2);
        card = CardFixture::setAt(card, QVariantList(block) << QStringLiteral("choosePosition"), marks);
    }
    // The result differs from CardFixture::bytes(), so setAnswerCard treats it as a new card.
    return CardFixture::toBytes(card);
}

} // namespace

class TestSubjectInfo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void installsCard();
    void sameCardChangesNothing();
    void unreadableCard();
    void twoGroups();
    void clearForgetsCard();
    void installWaitsForCardLock();
};

void TestSubjectInfo::initTestCase()
{
    // With the base URL pointing where nothing is expected to answer, the score in
    // clearForgetsCard can only come from the table that the test itself sets.
    GlobalData::setBaseUrl(QStringLiteral("http://127.0.0.1:9/exam-scan-webapp/api/scan/"));
}

void TestSubjectInfo::init()
{
    // subjectInfo() is shared by all tests, so it is cleared before each one.
    subjectInfo().clear();
}

void TestSubjectInfo::installsCard()
{
    RWSubjectInfo &subject = subjectInfo();
    QVERIFY(subject.setAnswerCard(CardFixture::bytes()));
    QVERIFY(subject.isChanged());
    QCOMPARE(subject.answerCard(), CardFixture::bytes());
    // The card gives objective items 1 to 10 and one optional-question group over questions 15 and
    // 16.
    QCOMPARE(subject.objectEntity.items.keys(), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(subject.choiceResults.size(), 1);
    QCOMPARE(subject.choiceResults.first().numList, (QVector<int>{15, 16}));

    RWStudentInfo *student = currentStudentInfo();
    QCOMPARE(student, subject.currentStudentInfo());
    // These calls copy the card's objective items and groups into the current student, the same
    // object that subject.currentStudentInfo() returns.
    subject.fillStudentObjects();
    subject.fillStudentChooseTopics();
    QCOMPARE(student->objects.size(), 10);
    QCOMPARE(student->objects.value(6).optionCnt, 4);
    QCOMPARE(student->chooseTopicRets.size(), 1);
}

void TestSubjectInfo::sameCardChangesNothing()
{
    RWSubjectInfo &subject = subjectInfo();
    QVERIFY(subject.setAnswerCard(CardFixture::bytes()));
    subject.fillStudentObjects();
    subject.fillStudentChooseTopics();
    RWStudentInfo *student = currentStudentInfo();
    // The student, a choice result and a layout group score are edited so that reinstalling the
    // same bytes can be seen to keep them.
    student->objects[3].val = 4;
    student->chooseTopicRets[0].val = 2;
    subject.choiceResults[0].val = 1;
    subject.layout.groups[0].scores.insert(QStringLiteral("15"), 3.0);

    QVERIFY(subject.setAnswerCard(CardFixture::bytes()));
    QVERIFY(!subject.isChanged());
    QCOMPARE(subject.choiceResults.size(), 1);
    QCOMPARE(subject.choiceResults.first().val, 1);
    QCOMPARE(subject.layout.groups.first().scores.value(QStringLiteral("15")), 3.0);
    QCOMPARE(subject.objectEntity.items.size(), 10);
    QCOMPARE(student->objects.value(3).val, 4);
    QCOMPARE(student->chooseTopicRets.first().val, 2);

    // A different card is installed again.
    QVERIFY(subject.setAnswerCard(twoGroupCard()));
    QVERIFY(subject.isChanged());
    QCOMPARE(subject.choiceResults.first().val, 0);
}

void TestSubjectInfo::unreadableCard()
{
    RWSubjectInfo &subject = subjectInfo();
    QVERIFY(subject.setAnswerCard(CardFixture::bytes()));
    const QByteArray broken("{\"data\": ");
    QJsonParseError parseError;
    // The expected error text comes from Qt's parser on the same bytes, so the check does not hang
    // on the message's wording.
    QJsonDocument::fromJson(broken, &parseError);

    // A rejected card clears every table derived from the old one, yet answerCard() holds the
    // broken bytes.
    QVERIFY(!subject.setAnswerCard(broken));
    QCOMPARE(subject.getErrorString(), parseError.errorString());
    QVERIFY(subject.layout.sheets.isEmpty());
    QVERIFY(subject.layout.groups.isEmpty());
    QVERIFY(subject.objectEntity.items.isEmpty());
    QVERIFY(subject.choiceResults.isEmpty());
    QCOMPARE(subject.answerCard(), broken);

    // The same rejected text again is taken as installed.
    QVERIFY(subject.setAnswerCard(broken));
    QVERIFY(!subject.isChanged());

    // "[]" parses but is no object, and it is rejected with its own message.
    QVERIFY(!subject.setAnswerCard("[]"));
    QCOMPARE(subject.getErrorString(), QStringLiteral("unserialized -> !jsonDoc.isObject()"));
}

void TestSubjectInfo::twoGroups()
{
    RWSubjectInfo &subject = subjectInfo();
    QVERIFY(subject.setAnswerCard(twoGroupCard()));
    const QList<OptQuestionGroup> &groups = subject.layout.getChooseTopicGroups();
    QCOMPARE(groups.size(), 2);
    QCOMPARE(subject.choiceResults.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const RWChooseTopicRet &ret = subject.choiceResults.at(i);
        QCOMPARE(ret.val, 0);
        // Each choice result copies the group number, numList, ixList and region count of the
        // layout group at the same index; mode 1 and type AnswerQuestion hold for both.
        QCOMPARE(ret.chooseTopicGroup, groups.at(i).chooseTopicGroup);
        QCOMPARE(ret.chooseTopicMode, 1);
        QCOMPARE(ret.numList, groups.at(i).numList);
        QCOMPARE(ret.ixList, groups.at(i).ixList);
        QCOMPARE(ret.regions.size(), groups.at(i).regions.size());
        QCOMPARE(ret.resultTopicType, QStringLiteral("AnswerQuestion"));
    }
    // The added group 2 comes first, ahead of group 1, and the student's chooseTopicRets keep the
    // same order.
    QCOMPARE(subject.choiceResults.at(0).chooseTopicGroup, 2);
    QCOMPARE(subject.choiceResults.at(0).numList, (QVector<int>{14, 17}));
    QCOMPARE(subject.choiceResults.at(0).regions.size(), 2);

    subject.fillStudentChooseTopics();
    const RWStudentInfo *student = currentStudentInfo();
    QCOMPARE(student->chooseTopicRets.size(), 2);
    QCOMPARE(student->chooseTopicRets.at(0).chooseTopicGroup, 2);
    QCOMPARE(student->chooseTopicRets.at(1).chooseTopicGroup, 1);
}

void TestSubjectInfo::clearForgetsCard()
{
    RWSubjectInfo &subject = subjectInfo();
    QVERIFY(subject.setAnswerCard(CardFixture::bytes()));
    QVERIFY(subject.scoreUtil.setRightAnswer(R"({"code":0,"data":[{"ix":1,"score":2}]})"));
    subject.fillStudentObjects();
    subject.fillStudentChooseTopics();
    QVERIFY(subject.setAnswerCard(CardFixture::bytes()));
    QVERIFY(!subject.isChanged());

    // clear empties the card, the layout, the items, the choice results and the student's filled
    // tables, and marks the subject changed, but the scoreUtil table survives: getScore(1) still
    // gives 2.
    subject.clear();
    QVERIFY(subject.isChanged());
    QVERIFY(subject.answerCard().isEmpty());
    QVERIFY(subject.layout.sheets.isEmpty());
    QVERIFY(subject.objectEntity.items.isEmpty());
    QVERIFY(subject.choiceResults.isEmpty());
    QVERIFY(currentStudentInfo()->objects.isEmpty());
    QVERIFY(currentStudentInfo()->chooseTopicRets.isEmpty());
    QCOMPARE(subject.scoreUtil.getScore(1, "0"), 2.0);

    // After clear, the same bytes count as a new card again.
    QVERIFY(subject.setAnswerCard(CardFixture::bytes()));
    QVERIFY(subject.isChanged());
    QCOMPARE(subject.objectEntity.items.size(), 10);
}

void TestSubjectInfo::installWaitsForCardLock()
{
    RWSubjectInfo &subject = subjectInfo();
    QVERIFY(subject.setAnswerCard(CardFixture::bytes()));
    // holding tells the main thread that the lock is taken; groupsSeen records the result count
    // the worker saw under the lock, and stays -1 until then.
    std::atomic<bool> holding{false};
    std::atomic<int> groupsSeen{-1};
    QThread *sheet = QThread::create([&] {
        // The test relies on lock keeping cardLock() held until the lambda returns, 300 ms after
        // holding is set.
        auto_lock lock(subject.cardLock());
        holding = true;
        QThread::msleep(300);
        // Still the card this sheet started with.
        groupsSeen = subject.choiceResults.size();
    });
    sheet->start();
    // QTRY_VERIFY polls until the worker holds the lock, so setAnswerCard starts while the lock is
    // still held.
    QTRY_VERIFY(holding);
    QVERIFY(subject.setAnswerCard(twoGroupCard()));
    // groupsSeen is already 1 when setAnswerCard returns, so the install waited for the lock
    // before rebuilding to two groups.
    QCOMPARE(groupsSeen.load(), 1);
    QCOMPARE(subject.choiceResults.size(), 2);
    QVERIFY(sheet->wait(5000));
    delete sheet;
}

QTEST_MAIN(TestSubjectInfo)
#include "tst_score_subject.moc"
