// The image-upload thread against the object-store stand-in and a real
// database: object keys and URLs, the State it writes, the guards that keep
// it off rows others own, and what happens to records whose upload fails.
#include "DataFixture.h"
#include "DbTransaction.h"
#include "JVUploadImageFile.h"
#include "ObjectStoreStandIn.h"
#include "ServerGlobalData.h"
#include "SyncEvent.h"
#include "TestCertificates.h"
#include "TestFiles.h"
#include "TlsFront.h"
#include "auto_lock.h"

#include <QCryptographicHash>
#include <QDate>
#include <QtTest>

#include <memory>

using DataFixture::kExam;
using DataFixture::kSchool;
using DataFixture::kSubject;

namespace {

// The same key pair is given to the store and to the uploader. keyPairInNoLog checks that neither
// half reaches any log.
const char kKeyId[] = "LTAIuploader0001";
const char kKeySecret[] = "uploaderSecret30charsXYZ012345";

// Builds a queue record with only the four fields these tests set; everything else keeps its
// default.
ScanErrorInfo makeRecord(const QString &guid, const QString &sysId, int errorCode, const QString &ocrImagepath)
{
    ScanErrorInfo record;
    record.guid = guid;
    record.Stusysid = sysId;
    record.errorCode = errorCode;
    record.OcrImagepath = ocrImagepath;
    return record;
}

// The guid DataFixture::addErrorRow gives.
QString guidOf(const QString &sysId, int errorCode)
{
    // For example, guidOf("S100", 5) gives kSubject followed by "-S100-5".
    return QStringLiteral("%1-%2-%3").arg(kSubject, sysId).arg(errorCode);
}

QVariant pageColumn(const QString &column, const QString &sysId)
{
    // The column name is pasted into the SQL text, while the student id is bound. Only the Page 0
    // row is read.
    return DataFixture::scalar(QStringLiteral("select %1 from ScanInfo where Stusysid = ? and Page = 0").arg(column),
                               {sysId});
}

// Appends to the shared queue under its lock, then sets the event after the lock is released,
// which wakes the uploader thread.
void enqueue(const QList<ScanErrorInfo> &records)
{
    {
        auto_lock lock(GlobalData::g_uploadImageQueueLock);
        GlobalData::g_uploadImageQueue.append(records);
    }
    SyncEvent::Set(&GlobalData::g_hUploadImageEvent);
}

int waitingRecords()
{
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    // Counts records in the retry list only, not in the fresh queue, under the same lock the
    // uploader uses.
    return GlobalData::g_uploadImageRetryList.size();
}

// Nothing queued, nothing waiting, nothing in the uploader's hands.
bool settled()
{
    // All three conditions are read under one lock, so they describe the same moment.
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    return GlobalData::g_uploadImageQueue.isEmpty() && GlobalData::g_uploadImageRetryList.isEmpty()
        && !GlobalData::g_bUploadImageBusy;
}

QString allLogs()
{
    QString text;
    // The path is relative to the current folder, which initTestCase set to m_dir, and subfolders
    // are included.
    QDirIterator it(QStringLiteral("log"), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        text += QString::fromUtf8(TestFiles::read(it.next()));
    return text;
}

} // namespace

// All slots share the database file, the three image files, the log folder and m_store. m_uploader
// is built per test by startUploader or noSettings, and cleanup destroys it. The queue, retry
// list, flags and events live in GlobalData and are reset by init and cleanup.
class TestUploadImage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void twoImagesRecorded();
    void stateByErrorCode_data();
    void stateByErrorCode();
    void pathListForms_data();
    void pathListForms();
    void batchedRowsGetNoPut_data();
    void batchedRowsGetNoPut();
    void batchedDuringThePutKeepsItsState_data();
    void batchedDuringThePutKeepsItsState();
    void duplicateGuard_data();
    void duplicateGuard();
    void duplicateStoredBeforeUpload();
    void duplicateConfirmed_data();
    void duplicateConfirmed();
    void resetRecords_data();
    void resetRecords();
    void guidlessRecords_data();
    void guidlessRecords();
    void twoFailuresThenSuccess();
    void fourFailuresComeBackLater();
    void heldPutCountsAsFailure();
    void noSettings();
    void keyPairInNoLog();
    void uploadOverTls_data();
    void uploadOverTls();

private:
    // The stand-in's own plain endpoint unless `endpoint` is given.
    void startUploader(int timeoutMs = 10000, int firstRetryDelayMs = 200, const QString &endpoint = QString());
    void runRecords(const QList<ScanErrorInfo> &records);
    QString imagePath(const QString &name) const { return m_dir.filePath(name); }
    // The object key of a file of the image folder under today's date.
    QString keyOf(const QString &name, const QString &extension = QStringLiteral("jpg")) const;
    QString urlsOf(const QStringList &names) const;

