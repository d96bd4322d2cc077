#pragma once

#include "CThread.h"
#include "ClientConfiguration.h"
#include "ObjectStoreSettings.h"
#include "ScanErrorInfo.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <atomic>
#include <future>
#include <memory>

namespace Oss {
class OssClient;
}

// The image-upload worker: takes stored sheets from
// GlobalData::g_uploadImageQueue one at a time, uploads the images listed in
// their OcrImagepath to the object store, and writes the public URLs with
// the new State into ScanInfoError and ScanInfo. A record whose upload
// fails goes back to the end of the queue after a delay that doubles from
// 30 s up to 10 minutes; its rows stay as they are meanwhile.
class JVUploadImageFile : public CThread
{
public:
    static constexpr int kFirstRetryDelayMs = 30 * 1000;
    static constexpr int kMaxRetryDelayMs = 10 * 60 * 1000;

    // The server's one uploader, built from conf/conf.json on the first call.
    static JVUploadImageFile *Instance();

    // Store settings of conf/conf.json and the default client configuration.
    JVUploadImageFile();
    JVUploadImageFile(const ObjectStoreSettings &settings, const Oss::ClientConfiguration &configuration);
    ~JVUploadImageFile();

    // Starts the upload loop at normal priority; true when the thread runs.
    bool Start();
    // Ends the loop after its current pass and waits for that. The server's
    // uploader runs until the process ends; tests stop theirs.
    void stop();
    void setRetryDelays(int firstMs, int maxMs);

    // Stores the bytes under the key with the given Content-MD5: 0 when
    // stored, -1 otherwise.
    int ossPutObjectFromBuffer(const QByteArray &buffer, const QString &key, const QByteArray &contentMd5);

protected:
    int ThreadProc() override;

private:
    enum class PassEnd { Recorded, Dropped, Failed };

    void requeueDueRecords();
    bool takeRecord(ScanErrorInfo *record);
    PassEnd uploadRecord(const ScanErrorInfo &record);
    PassEnd writeRows(ScanErrorInfo record, const QString &urls);
    void retryLater(const ScanErrorInfo &record);

    ObjectStoreSettings m_settings;
    std::unique_ptr<Oss::OssClient> m_ossClient;
    int m_firstRetryDelayMs = kFirstRetryDelayMs;
    int m_maxRetryDelayMs = kMaxRetryDelayMs;
    // Failed passes per record still waiting to be uploaded.
    QHash<QString, int> m_failures;
    std::atomic<bool> m_stopRequested{false};
    bool m_started = false;
    std::promise<void> m_finished;
};
