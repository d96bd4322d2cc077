/*
 * Runs the image-upload worker's loop. Each pass first moves delayed records whose wait has run
 * out back onto the shared upload queue, then takes the first queued record. It checks the
 * record's page row in ScanInfo, uploads every image its OcrImagepath lists, and writes the
 * resulting URLs into ScanInfoError and ScanInfo inside one transaction. A pass ends as Recorded,
 * Dropped or Failed: only Failed sends the record to the delayed list with a growing wait, and
 * Recorded also wakes the batching thread. The queue and the delayed list are shared with other
 * threads under g_uploadImageQueueLock, and g_bUploadImageBusy marks a pass in progress for them.
 */
#include "JVUploadImageFile.h"

#include "DbConnection.h"
#include "DbTransaction.h"
#include "DbVocabulary.h"
#include "GlobalData.h"
#include "KillPoint.h"
#include "Loggers.h"
#include "OssClient.h"
#include "OssSdk.h"
#include "PutObjectRequest.h"
#include "ServerGlobalData.h"
#include "SyncEvent.h"
#include "auto_lock.h"

#include <QCryptographicHash>
#include <QDate>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <sstream>

namespace {

// The store's page-row State for a carried error code: 3 (answers ready)
// for these, the exception's 2 for the others.
bool isReadyCode(int errorCode)
{
    // Example: a record with code 8 is written at State 3, and one with code 7 and a guid at State
    // 2.
    return errorCode == 0 || errorCode == 6 || errorCode == 8 || errorCode == 9;
}

QString recordIdentity(const ScanErrorInfo &record)
{
    // Key of m_failures: guid, admission number, page and image list joined by '|'. Two copies
    // with different guids or images count their failures apart; a record re-queued from ScanInfo
    // contributes an empty guid field.
    return record.guid + QLatin1Char('|') + record.Stusysid + QLatin1Char('|') + QString::number(record.Page)
        + QLatin1Char('|') + record.OcrImagepath;
}

int queuedRecords()
{
    // Read under the queue lock because other threads fill the queue; the count is only logged.
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    return GlobalData::g_uploadImageQueue.size();
}

// The query run with its values bound; inactive when it failed.
QSqlQuery executed(const QString &sql, const QVariantList &values)
{
    // No error is reported here: callers test isActive(), which is false after a failed prepare or
    // exec.
    QSqlQuery query(GlobalData::g_db());
    query.prepare(sql);
    for (const QVariant &value : values)
        query.addBindValue(value);
    query.exec();
    return query;
}

// The State of the record's page row; 0 when the query fails or finds no row.
int pageRowState(const ScanErrorInfo &record, const GlobalData::ExamContext &context)
{
    QSqlQuery query = executed(QStringLiteral("select State from ScanInfo where Stusysid = ? and Examid = ? and "
                                              "SubJectid = ? and Schoolid = ? and Page = ?"),
                               {record.Stusysid, context.examId, context.subjectId, context.schoolId, record.Page});
    // No row and a failed query both give 0, which uploadRecord treats as an ordinary page and
    // uploads.
    if (!query.isActive() || !query.next())
        return 0;
    return query.value(0).toInt();
}

// Whether an exception row still holds the record's sheet: its guid, or a
// duplicate copy of its images. A page reset to not scanned with no such row
// left has nothing that would point to the uploaded objects. A failed query
// counts as held: the final write is guarded anyway.
bool imagesStillListed(const ScanErrorInfo &record, const GlobalData::ExamContext &context)
{
    // A row matches in the same exam, subject and school either by a non-empty guid or by the
    // exact OcrImagepath text, which is how a duplicate copy carries the same images.
    QSqlQuery query = executed(QStringLiteral("select count(1) from ScanInfoError where Examid = ? and SubJectid = ? "
                                              "and Schoolid = ? and ((guid = ? and guid <> '') or OcrImagepath = ?)"),
                               {context.examId, context.subjectId, context.schoolId, record.guid, record.OcrImagepath});
    if (!query.isActive() || !query.next()) {
        g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:" << query.lastError().text();
        return true;
    }
    return query.value(0).toInt() > 0;
}

QStringList pathList(const QString &text)
{
    // Example: "a.jpg,,b.jpg," gives [a.jpg, b.jpg], so lists that differ only by empty entries or
    // a trailing comma compare equal.
    QStringList paths = text.split(QLatin1Char(','));
    paths.removeAll(QString());
    return paths;
}

// The console confirmed a copy of these images before their upload ended:
// the page row holds them, settled at 1 without URLs. It takes the URLs and
// is ready; the page of any other copy is left alone. True when it did.
bool fillSettledCopy(const ScanErrorInfo &record, const QString &urls, const GlobalData::ExamContext &context)
{
    QSqlQuery query(GlobalData::g_db());
    // Only a row still at State 1 with no URLs qualifies. The update repeats the same conditions,
    // so a row that changed between the two queries is not written.
    query.prepare(QStringLiteral("select OcrImagepath from ScanInfo where Stusysid = ? and Page = ? and Examid = ? "
                                 "and SubJectid = ? and Schoolid = ? and State = 1 and "
                                 "ifnull(UploadImagepath,'') = ''"));
    const QVariantList page{record.Stusysid, record.Page, context.examId, context.subjectId, context.schoolId};
    for (const QVariant &value : page)
        query.addBindValue(value);
    // The copy must list the same images in the same order; a different list means another sheet
    // holds this page, and nothing is written.
    if (!query.exec() || !query.next() || pathList(query.value(0).toString()) != pathList(record.OcrImagepath))
        return false;
    query.prepare(QStringLiteral("update ScanInfo SET State = 3,UploadImagepath = ?,UpdataTime = "
                                 "datetime('now','localtime') where Stusysid = ? and Page = ? and Examid = ? and "
                                 "SubJectid = ? and Schoolid = ? and State = 1 and ifnull(UploadImagepath,'') = ''"));
    // The URLs are bound first, then the same five page values as the select, matching the order
    // of the placeholders.
    for (const QVariant &value : QVariantList{urls} + page)
        query.addBindValue(value);
    if (!query.exec()) {
        g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:" << query.lastError().text();
        return false;
    }
    g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:Num:" << record.Stusysid << " confirmed copy ready";
    return query.numRowsAffected() > 0;
}

// Object name: upper-case hex MD5, "." and the file name's extension (the
// whole name when it has none).
QString objectName(const QByteArray &bytes, const QString &fileName)
{
    // Example: "s01.jpg" gives the hex digest, "." and "jpg"; "scan" with no dot gives the digest,
    // "." and "scan". The name depends only on the bytes, so the same file uploaded again gets the
    // same name.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString extension = dot < 0 ? fileName : fileName.mid(dot + 1);
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper())
        + QLatin1Char('.') + extension;
}

} // namespace