    // This folder is also the working folder for the whole run, so the database, the images and
    // log all sit inside it.
    QTemporaryDir m_dir;
    // The store is given the same key pair as the uploader.
    ObjectStoreStandIn m_store{kKeyId, kKeySecret};
    // Reset in cleanup, so no uploader thread from one test is left running into the next.
    std::unique_ptr<JVUploadImageFile> m_uploader;
    TestCertificates m_certificates;
};

void TestUploadImage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The working folder is set before DataFixture::open and before anything writes logs, so all
    // of these land in m_dir.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    QVERIFY(DataFixture::open(m_dir));
    QVERIFY(m_store.start());
    QVERIFY(m_certificates.isValid());
    QVERIFY(m_certificates.trustOnlyTheTestAuthority());
    // Both events are global, are created once for the run and are used by every uploader. Create
    // returns 0 on success.
    QCOMPARE(SyncEvent::Create(&GlobalData::g_hUploadImageEvent), 0);
    QCOMPARE(SyncEvent::Create(&GlobalData::g_hBatchingEvent), 0);
    // The three files have different contents, so their MD5-based object keys differ.
    QVERIFY(TestFiles::write(imagePath(QStringLiteral("a.jpg")), "front page image"));
    QVERIFY(TestFiles::write(imagePath(QStringLiteral("b.jpg")), "back page image"));
    QVERIFY(TestFiles::write(imagePath(QStringLiteral("noext")), "image without extension"));
}

void TestUploadImage::init()
{
    // Each test starts with empty tables and an empty store. The upload flag is 0, which is the
    // no-upload-run case of duplicateGuard, and there is one sheet per student.
    QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfo")));
    QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfoError")));
    QVERIFY(m_store.reset());
    QVERIFY(m_store.removeObjects());
    GlobalData::g_iUploadFlag = 0;
    GlobalData::g_iSheetCount = 1;
}

void TestUploadImage::cleanup()
{
    // The uploader is destroyed before the queue is cleared, so its thread no longer touches the
    // queue while it is emptied under the lock.
    m_uploader.reset();
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    GlobalData::clearUploadImageQueue();
}

void TestUploadImage::startUploader(int timeoutMs, int firstRetryDelayMs, const QString &endpoint)
{
    ObjectStoreSettings settings;
    // An empty `endpoint` means the store's own plain endpoint; uploadOverTls passes the TLS
    // front's origin instead.
    settings.endpoint = endpoint.isEmpty() ? m_store.endpoint() : endpoint;
    settings.publicUrlPrefix = m_store.publicUrlPrefix();
    settings.accessKeyId = QLatin1String(kKeyId);
    settings.accessKeySecret = QLatin1String(kKeySecret);
    Oss::ClientConfiguration configuration;
    // The request timeout is also what heldPutCountsAsFailure lowers to 150 ms against a store
    // that holds each PUT for 2000 ms.
    configuration.requestTimeoutMs = timeoutMs;
    m_uploader = std::make_unique<JVUploadImageFile>(settings, configuration);
    // The second retry delay is four times the first, so the default 200 gives 200 and 800 ms, and
    // 1500 gives 1500 and 6000 ms.
    m_uploader->setRetryDelays(firstRetryDelayMs, 4 * firstRetryDelayMs);
    QVERIFY(m_uploader->Start());
}

void TestUploadImage::runRecords(const QList<ScanErrorInfo> &records)
{
    // Records are queued before the uploader starts, so its first pass already sees them. Settling
    // is then awaited for up to 20 s.
    enqueue(records);
    startUploader();
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
}

QString TestUploadImage::keyOf(const QString &name, const QString &extension) const
{
    // The key is date/exam/subject/school/MD5.extension. The date contributes three segments, so
    // the key has seven, and the MD5 is upper-case hex of the file's bytes.
    const QByteArray md5 = QCryptographicHash::hash(TestFiles::read(imagePath(name)), QCryptographicHash::Md5);
    return QStringList{QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")), kExam, kSubject, kSchool,
                       QString::fromLatin1(md5.toHex().toUpper()) + QLatin1Char('.') + extension}
        .join(QLatin1Char('/'));
}

QString TestUploadImage::urlsOf(const QStringList &names) const
{
    QString urls;
    for (const QString &name : names)
        urls += m_store.publicUrlPrefix() + keyOf(name) + QLatin1Char(',');
    return urls;
}

