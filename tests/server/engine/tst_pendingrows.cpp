// The pending-row loaders on a fixture database: which stored pages go back
// into the image-upload queue, and with which values.
#include "DataFixture.h"
#include "JVDealScanResult.h"
#include "ServerGlobalData.h"
#include "auto_lock.h"

#include <QtTest>

namespace {

// The four ScanErrorInfo fields the tests compare. operator== and the toString overload below let
// QCOMPARE compare whole lists and print a mismatch readably.
struct Queued
{
    QString stusysid;
    int page;
    int errorCode;
    int isAbsent;
    bool operator==(const Queued &o) const
    {
        return stusysid == o.stusysid && page == o.page && errorCode == o.errorCode && isAbsent == o.isAbsent;
    }
};

// QtTest finds this overload by argument-dependent lookup and frees the string QTest::toString
// allocates.
char *toString(const Queued &q)
{
    return QTest::toString(QStringLiteral("%1 page %2 code %3 absent %4").arg(q.stusysid).arg(q.page).arg(q.errorCode).arg(q.isAbsent));
}

// The queue is a global shared with the loaders, so it is copied while its lock is held.
QList<ScanErrorInfo> uploadQueue()
{
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    return GlobalData::g_uploadImageQueue;
}

QList<Queued> queued()
{
    QList<Queued> list;
    for (const ScanErrorInfo &record : uploadQueue())
        list.append({record.Stusysid, record.Page, record.errorCode, record.isAbsent});
    return list;
}

// Two "stale" records go in before each loader runs. No expected list contains them, so each test
// also shows that the loader replaces the queue rather than appending to it.
void queueStale()
{
    ScanErrorInfo stale;
    stale.Stusysid = QStringLiteral("stale");
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    GlobalData::g_uploadImageQueue = {stale, stale};
}

} // namespace

class TestPendingRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(DataFixture::open(m_dir));

        // One row per case: stusysid, page, State, errorCode, isAbsent.
        using P = DataFixture::Page;
        // Only four rows are expected back: InitScanInfo takes "normal" and "absent", and
        // LoadUnuploadedRows takes "partner missing" and "duplicate". The State 1 rows with codes
        // 5 or 8, the State 3 row, the placeholder, the other subject, the uploaded exception and
        // the one without images must all be left out.
        const QList<P> rows{
            P{"normal", 0, 1, 0, 0, "{\"a\":1}"},
            P{"absent", 0, 1, 4, 1},
            P{"duplicate at 1", 0, 1, 5},
            P{"partner missing at 1", 2, 1, 8},
            P{"partner missing", 2, 2, 8},
            P{"duplicate", 1, 2, 5},
            P{"uploaded exception", 1, 2, 5, 0, {}, DataFixture::kSubject, "http://store/a.jpg,"},
            P{"exception without images", 1, 2, 1},
            P{"answers ready", 0, 3, 0, 0, {}, DataFixture::kSubject, "http://store/b.jpg,"},
            P{"placeholder", 0, -1, -1},
            P{"other subject", 0, 1, 0, 0, {}, QStringLiteral("S2")},
        };
        for (const P &row : rows)
            QVERIFY(DataFixture::addPage(row));
        // Emptying this row's OcrImagepath is what keeps it out of LoadUnuploadedRows' list.
        QVERIFY(DataFixture::run(QStringLiteral("update ScanInfo set OcrImagepath = '' where Stusysid = ?"),
                                 {QStringLiteral("exception without images")}));
        // The tips column must come back as the normal record's ObjectExcept.
        QVERIFY(DataFixture::run(QStringLiteral("update ScanInfo set tips = ? where Stusysid = ?"),
                                 {QStringLiteral("[{\"ix\":2}]"), QStringLiteral("normal")}));
    }

    void initScanInfoQueuesNormalAndAbsentPages()
    {
        queueStale();
        QCOMPARE(JVDealScanResult::Instance()->InitScanInfo(), 0);
        // The absent page is stored with error code 4 but queued with 0 and isAbsent 1.
        QCOMPARE(queued(), (QList<Queued>{{"normal", 0, 0, 0}, {"absent", 0, 0, 1}}));

        const ScanErrorInfo normal = uploadQueue().first();
        QCOMPARE(normal.guid, QString());
        QCOMPARE(normal.Imagepath, QStringLiteral("img0.png"));
        QCOMPARE(normal.OcrImagepath, QStringLiteral("ocr0.png"));
        QCOMPARE(normal.AnswerInfo, QByteArray("{\"a\":1}"));
        QCOMPARE(normal.ObjectExcept, QStringLiteral("[{\"ix\":2}]"));
        QCOMPARE(normal.UploadImagepath, QString());
    }

    void loadUnuploadedRowsKeepsPageAndCode()
    {
        queueStale();
        QCOMPARE(JVDealScanResult::Instance()->LoadUnuploadedRows(), 0);
        // Unlike InitScanInfo, this loader queues each row's stored page and error code unchanged.
        QCOMPARE(queued(), (QList<Queued>{{"partner missing", 2, 8, 0}, {"duplicate", 1, 5, 0}}));
    }

    void failedReadLeavesTheQueueEmpty()
    {
        // With the table renamed, both loaders' reads fail, yet the stale records must still be
        // gone. The table is renamed back afterwards so the fixture is whole again.
        QVERIFY(DataFixture::run(QStringLiteral("alter table ScanInfo rename to ScanInfoAway")));
        queueStale();
        JVDealScanResult::Instance()->InitScanInfo();
        QCOMPARE(queued(), QList<Queued>());
        queueStale();
        JVDealScanResult::Instance()->LoadUnuploadedRows();
        QCOMPARE(queued(), QList<Queued>());
        QVERIFY(DataFixture::run(QStringLiteral("alter table ScanInfoAway rename to ScanInfo")));
    }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestPendingRows)
#include "tst_pendingrows.moc"