JVUploadImageFile *JVUploadImageFile::Instance()
{
    // Never freed, so its destructor and the stop() in it never run.
    static JVUploadImageFile *const uploader = new JVUploadImageFile;
    return uploader;
}

JVUploadImageFile::JVUploadImageFile()
    : JVUploadImageFile(ObjectStoreSettings::fromConfFile(), Oss::ClientConfiguration())
{
}

JVUploadImageFile::JVUploadImageFile(const ObjectStoreSettings &settings,
                                     const Oss::ClientConfiguration &configuration)
    : m_settings(settings)
{
    // The SDK is initialised even when the settings are incomplete. Without a client, ThreadProc
    // drops every record and ossPutObjectFromBuffer returns -1.
    Oss::InitializeSdk();
    if (!m_settings.isComplete()) {
        g_zarorLogger(3) << "[JVUploadImageFile::JVUploadImageFile]:no object store settings: conf/conf.json needs "
                            "\"ObjectStore\" with \"Endpoint\", \"AccessKeyId\" and \"AccessKeySecret\"; "
                            "sheet images are not uploaded";
        return;
    }
    m_ossClient = std::make_unique<Oss::OssClient>(m_settings.endpoint, m_settings.accessKeyId,
                                                   m_settings.accessKeySecret, configuration);
}