void TestUploadImage::twoImagesRecorded()
{
    // The page row is in State 1 and the exception row for code 0 is in State 2. The record's list
    // names a.jpg and b.jpg with a closing comma.
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 1, 0}));
    QVERIFY(DataFixture::addErrorRow({QStringLiteral("S100"), 0, 2}));
    runRecords({makeRecord(guidOf(QStringLiteral("S100"), 0), QStringLiteral("S100"), 0,
                           imagePath(QStringLiteral("a.jpg")) + QLatin1Char(',') + imagePath(QStringLiteral("b.jpg"))
                               + QLatin1Char(','))});

    const QString keyA = keyOf(QStringLiteral("a.jpg"));
    const QString keyB = keyOf(QStringLiteral("b.jpg"));
    // 3 date parts, exam, subject and school, plus the file name, make 7 segments.
    QCOMPARE(keyA.split(QLatin1Char('/')).size(), 7);
    QStringList keys{keyA, keyB};
    // The expected list is sorted to match the order m_store.keys() gives, so upload order does
    // not matter.
    keys.sort();
    QCOMPARE(m_store.keys(), keys);
    QCOMPARE(m_store.object(keyA), TestFiles::read(imagePath(QStringLiteral("a.jpg"))));
    QCOMPARE(m_store.object(keyB), TestFiles::read(imagePath(QStringLiteral("b.jpg"))));
    const QString urls = urlsOf({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), urls);
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 3);
    // The exception row the guid names gets the same URL list as the page row.
    QCOMPARE(DataFixture::scalar(QStringLiteral("select UploadImagepath from ScanInfoError")).toString(), urls);
}

// The page row's State by the carried error code, and when the exception row
// is written. The upload flag is 1 here, so the duplicate guard stays out.
void TestUploadImage::stateByErrorCode_data()
{
    QTest::addColumn<int>("sheets");
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<int>("exceptionState");
    QTest::addColumn<QString>("exceptionSysId");
    QTest::addColumn<QString>("writtenSysId");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("exceptionRowWritten");

    const QString s100 = QStringLiteral("S100");
    // With one sheet, codes 0, 6, 8 and 9 make the page ready (3) and the exception row receives
    // the URLs.
    for (int code : {0, 6, 8, 9})
        QTest::addRow("code %d", code) << 1 << code << 1 << s100 << s100 << 3 << true;
    // The other codes, with their exception row still open (1), leave the page at 2 while still
    // filling its URLs.
    for (int code : {1, 3, 4, 5, 7, 10})
        QTest::addRow("code %d, exception open", code) << 1 << code << 1 << s100 << s100 << 2 << true;
    // The guid names S200's settled exception row, so the URLs and State 3 go to S200. S100 keeps
    // 2 and gets no URLs.
    QTest::newRow("code 3 handled meanwhile under another number")
        << 1 << 3 << 2 << QStringLiteral("S200") << QStringLiteral("S200") << 3 << true;
    // With two sheets, codes 0 and 8 still give State 3 but leave the exception row's URLs empty.
    // Code 3 with an open row still writes them.
    QTest::newRow("two sheets, code 0") << 2 << 0 << 1 << s100 << s100 << 3 << false;
    QTest::newRow("two sheets, code 8") << 2 << 8 << 1 << s100 << s100 << 3 << false;
    QTest::newRow("two sheets, code 3 open") << 2 << 3 << 1 << s100 << s100 << 2 << true;
}

void TestUploadImage::stateByErrorCode()
{
    QFETCH(int, sheets);
    QFETCH(int, errorCode);
    QFETCH(int, exceptionState);
    QFETCH(QString, exceptionSysId);
    QFETCH(QString, writtenSysId);
    QFETCH(int, state);
    QFETCH(bool, exceptionRowWritten);

    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iUploadFlag = 1;
    // The page starts at 1 for code 0 and at 2 for any other code. For example, code 6 goes from 2
    // to 3.
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, errorCode == 0 ? 1 : 2, 0}));
    // When the exception belongs to another student, that student also needs a Page 0 row in State
    // 2 for the uploader to write to.
    if (exceptionSysId != QLatin1String("S100"))
        QVERIFY(DataFixture::addPage({exceptionSysId, 0, 2, 0}));
    QVERIFY(DataFixture::addErrorRow({exceptionSysId, errorCode, exceptionState}));
    // The record always carries S100 as its student, while its guid points at the exception row of
    // exceptionSysId.
    runRecords({makeRecord(guidOf(exceptionSysId, errorCode), QStringLiteral("S100"), errorCode,
                           imagePath(QStringLiteral("a.jpg")) + QLatin1Char(','))});

    const QString urls = urlsOf({QStringLiteral("a.jpg")});
    QCOMPARE(pageColumn(QStringLiteral("State"), writtenSysId).toInt(), state);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), writtenSysId).toString(), urls);
    // When the write went to another student, S100's row must be exactly as added: State 2 and no
    // URLs.
    if (writtenSysId != QLatin1String("S100")) {
        QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 2);
        QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), QString());
    }
    QCOMPARE(DataFixture::scalar(QStringLiteral("select UploadImagepath from ScanInfoError")).toString(),
             exceptionRowWritten ? urls : QString());
}

