/*
 * Settings held as one value struct and reached through one shared instance. Each getter copies
 * the whole snapshot under the read lock and then picks one field. A parse builds a new snapshot
 * and replaces the old one under the write lock. Struct fields start at zero or empty, and the
 * constructor fills in real defaults through setDefaults.
 */
#pragma once

#include <QByteArray>
#include <QObject>
#include <QReadWriteLock>
#include <QString>

#include <array>

// The client's tunable settings: defaults, then conf.json, then the scan
// configuration of the web API. Worker threads read them while the GUI thread
// applies a new configuration, so a change is published as a whole under a
// lock and every getter returns a copy.
class RWZadeVudiConf : public QObject
{
    Q_OBJECT
public:
    // The ServiceUri that setDefaults installs until a configuration overrides it.
    static constexpr const char *kDefaultServiceUri = "http://127.0.0.1:8080/exam-scan-webapp/api/scan/";

    // One complete snapshot of the settings. These in-class zeros are replaced by setDefaults
    // before any reader sees them.
    struct Values
    {
        QString ClientVersion;
        QString ServiceUri;
        QString UploadUri;
        int UploadRetryTime = 0;
        int DiskSpaceVal = 0;
        QString DeleteDirectory;
        bool CheckObjective = false;
        QString UploadDataCount;
        int GetUpgradeInfoTimeOut = 0;
        int CheckUpdateRetryTime = 0;
        QString NoticeInfo;
        int DPI = 0;
        int CompreImageRatio = 0;
        int BitDepth = 0;
        double OutScore = 0;
        int RedPixelType = 0;
        // Indices 0 to 5 follow the threshold keys in order: SelectBranchPreDo, LocatePoint,
        // NoAnswerMark, TestLackMark, BlackRectangle and SelectBranch.
        std::array<int, 6> Thresholds{};
        bool IsWriteOriImg = false;
        bool IsWriteRecImg = false;
        bool IsDisRecMark = false;
        bool IsCtrUploadStuNum = false;
        int NoChooseNum = 0;
        bool IsCtrObjMove = false;
        int ThirdDPI = 0;
        bool isBarCodeEnhance = false;
        bool isSupportPngImg = false;
    };

    // The process-wide instance that worker threads and the GUI thread share.
    static RWZadeVudiConf *instance();

    explicit RWZadeVudiConf(QObject *parent = nullptr);

    // Replaces every value with the built-in defaults, undoing earlier parses.
    void setDefaults();
    // The raw bytes of conf/conf.json under the program folder, or empty when it cannot be opened.
    QByteArray readConfFile() const;
    void setScanConfig(const QByteArray &json);
    // Applies the accepted members of the JSON "data" object. It returns false, changing nothing,
    // when the text is not such an object.
    bool parseScanConfig(const QByteArray &json);

    // GET with the session headers; the body as text, empty on error. Waits
    // in a nested event loop for at most timeoutMs.
    static QString httpGet(const QString &url, const QString &sessionKey, const QString &sessionValue,
                           int timeoutMs = 4000);

    // Use one snapshot when several fields must agree. Separate getters each lock on their own, so
    // a parse can land between two calls.
    Values values() const;

    // Each getter copies the full snapshot just to return one field.
    QString getClientVersion() const { return values().ClientVersion; }
    QString getServiceUri() const { return values().ServiceUri; }
    QString getUploadUri() const { return values().UploadUri; }
    int getUploadRetryTime() const { return values().UploadRetryTime; }
    int getDiskSpaceVal() const { return values().DiskSpaceVal; }
    QString getDeleteDirectory() const { return values().DeleteDirectory; }
    bool getCheckObjective() const { return values().CheckObjective; }
    QString getUploadDataCount() const { return values().UploadDataCount; }
    int getGetUpgradeInfoTimeOut() const { return values().GetUpgradeInfoTimeOut; }
    int getCheckUpdateRetryTime() const { return values().CheckUpdateRetryTime; }
    QString getNoticeInfo() const { return values().NoticeInfo; }
    int getDPI() const { return values().DPI; }
    int getCompreImageRatio() const { return values().CompreImageRatio; }
    int getBitDepth() const { return values().BitDepth; }
    double getOutScore() const { return values().OutScore; }
    int getRedPixelType() const { return values().RedPixelType; }
    std::array<int, 6> getThresholds() const { return values().Thresholds; }
    bool getIsWriteOriImg() const { return values().IsWriteOriImg; }
    bool getIsWriteRecImg() const { return values().IsWriteRecImg; }
    bool getIsDisRecMark() const { return values().IsDisRecMark; }
    bool getIsCtrUploadStuNum() const { return values().IsCtrUploadStuNum; }
    int getNoChooseNum() const { return values().NoChooseNum; }
    bool getIsCtrObjMove() const { return values().IsCtrObjMove; }
    int getThirdDPI() const { return values().ThirdDPI; }
    bool getisBarCodeEnhance() const { return values().isBarCodeEnhance; }
    bool getisSupportPngImg() const { return values().isSupportPngImg; }

private:
    // Mutable so that const getters can take the read lock.
    mutable QReadWriteLock m_lock;
    Values m_values;
};