JVUploadImageFile::~JVUploadImageFile()
{
    stop();
}

bool JVUploadImageFile::Start()
{
    // m_started is true only when the thread really started, so stop() on a thread that never ran
    // returns at once instead of waiting on a promise no loop will fulfil.
    m_started = CThread::Start();
    return m_started;
}

void JVUploadImageFile::stop()
{
    if (!m_started)
        return;
    // Cleared first so that a second stop(), including the destructor's, returns before calling
    // get_future() again on the same promise.
    m_started = false;
    m_stopRequested = true;
    // Wakes a loop waiting on an empty queue so it sees m_stopRequested, leaves the loop and
    // fulfils m_finished.
    SyncEvent::Set(&GlobalData::g_hUploadImageEvent);
    // Blocks until ThreadProc has left its loop; a pass already under way finishes first, with its
    // uploads and row writes.
    m_finished.get_future().wait();
}

void JVUploadImageFile::setRetryDelays(int firstMs, int maxMs)
{
    // Both values replace the defaults for later retryLater calls; records already on the delayed
    // list keep their deadlines.
    m_firstRetryDelayMs = firstMs;
    m_maxRetryDelayMs = maxMs;
}

int JVUploadImageFile::ThreadProc()
{
    while (!m_stopRequested) {
        requeueDueRecords();
        ScanErrorInfo record;
        if (!takeRecord(&record)) {
            // With nothing queued, the loop waits on the upload event, which producers and stop()
            // set, and then checks again.
            SyncEvent::Wait(&GlobalData::g_hUploadImageEvent, 10);
            continue;
        }
        // Without settings nothing can be uploaded: the record is dropped and
        // its row waits for the loaders.
        const PassEnd end = m_ossClient ? uploadRecord(record) : PassEnd::Dropped;
        // Every end other than Failed clears the failure count, so a record that later comes back
        // starts again at the first delay.
        if (end == PassEnd::Failed)
            retryLater(record);
        else
            m_failures.remove(recordIdentity(record));
        // Cleared only after the rows are written, so pipelineAtRest in the student uploader does
        // not see an idle pipeline while a taken record is still in flight.
        GlobalData::g_bUploadImageBusy = false;
        if (end == PassEnd::Recorded) {
            // A recorded page may make a student ready, so the batching thread is woken at once
            // rather than at its next pass.
            SyncEvent::Set(&GlobalData::g_hBatchingEvent);
            SyncEvent::Wait(&GlobalData::g_hUploadImageEvent, 10);
        }
    }
    m_finished.set_value();
    return 0;
}