void TestUploadImage::pathListForms_data()
{
    QTest::addColumn<QString>("ocrImagepath");
    QTest::addColumn<QStringList>("keys");

    const QString a = imagePath(QStringLiteral("a.jpg"));
    const QString b = imagePath(QStringLiteral("b.jpg"));
    const QStringList both{keyOf(QStringLiteral("a.jpg")), keyOf(QStringLiteral("b.jpg"))};
    // Without a closing comma the last path is still uploaded.
    QTest::newRow("no closing comma") << a + QLatin1Char(',') + b << both;
    // Empty parts from leading, doubled or closing commas are skipped, giving the same two keys.
    QTest::newRow("empty parts") << QLatin1Char(',') + a + QStringLiteral(",,") + b + QLatin1Char(',') << both;
    // A path written with backslashes still finds a.jpg; only one key is expected because the list
    // names one file.
    QTest::newRow("backslashes") << QString(a).replace(QLatin1Char('/'), QLatin1Char('\\')) + QLatin1Char(',')
                                 << QStringList{both.first()};
    // A file name without a dot gives its whole name as the extension, so the key ends in
    // MD5.noext.
    QTest::newRow("no extension") << imagePath(QStringLiteral("noext")) + QLatin1Char(',')
                                  << QStringList{keyOf(QStringLiteral("noext"), QStringLiteral("noext"))};
}

void TestUploadImage::pathListForms()
{
    QFETCH(QString, ocrImagepath);
    QFETCH(QStringList, keys);

    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 1, 0}));
    // The record has no guid, so only the page row is written; its URLs follow the listed order
    // while the stored keys are compared sorted.
    runRecords({makeRecord(QString(), QStringLiteral("S100"), 0, ocrImagepath)});

    QString urls;
    for (const QString &key : keys)
        urls += m_store.publicUrlPrefix() + key + QLatin1Char(',');
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), urls);
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 3);
    QStringList sorted = keys;
    sorted.sort();
    QCOMPARE(m_store.keys(), sorted);
}

void TestUploadImage::batchedRowsGetNoPut_data()
{
    QTest::addColumn<int>("state");
    QTest::newRow("in a batch") << 4;
    QTest::newRow("answers uploaded") << 5;
}

// A row already in State 4 or 5 makes the uploader skip the record before any PUT. Its State and
// its existing "old," URLs stay as they are.
void TestUploadImage::batchedRowsGetNoPut()
{
    QFETCH(int, state);

    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, state, 0, 0, {}, kSubject, QStringLiteral("old,")}));
    runRecords({makeRecord(QString(), QStringLiteral("S100"), 0, imagePath(QStringLiteral("a.jpg")) + QLatin1Char(','))});

    QVERIFY(m_store.requests().isEmpty());
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), state);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), QStringLiteral("old,"));
}

// The batching (4) or the post (5) moves the row while its images are on
// their way, or the console resets it to a placeholder (-1): the uploader's
// write, which waits for the test's write lock, leaves the row's State and
// URLs as they are now.
void TestUploadImage::batchedDuringThePutKeepsItsState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("urls");
    QTest::newRow("in a batch") << 4 << QStringLiteral("batched,");
    QTest::newRow("answers uploaded") << 5 << QStringLiteral("batched,");
    QTest::newRow("reset to not scanned") << -1 << QStringLiteral("");
}

// The transaction holds the database write lock. The uploader's PUT reaches the store, the test
// then moves the row and commits. The uploader's write, which had to wait for the lock, must find
// the new State and keep both it and the URLs.
void TestUploadImage::batchedDuringThePutKeepsItsState()
{
    QFETCH(int, state);
    QFETCH(QString, urls);

    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 1, 0}));
    {
        DbTransaction race;
        QVERIFY(race.isActive());
        enqueue({makeRecord(QString(), QStringLiteral("S100"), 0, imagePath(QStringLiteral("a.jpg")) + QLatin1Char(','))});
        startUploader();
        // Waiting for the first request makes the update happen while the upload is under way.
        QTRY_COMPARE_WITH_TIMEOUT(m_store.requests().size(), 1, 10000);
        QVERIFY(DataFixture::run(QStringLiteral("update ScanInfo set State = ?, errorCode = ?, UploadImagepath = ? "
                                                "where Stusysid = 'S100'"),
                                 {state, state == -1 ? -1 : 0, urls}));
        // Committing releases the lock, and only then can the uploader's write run.
        QVERIFY(race.commit());
    }
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), state);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), urls);
}

// A page with a duplicate admission number: while no upload run is under way
// its page row is left alone; the exception row gets its URLs either way.
void TestUploadImage::duplicateGuard_data()
{
    QTest::addColumn<int>("uploadFlag");
    QTest::addColumn<bool>("pageWritten");
    QTest::newRow("no upload run") << 0 << false;
    QTest::newRow("upload run") << 1 << true;
}

void TestUploadImage::duplicateGuard()
{
    QFETCH(int, uploadFlag);
    QFETCH(bool, pageWritten);

    // The page is in State 2 with duplicate code 5, and its exception row is open (1). The page
    // must stay at 2 in both cases; only the URLs of the page row depend on the flag.
    GlobalData::g_iUploadFlag = uploadFlag;
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 2, 5}));
    QVERIFY(DataFixture::addErrorRow({QStringLiteral("S100"), 5, 1}));
    runRecords({makeRecord(guidOf(QStringLiteral("S100"), 5), QStringLiteral("S100"), 5,
                           imagePath(QStringLiteral("a.jpg")) + QLatin1Char(','))});

    const QString urls = urlsOf({QStringLiteral("a.jpg")});
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 2);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(),
             pageWritten ? urls : QString());
    QCOMPARE(DataFixture::scalar(QStringLiteral("select UploadImagepath from ScanInfoError")).toString(), urls);
}

// The duplicate came before the earlier sheet's images were stored: the
// earlier sheet's copies (their own guid, its images, no URLs), open or
// already settled, take the URLs of that sheet's upload; the duplicate's row
// does not.
void TestUploadImage::duplicateStoredBeforeUpload()
{
    // The record's guid "earlier" matches none of the rows. The group and settled rows hold
    // a.jpg's list in OcrImagepath and receive its URLs, while the duplicate's row holds b.jpg's
    // list and stays empty.
    const QString earlier = imagePath(QStringLiteral("a.jpg")) + QLatin1Char(',');
    const QString duplicate = imagePath(QStringLiteral("b.jpg")) + QLatin1Char(',');
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 2, 5}));
    DataFixture::ErrorRow copy{QStringLiteral("S100"), 5, 1};
    copy.guid = QStringLiteral("group");
    copy.ocrImagepath = earlier;
    QVERIFY(DataFixture::addErrorRow(copy));
    DataFixture::ErrorRow settledCopy = copy;
    settledCopy.guid = QStringLiteral("settled");
    settledCopy.state = 2;
    QVERIFY(DataFixture::addErrorRow(settledCopy));
    DataFixture::ErrorRow own{QStringLiteral("S100"), 5, 1};
    own.guid = QStringLiteral("duplicate");
    own.ocrImagepath = duplicate;
    QVERIFY(DataFixture::addErrorRow(own));

    runRecords({makeRecord(QStringLiteral("earlier"), QStringLiteral("S100"), 0, earlier)});

    const auto urlsOfRow = [](const QString &guid) {
        return DataFixture::scalar(QStringLiteral("select UploadImagepath from ScanInfoError where guid = ?"), {guid})
            .toString();
    };
    QCOMPARE(urlsOfRow(QStringLiteral("group")), urlsOf({QStringLiteral("a.jpg")}));
    QCOMPARE(urlsOfRow(QStringLiteral("settled")), urlsOf({QStringLiteral("a.jpg")}));
    QCOMPARE(urlsOfRow(QStringLiteral("duplicate")), QString());
    // The page stays at 2 because the duplicate is still open.
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 2);
}

// A student scanned twice: the page row holds the second sheet (b.jpg) as an
// open duplicate, the first sheet (a.jpg) has its copy under the group guid.
// The operator keeps one copy (the other discarded, the kept one handled, the
// page rewritten from it) before, during or after that copy's image upload.
// Whatever the order, the page ends ready with the kept images' URLs, and
// each image is put once.
void TestUploadImage::duplicateConfirmed_data()
{
    QTest::addColumn<bool>("keepSecond");
    QTest::addColumn<QString>("when");
    // Six rows: each copy is kept before, during or after its upload.
    for (const char *when : {"before", "during", "after"}) {
        QTest::addRow("second sheet kept %s its upload", when) << true << QString::fromLatin1(when);
        QTest::addRow("first sheet kept %s its upload", when) << false << QString::fromLatin1(when);
    }
}