void JVUploadImageFile::requeueDueRecords()
{
    // Due records go to the end of the queue, behind those already waiting; the others keep their
    // place on the delayed list.
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    QList<GlobalData::DelayedUpload> &waiting = GlobalData::g_uploadImageRetryList;
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (it->due.hasExpired()) {
            GlobalData::g_uploadImageQueue.append(it->record);
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
}

bool JVUploadImageFile::takeRecord(ScanErrorInfo *record)
{
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    if (GlobalData::g_uploadImageQueue.isEmpty())
        return false;
    *record = GlobalData::g_uploadImageQueue.takeFirst();
    // Set under the same lock that emptied the queue, so a reader holding that lock sees either a
    // queued record or the busy flag.
    GlobalData::g_bUploadImageBusy = true;
    return true;
}

void JVUploadImageFile::retryLater(const ScanErrorInfo &record)
{
    // Counts the failed passes for this identity; the first failure gives 1.
    const int failures = ++m_failures[recordIdentity(record)];
    qint64 delayMs = m_firstRetryDelayMs;
    // The delay doubles once per earlier failure and stops doubling once it reaches the maximum.
    // Example with the defaults: failures 1, 2 and 3 give 30, 60 and 120 s; failure 6 reaches 960
    // s in the loop and is cut to 600 s below.
    for (int i = 1; i < failures && delayMs < m_maxRetryDelayMs; ++i)
        delayMs *= 2;
    delayMs = std::min<qint64>(delayMs, m_maxRetryDelayMs);
    g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:Num:" << record.Stusysid << " upload failed, tried again in "
                     << delayMs / 1000 << " s";
    auto_lock lock(GlobalData::g_uploadImageQueueLock);
    // The deadline starts now; requeueDueRecords moves the record back onto the queue on the first
    // pass after it expires.
    GlobalData::g_uploadImageRetryList.append({record, QDeadlineTimer(delayMs)});
}

JVUploadImageFile::PassEnd JVUploadImageFile::uploadRecord(const ScanErrorInfo &record)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    // A row at 5 or 4 is dropped, and the ScanInfo update in writeRows never writes such rows
    // either. A row at -1 goes to the check below, and any other value, including 0 for no row,
    // goes on to the upload.
    const int state = pageRowState(record, context);
    if (state == 5 || state == 4) {
        g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:Num:" << record.Stusysid << " already updalod";
        return PassEnd::Dropped;
    }
    // A page at -1 is still uploaded while an exception row holds the sheet, because that row will
    // receive the URLs.
    if (state == -1 && !imagesStillListed(record, context)) {
        g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:Num:" << record.Stusysid << " page " << record.Page
                         << " was reset: its images are not uploaded";
        return PassEnd::Dropped;
    }

    g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:UploadImage Num:" << queuedRecords();
    const QStringList paths = pathList(record.OcrImagepath);
    // A row at State 3 must have its URLs: a record without images has nothing to record.
    if (paths.isEmpty()) {
        g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:Num:" << record.Stusysid << " has no image to upload";
        return PassEnd::Dropped;
    }

    QString urls;
    int uploaded = 0;
    // Set when any listed file fails to open. The pass then ends Dropped, even if another image
    // only failed to upload.
    bool unreadable = false;
    for (const QString &listed : qAsConst(paths)) {
        // Backslashes become slashes, so the file name after the last '/' is found with either
        // separator.
        const QString path = QString(listed).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        // Each image gets up to four puts (budget 3, 2, 1, 0) before the pass gives up on it; a
        // file that cannot be opened stops the attempts at once.
        for (int budget = 3;; --budget) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                g_zarorLogger(3) << "[JVUploadImageFile::ThreadProc]: 文件打开失败：" << path << " "
                                 << file.errorString();
                unreadable = true;
                break;
            }
            const QByteArray bytes = file.readAll();
            g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:zsOCRResult.zsimgPath:" << path;
            // Key layout: the current date as yyyy/MM/dd, then the exam, subject and school ids,
            // then the content-derived name.
            const QString key = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char('/')
                + context.examId + QLatin1Char('/') + context.subjectId + QLatin1Char('/') + context.schoolId
                + QLatin1Char('/') + objectName(bytes, fileName);
            // The Content-MD5 header lets the store reject a body that arrived altered.
            const int result =
                ossPutObjectFromBuffer(bytes, key, Oss::ComputeContentMd5(bytes.constData(), size_t(bytes.size())));
            g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:oss_upload_file :" << path << "end state" << result;
            if (result == 0) {
                // Each URL is the configured public prefix plus the key, followed by a comma. Two
                // images give "prefixK1,prefixK2,", and readers drop the empty part after the
                // trailing comma.
                urls += m_settings.publicUrlPrefix + key + QLatin1Char(',');
                ++uploaded;
                break;
            }
            // On a failed put, the log line also carries the URLs gathered so far for this record.
            g_zarorLogger(2) << QString(urls + QStringLiteral("|oss_upload_file :") + path + QStringLiteral("end state")
                                        + QString::number(result))
                                    .replace(QLatin1Char('\\'), QLatin1Char('/'));
            if (budget == 0)
                break;
        }
    }
    // Every listed image must be in the store. One that cannot be read never
    // will be; a failed upload is tried again later.
    if (uploaded != paths.size())
        return unreadable ? PassEnd::Dropped : PassEnd::Failed;
    KillPoint::reach("images-put");
    return writeRows(record, urls);
}