void TestUploadImage::duplicateConfirmed()
{
    QFETCH(bool, keepSecond);
    QFETCH(QString, when);

    const QString first = imagePath(QStringLiteral("a.jpg")) + QLatin1Char(',');
    const QString second = imagePath(QStringLiteral("b.jpg")) + QLatin1Char(',');
    DataFixture::Page page{QStringLiteral("S100"), 0, 2, 5};
    page.ocrImagepath = second;
    QVERIFY(DataFixture::addPage(page));
    DataFixture::ErrorRow copy{QStringLiteral("S100"), 5, 1};
    copy.guid = QStringLiteral("group");
    copy.ocrImagepath = first;
    QVERIFY(DataFixture::addErrorRow(copy));
    copy.guid = QStringLiteral("second");
    copy.ocrImagepath = second;
    QVERIFY(DataFixture::addErrorRow(copy));

    const QString keptGuid = keepSecond ? QStringLiteral("second") : QStringLiteral("group");
    const QString kept = keepSecond ? second : first;
    // The console's writes: the other copy deleted, the kept one handled,
    // the page rewritten from it with the URLs its row holds by then.
    const auto confirm = [&] {
        // Anything but the kept copy is deleted and the kept one is marked handled. Its URLs are
        // read, and are empty if the upload has not written them yet. The page then gets State 1
        // for empty URLs and 3 otherwise, so in the before case the uploader's later write must
        // take it from 1 to 3.
        QVERIFY(DataFixture::run(QStringLiteral("delete from ScanInfoError where guid <> ?"), {keptGuid}));
        QVERIFY(DataFixture::run(QStringLiteral("update ScanInfoError set State = 2 where guid = ?"), {keptGuid}));
        const QString urls =
            DataFixture::scalar(QStringLiteral("select UploadImagepath from ScanInfoError where guid = ?"), {keptGuid})
                .toString();
        QVERIFY(DataFixture::run(QStringLiteral("update ScanInfo set State = ?, OcrImagepath = ?, UploadImagepath = "
                                                "?, errorCode = 0 where Stusysid = 'S100'"),
                                 {urls.isEmpty() ? 1 : 3, kept, urls}));
    };
    // Keeping the second sheet sends its own guid and code 5. Keeping the first sends the guid
    // "first", which matches no row, with code 0.
    const ScanErrorInfo record = keepSecond ? makeRecord(QStringLiteral("second"), QStringLiteral("S100"), 5, second)
                                            : makeRecord(QStringLiteral("first"), QStringLiteral("S100"), 0, first);

    if (when == QLatin1String("before"))
        confirm();
    if (when == QLatin1String("during")) {
        // A 1500 ms delay holds the PUT open, so confirm runs while the uploader is busy with it.
        QVERIFY(m_store.setDelay(1500));
        enqueue({record});
        startUploader();
        QTRY_VERIFY(GlobalData::g_bUploadImageBusy);
        confirm();
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
    } else {
        runRecords({record});
    }
    if (when == QLatin1String("after"))
        confirm();

    const QString urls = urlsOf({keepSecond ? QStringLiteral("b.jpg") : QStringLiteral("a.jpg")});
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 3);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), urls);
    QCOMPARE(pageColumn(QStringLiteral("OcrImagepath"), QStringLiteral("S100")).toString(), kept);
    // One PUT in every order: the discarded copy's image is never uploaded.
    QCOMPARE(m_store.requests().size(), 1);
}

// A record whose page was reset to not scanned (the console discarded the
// sheet) puts nothing: no row would point to its objects. A sheet moved to
// another student meanwhile is still uploaded, for that student.
void TestUploadImage::resetRecords_data()
{
    QTest::addColumn<bool>("moved");
    QTest::newRow("discarded") << false;
    QTest::newRow("moved to another student") << true;
}

void TestUploadImage::resetRecords()
{
    QFETCH(bool, moved);

    const QString images = imagePath(QStringLiteral("a.jpg")) + QLatin1Char(',');
    // S100's page is a placeholder (-1, -1). The record's guid names S200's code-3 exception row,
    // which exists only in the moved case and is already handled (2).
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, -1, -1}));
    if (moved) {
        QVERIFY(DataFixture::addPage({QStringLiteral("S200"), 0, 1, 0}));
        QVERIFY(DataFixture::addErrorRow({QStringLiteral("S200"), 3, 2}));
    }
    runRecords({makeRecord(guidOf(QStringLiteral("S200"), 3), QStringLiteral("S100"), 3, images)});

    // Discarded means no row to point at, so there is no PUT. Moved means one PUT, written to
    // S200.
    QCOMPARE(m_store.requests().size(), moved ? 1 : 0);
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), -1);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), QString());
    if (moved) {
        QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S200")).toInt(), 3);
        QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S200")).toString(),
                 urlsOf({QStringLiteral("a.jpg")}));
    }
}