JVUploadImageFile::PassEnd JVUploadImageFile::writeRows(ScanErrorInfo record, const QString &urls)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    // All row writes of the pass go through this transaction and become visible only on commit.
    DbTransaction transaction;
    if (!transaction.isActive()) {
        g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:" << DbConnection::lastError().text();
        // Without a transaction nothing is written, and the record is dropped, not retried.
        return PassEnd::Dropped;
    }
    QSqlQuery query(GlobalData::g_db());

    // Records re-queued from ScanInfo carry no guid: they have no exception
    // row to write or to ask whether it was settled.
    const bool hasExceptionRow = !record.guid.isEmpty();
    // The exception row itself receives the URLs when the exam has at most one sheet per student,
    // or when the code is neither 0 nor 8.
    if (hasExceptionRow && (GlobalData::g_iSheetCount <= 1 || (record.errorCode != 0 && record.errorCode != 8))) {
        g_zarorLogger(0) << "[JVUploadImageFile::ThreadProc]:JVUploadImageFile::ThreadProc errorTable";
        query.prepare(QStringLiteral("update ScanInfoError SET UploadImagepath = ?,UpdataTime = "
                                     "datetime('now','localtime') where guid = ?"));
        query.addBindValue(urls);
        query.addBindValue(record.guid);
        if (!query.exec()) {
            g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:" << query.lastError().text();
            return PassEnd::Dropped;
        }
        g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:change databse Ok.";
    }

    // A duplicate stored before this upload copied the sheet into a row of
    // its own guid while the URLs were still missing. Whether the console has
    // confirmed that copy yet or not, it takes the URLs of the same images.
    query.prepare(QStringLiteral("update ScanInfoError SET UploadImagepath = ?,UpdataTime = "
                                 "datetime('now','localtime') where OcrImagepath = ? and Examid = ? and "
                                 "SubJectid = ? and Schoolid = ? and errorCode = ? and "
                                 "ifnull(UploadImagepath,'') = '' and guid <> ?"));
    // The match uses identical OcrImagepath text, the duplicate code and empty URLs in the same
    // exam, subject and school. The record's own guid is excluded; a guid-less record binds an
    // empty guid, which excludes nothing beyond rows without a guid.
    for (const QVariant &value : {QVariant(urls), QVariant(record.OcrImagepath), QVariant(context.examId),
                                  QVariant(context.subjectId), QVariant(context.schoolId), QVariant(JV_ERR_ID_REPEAT),
                                  QVariant(record.guid)})
        query.addBindValue(value);
    if (!query.exec()) {
        g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:" << query.lastError().text();
        return PassEnd::Dropped;
    }

    // For a record with an error code, the exception row is checked again: if no row of its guid
    // is still at State 1, the exception was settled while the images were uploading.
    if (hasExceptionRow && record.errorCode != 0) {
        query.prepare(QStringLiteral("select count(1) from ScanInfoError where guid = ? and State = 1"));
        query.addBindValue(record.guid);
        if (!query.exec() || !query.next()) {
            g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]: Get Num" << query.lastError().text();
            return PassEnd::Dropped;
        }
        if (query.value(0).toInt() < 1) {
            // Settled meanwhile, possibly under another admission number.
            record.errorCode = 0;
            query.prepare(QStringLiteral("select  DISTINCT(Stusysid) from ScanInfoError where guid = ?"));
            query.addBindValue(record.guid);
            if (!query.exec()) {
                g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:Get SysId" << query.lastError().text();
                return PassEnd::Dropped;
            }
            // If several admission numbers share the guid, the last one returned wins; with no
            // row, the record keeps its own number.
            while (query.next())
                record.Stusysid = query.value(0).toString();
        }
    }

    // Only while no upload run is active: a page that also has an exception row of code 5 gets
    // fillSettledCopy alone, and the ScanInfo update below is skipped.
    if (GlobalData::g_iUploadFlag == 0) {
        query.prepare(QStringLiteral("select count(1) from ScanInfoError where Stusysid = ? and Page = ? and Examid = ? "
                                     "and SubJectid = ? and Schoolid = ? and errorCode = 5"));
        for (const QVariant &value : {QVariant(record.Stusysid), QVariant(record.Page), QVariant(context.examId),
                                      QVariant(context.subjectId), QVariant(context.schoolId)})
            query.addBindValue(value);
        if (query.exec() && query.next() && query.value(0).toInt() > 0) {
            g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:Num:" << record.Stusysid
                             << " not change scaninfo table";
            const bool settled = fillSettledCopy(record, urls, context);
            if (!transaction.commit()) {
                g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:" << DbConnection::lastError().text();
                return PassEnd::Dropped;
            }
            // Recorded, which wakes the batching thread, is returned only when the confirmed copy
            // took the URLs.
            return settled ? PassEnd::Recorded : PassEnd::Dropped;
        }
    }

    // A guid-less record keeps the State the row holds unless its code is
    // ready: the console may have settled the page's exception meanwhile.
    // Placeholders and rows already batched or uploaded are never written.
    g_zarorLogger(0) << "JVUploadImageFile::ThreadProc ScanTable";
    // Example: code 8 gives State 3; code 2 with a guid gives State 2; code 2 without a guid binds
    // a null Int, so ifnull keeps the row's State and only the URLs and time change.
    QVariant state = isReadyCode(record.errorCode) ? QVariant(3) : QVariant(2);
    if (!hasExceptionRow && !isReadyCode(record.errorCode))
        state = QVariant(QVariant::Int);
    // The State filter leaves rows at -1, 4 or 5 untouched, even if they moved there after the
    // checks in uploadRecord.
    query.prepare(QStringLiteral("update ScanInfo SET State = ifnull(?, State),UploadImagepath = ?,UpdataTime = "
                                 "datetime('now','localtime') where Stusysid = ? and Page = ? and Examid = ? and "
                                 "SubJectid = ? and Schoolid = ? and State not in (-1,4,5)"));
    for (const QVariant &value : {state, QVariant(urls), QVariant(record.Stusysid), QVariant(record.Page),
                                  QVariant(context.examId), QVariant(context.subjectId), QVariant(context.schoolId)})
        query.addBindValue(value);
    if (!query.exec() || !transaction.commit()) {
        // A failed exec reports the query's error; otherwise the failure came from commit, and the
        // connection's error is taken.
        const QString error = query.lastError().isValid() ? query.lastError().text() : DbConnection::lastError().text();
        transaction.rollback();
        g_zarorLogger(2) << "[JVUploadImageFile::ThreadProc]:" << error;
        return PassEnd::Recorded;
    }
    // Zero updated rows is only logged, and the pass still counts as recorded.
    if (query.numRowsAffected() < 1)
        g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:Num:" << record.Stusysid << " page " << record.Page
                         << " holds no stored sheet to update";
    else
        g_zarorLogger(1) << "[JVUploadImageFile::ThreadProc]:change databse OK.";
    return PassEnd::Recorded;
}

int JVUploadImageFile::ossPutObjectFromBuffer(const QByteArray &buffer, const QString &key,
                                              const QByteArray &contentMd5)
{
    if (!m_ossClient)
        return -1;
    // The request reads from a shared stream that holds its own copy of the bytes.
    auto content = std::make_shared<std::stringstream>();
    content->write(buffer.constData(), buffer.size());
    // Every object goes into the one bucket ObjectStoreSettings::kBucket; the key alone sets its
    // path within it.
    Oss::PutObjectRequest request(QLatin1String(ObjectStoreSettings::kBucket), key, content);
    request.setContentMd5(contentMd5);
    const Oss::PutObjectOutcome outcome = m_ossClient->PutObject(request);
    if (outcome.isSuccess())
        return 0;
    g_zarorLogger(3) << "JVUploadImageFile::ossPutObjectFromBuffer" << " 阿里云上传失败, objectName:" << key << " "
                     << outcome.error().code << ": " << outcome.error().message;
    return -1;
}