// Records the loaders re-queue from ScanInfo carry no guid: there is no
// exception row to settle, the row keeps its State unless the code is a
// ready one, and no placeholder is ever written. The open exception row of
// the first rows must not count as settled.
void TestUploadImage::guidlessRecords_data()
{
    QTest::addColumn<int>("rowState");
    QTest::addColumn<int>("rowErrorCode");
    QTest::addColumn<int>("recordErrorCode");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("urlsWritten");

    // Open codes 5 and 4 keep 2. A row the console settled to 3 keeps 3. Code 8 and a recognised
    // page (1, code 0) give 3, and the placeholder stays -1 with no URLs even though the record
    // says code 0.
    QTest::newRow("duplicate page keeps 2") << 2 << 5 << 5 << 2 << true;
    QTest::newRow("absent page keeps 2") << 2 << 4 << 4 << 2 << true;
    QTest::newRow("settled by the console meanwhile keeps 3") << 3 << 5 << 5 << 3 << true;
    QTest::newRow("partner page missing gives 3") << 2 << 8 << 8 << 3 << true;
    QTest::newRow("recognised page gives 3") << 1 << 0 << 0 << 3 << true;
    QTest::newRow("placeholder stays") << -1 << -1 << 0 << -1 << false;
}

void TestUploadImage::guidlessRecords()
{
    QFETCH(int, rowState);
    QFETCH(int, rowErrorCode);
    QFETCH(int, recordErrorCode);
    QFETCH(int, state);
    QFETCH(bool, urlsWritten);

    GlobalData::g_iUploadFlag = 1;
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, rowState, rowErrorCode}));
    // S100 always has an open code-5 exception row. The last check shows that no exception row
    // receives URLs from a guidless record.
    QVERIFY(DataFixture::addErrorRow({QStringLiteral("S100"), 5, 1}));
    runRecords({makeRecord(QString(), QStringLiteral("S100"), recordErrorCode,
                           imagePath(QStringLiteral("a.jpg")) + QLatin1Char(','))});

    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), state);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(),
             urlsWritten ? urlsOf({QStringLiteral("a.jpg")}) : QString());
    QCOMPARE(DataFixture::count(QStringLiteral("select count(1) from ScanInfoError where UploadImagepath <> ''")), 0);
}

void TestUploadImage::twoFailuresThenSuccess()
{
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 1, 0}));
    // The first two PUTs are answered with 503 and the third succeeds; the store records each
    // status in order.
    QVERIFY(m_store.setFail(2, 503));
    runRecords({makeRecord(QString(), QStringLiteral("S100"), 0, imagePath(QStringLiteral("a.jpg")) + QLatin1Char(','))});

    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 3);
    QList<int> statuses;
    for (const QJsonValue &request : m_store.requests())
        statuses << request.toObject().value(QLatin1String("status")).toInt();
    QCOMPARE(statuses, (QList<int>{503, 503, 200}));
}

// The first image fails all four attempts, the second is stored: nothing is
// written, and the record comes back after its delay. Both images are put
// again, each onto its same key.
void TestUploadImage::fourFailuresComeBackLater()
{
    // setFail(4) fails the first four PUTs, which are all attempts for a.jpg. b.jpg's first PUT is
    // then stored: 5 requests, no row written, and one record waiting.
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 1, 0}));
    QVERIFY(m_store.setFail(4));
    enqueue({makeRecord(QString(), QStringLiteral("S100"), 0,
                        imagePath(QStringLiteral("a.jpg")) + QLatin1Char(',') + imagePath(QStringLiteral("b.jpg"))
                            + QLatin1Char(','))});
    // The retry delays become 1500 and 6000 ms. The 15 s wait for State 3 below covers either one.
    startUploader(10000, 1500);

    QTRY_COMPARE_WITH_TIMEOUT(waitingRecords(), 1, 10000);
    QCOMPARE(m_store.requests().size(), 5);
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 1);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), QString());
    QVERIFY(!GlobalData::g_bUploadImageBusy);

    QTRY_COMPARE_WITH_TIMEOUT(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 3, 15000);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(),
             urlsOf({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    // The later pass puts both images again: 5 + 2 = 7 requests.
    QCOMPARE(m_store.requests().size(), 7);
    // Still two objects, because each image is put onto the same content-based key.
    QCOMPARE(m_store.keys().size(), 2);
}

void TestUploadImage::heldPutCountsAsFailure()
{
    // The store holds each PUT for 2000 ms while the client gives up after 150 ms, so every
    // attempt counts as failed and the record goes to the retry list with the row still at 1.
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 1, 0}));
    QVERIFY(m_store.setDelay(2000));
    enqueue({makeRecord(QString(), QStringLiteral("S100"), 0, imagePath(QStringLiteral("a.jpg")) + QLatin1Char(','))});
    startUploader(150, 1000);

    QTRY_COMPARE_WITH_TIMEOUT(waitingRecords(), 1, 10000);
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 1);
    // With the delay removed, the retried record is stored and the row reaches 3.
    QVERIFY(m_store.setDelay(0));
    // Waiting for at least 5 recorded requests (the timed-out attempts and the successful one)
    // keeps late answers out of the next test's count.
    QTRY_COMPARE_WITH_TIMEOUT(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 3, 20000);
    // The store answers the abandoned PUTs later; they must not reach the next test.
    QTRY_VERIFY_WITH_TIMEOUT(m_store.requests().size() >= 5, 10000);
}

// Without settings each record is dropped at once: no PUT, no retry, rows
// unchanged; the start says why in one Error line.
void TestUploadImage::noSettings()
{
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 1, 0}));
    // The constructor alone must write the Error line. The count of exactly one covers all logs so
    // far, and this is the only test that builds an uploader without settings.
    m_uploader = std::make_unique<JVUploadImageFile>(ObjectStoreSettings(), Oss::ClientConfiguration());
    QCOMPARE(allLogs().count(QStringLiteral("[Error]\t[JVUploadImageFile::JVUploadImageFile]:no object store settings")),
             1);
    // Both records must be dropped: no request, the row unchanged, and nothing left in the queue
    // or retry list.
    enqueue({makeRecord(QString(), QStringLiteral("S100"), 0, imagePath(QStringLiteral("a.jpg")) + QLatin1Char(',')),
             makeRecord(QString(), QStringLiteral("S100"), 0, imagePath(QStringLiteral("b.jpg")) + QLatin1Char(','))});
    QVERIFY(m_uploader->Start());
    QTRY_VERIFY_WITH_TIMEOUT(settled(), 10000);

    QVERIFY(m_store.requests().isEmpty());
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 1);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), QString());
}

// Runs last: every line the tests above wrote, failures included.
void TestUploadImage::keyPairInNoLog()
{
    const QString logs = allLogs();
    // The presence of oss_upload_file shows there are uploader lines to search; neither half of
    // the key pair may appear in any of them.
    QVERIFY(logs.contains(QStringLiteral("oss_upload_file")));
    QVERIFY(!logs.contains(QLatin1String(kKeySecret)));
    QVERIFY(!logs.contains(QLatin1String(kKeyId)));
}

// The store over HTTPS, its certificate checked against the test's own
// authority: stored and recorded, or refused with the reason in the log,
// nothing stored and the row left for a later pass.
void TestUploadImage::uploadOverTls_data()
{
    // Each row gives a certificate kind and `told`: empty when the certificate is accepted,
    // otherwise the reason expected in the log.
    TestCertificates::addRows();
}

void TestUploadImage::uploadOverTls()
{
    QFETCH(int, certificate);
    QFETCH(QString, told);
    const auto kind = TestCertificates::Kind(certificate);
    // The front presents the chosen certificate and forwards to the store's port, so an accepted
    // handshake reaches the same store.
    TlsFront front(m_certificates.certificatePath(kind), m_certificates.keyPath(kind), m_store.port());
    QVERIFY(front.port() > 0);
    QVERIFY(DataFixture::addPage({QStringLiteral("S100"), 0, 1, 0}));
    enqueue({makeRecord(QString(), QStringLiteral("S100"), 0, imagePath(QStringLiteral("a.jpg")) + QLatin1Char(','))});
    // A 60 s first retry delay keeps a refused record waiting for the rest of the test.
    startUploader(10000, 60000, front.origin());

    if (told.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(settled(), 20000);
        QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 3);
        QCOMPARE(m_store.keys(), QStringList{keyOf(QStringLiteral("a.jpg"))});
        QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(),
                 urlsOf({QStringLiteral("a.jpg")}));
        return;
    }
    // A refused handshake leaves the record waiting and the row at 1 with no URLs. The store sees
    // no request, and the log names a NetworkError together with the expected reason.
    QTRY_COMPARE_WITH_TIMEOUT(waitingRecords(), 1, 20000);
    QCOMPARE(pageColumn(QStringLiteral("State"), QStringLiteral("S100")).toInt(), 1);
    QCOMPARE(pageColumn(QStringLiteral("UploadImagepath"), QStringLiteral("S100")).toString(), QString());
    QVERIFY(m_store.requests().isEmpty());
    QVERIFY(m_store.keys().isEmpty());
    QTRY_VERIFY(allLogs().contains(QStringLiteral("NetworkError: ")) && allLogs().contains(told));
}

QTEST_GUILESS_MAIN(TestUploadImage)
#include "tst_uploadimage.moc"
