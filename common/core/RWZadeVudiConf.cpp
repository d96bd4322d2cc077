/*
 * Applies the client settings by walking one table. Each entry of kKeys names a member of the
 * reply's "data" object, a rule for accepting its text, and the field it writes. parseScanConfig
 * copies the current snapshot, lets applyKey update the copy for each member present, and then
 * swaps the whole copy in under the write lock. A rejected or absent member keeps its earlier
 * value. Defaults come from the constructor through setDefaults.
 */
#include "RWZadeVudiConf.h"

#include "GlobalData.h"
#include "SecretMask.h"
#include "SyncHttp.h"
#include "WebRequest.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using V = RWZadeVudiConf::Values;

enum class Rule { Text, TextAlways, Bool, IntAbove, IntAtLeast, DoubleAbove };

// One table entry. Text keys set `text`, Bool keys set `flag` and int keys set `number`; threshold
// keys set none of these and use `threshold` instead. OutScore sets no pointer because DoubleAbove
// writes that field by name.
struct Key
{
    const char *name;
    Rule rule;
    int bound;
    QString V::*text;
    bool V::*flag;
    int V::*number;
    int threshold; // index into Thresholds, -1 otherwise
    // Logs the field after it is applied. It is only set on text and int keys, because fieldText
    // has no form for a bool.
    bool debugOut;
};

constexpr Key textKey(const char *n, QString V::*f, bool dbg = false) { return {n, Rule::Text, 0, f, nullptr, nullptr, -1, dbg}; }
constexpr Key boolKey(const char *n, bool V::*f) { return {n, Rule::Bool, 0, nullptr, f, nullptr, -1, false}; }
constexpr Key intKey(const char *n, Rule r, int b, int V::*f, bool dbg = false) { return {n, r, b, nullptr, nullptr, f, -1, dbg}; }
// A threshold must be above 5. For example, "Threshold_LocatePoint":"160" stores 160 in
// Thresholds[1], and "5" is ignored.
constexpr Key thresholdKey(const char *n, int i) { return {n, Rule::IntAbove, 5, nullptr, nullptr, nullptr, i, false}; }

// Names must match the JSON members exactly, case included. Order only decides the order of the
// debug lines.
const Key kKeys[] = {
    textKey("ClientVersion", &V::ClientVersion),
    textKey("ServiceUri", &V::ServiceUri),
    textKey("UploadUri", &V::UploadUri, true),
    intKey("UploadRetryTime", Rule::IntAbove, 0, &V::UploadRetryTime, true),
    intKey("DiskSpaceVal", Rule::IntAbove, 0, &V::DiskSpaceVal, true),
    textKey("DeleteDirectory", &V::DeleteDirectory, true),
    boolKey("CheckObjective", &V::CheckObjective),
    textKey("UploadDataCount", &V::UploadDataCount),
    intKey("GetUpgradeInfoTimeOut", Rule::IntAbove, 100, &V::GetUpgradeInfoTimeOut),
    intKey("CheckUpdateRetryTime", Rule::IntAbove, 0, &V::CheckUpdateRetryTime),
    {"NoticeInfo", Rule::TextAlways, 0, &V::NoticeInfo, nullptr, nullptr, -1, true},
    intKey("DPI", Rule::IntAbove, 50, &V::DPI),
    intKey("CompreImageRatio", Rule::IntAbove, 0, &V::CompreImageRatio),
    intKey("BitDepth", Rule::IntAbove, 0, &V::BitDepth),
    {"OutScore", Rule::DoubleAbove, 0, nullptr, nullptr, nullptr, -1, false},
    intKey("RedPixelType", Rule::IntAbove, -1, &V::RedPixelType),
    thresholdKey("Threshold_SelectBranchPreDo", 0),
    thresholdKey("Threshold_LocatePoint", 1),
    thresholdKey("Threshold_NoAnswerMark", 2),
    thresholdKey("Threshold_TestLackMark", 3),
    thresholdKey("Threshold_BlackRectangle", 4),
    thresholdKey("Threshold_SelectBranch", 5),
    boolKey("IsWriteOriImg", &V::IsWriteOriImg),
    boolKey("IsWriteRecImg", &V::IsWriteRecImg),
    boolKey("IsDisRecMark", &V::IsDisRecMark),
    boolKey("IsCtrUploadStuNum", &V::IsCtrUploadStuNum),
    intKey("NoChooseNum", Rule::IntAtLeast, 0, &V::NoChooseNum),
    boolKey("IsCtrObjMove", &V::IsCtrObjMove),
    intKey("ThirdDPI", Rule::IntAtLeast, 0, &V::ThirdDPI),
    boolKey("isBarCodeEnhance", &V::isBarCodeEnhance),
    boolKey("isSupportPngImg", &V::isSupportPngImg),
};

// Writes one member's text into v by the key's rule. Text that fails the rule leaves the field
// untouched.
void applyKey(const Key &key, const QString &text, V &v)
{
    switch (key.rule) {
    case Rule::Text:
        if (!text.isEmpty())
            v.*key.text = text;
        break;
    case Rule::TextAlways:
        v.*key.text = text;
        break;
    case Rule::Bool:
        if (!text.isEmpty())
            v.*key.flag = text == QLatin1String("true");
        break;
    case Rule::IntAbove:
    case Rule::IntAtLeast: {
        const int n = text.toInt(); // not a number reads as 0
        // For example, DPI has bound 50 with IntAbove, so "50" is rejected and "51" is stored.
        // NoChooseNum has bound 0 with IntAtLeast, so "0" and any non-number store 0.
        const bool ok = key.rule == Rule::IntAbove ? n > key.bound : n >= key.bound;
        if (!ok)
            break;
        if (key.threshold >= 0)
            v.Thresholds[size_t(key.threshold)] = n;
        else
            v.*key.number = n;
        break;
    }
    case Rule::DoubleAbove: {
        // Text that is not a number reads as 0 and is rejected with the negatives.
        const double d = text.toDouble();
        if (d > 0)
            v.OutScore = d;
        break;
    }
    }
}

// The field's value as log text. Bool, threshold and OutScore keys give empty text.
QString fieldText(const Key &key, const V &v)
{
    if (key.text)
        return v.*key.text;
    if (key.number)
        return QString::number(v.*key.number);
    return QString();
}

} // namespace

// Created on first call. C++ makes that first initialisation thread-safe. The object has no parent
// and is never deleted.
RWZadeVudiConf *RWZadeVudiConf::instance()
{
    static RWZadeVudiConf *conf = new RWZadeVudiConf;
    return conf;
}

RWZadeVudiConf::RWZadeVudiConf(QObject *parent)
    : QObject(parent)
{
    setDefaults();
}

// Builds a complete set of values and replaces the current one in a single step. Anything parsed
// earlier is discarded.
void RWZadeVudiConf::setDefaults()
{
    Values v;
    v.ClientVersion = QStringLiteral("2.2.7");
    v.ServiceUri = QString::fromLatin1(kDefaultServiceUri);
    v.UploadRetryTime = 3;
    v.DiskSpaceVal = 3072;
    v.DeleteDirectory = QStringLiteral("ScanImages;log");
    v.CheckObjective = true;
    v.UploadDataCount = QStringLiteral("100");
    v.GetUpgradeInfoTimeOut = 30000;
    v.CheckUpdateRetryTime = 3;
    v.DPI = 150;
    v.CompreImageRatio = 50;
    v.BitDepth = 8;
    v.OutScore = 0.5;
    v.RedPixelType = 0;
    v.Thresholds = {250, 160, 120, 160, 200, 120};
    v.IsWriteOriImg = true;
    v.IsWriteRecImg = true;
    v.IsDisRecMark = false;
    v.IsCtrUploadStuNum = true;
    v.NoChooseNum = 0;
    v.IsCtrObjMove = false;
    v.ThirdDPI = 200;
    v.isBarCodeEnhance = true;
    v.isSupportPngImg = true;
    QWriteLocker lock(&m_lock);
    m_values = v;
}

QByteArray RWZadeVudiConf::readConfFile() const
{
    // Failing to open gives an empty array, the same as an empty file. Nothing is parsed here.
    QFile file(GlobalData::programFolder() + QStringLiteral("/conf/conf.json"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    return file.readAll();
}

// The parse result is dropped. On failure the previous values stay.
void RWZadeVudiConf::setScanConfig(const QByteArray &json)
{
    parseScanConfig(json);
}

// The masked excerpt is logged before parsing, so malformed text is logged too.
bool RWZadeVudiConf::parseScanConfig(const QByteArray &json)
{
    // conf.json may hold secrets: the database password and the object store's
    // key pair; message 16 whatever the console sends.
    qDebug() << logExcerpt(json, {QStringLiteral("DbPassword"), QStringLiteral("AccessKeyId"),
                                  QStringLiteral("AccessKeySecret"), QStringLiteral("SessionKey"),
                                  QStringLiteral("SessionValue")});
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // Invalid JSON, a non-object root or a missing "data" member change nothing and return false.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    if (!root.contains(QLatin1String("data")))
        return false;
    const QJsonObject data = root.value(QLatin1String("data")).toObject();

    // Starts from the current snapshot, so members missing from "data" keep their present values.
    Values v = values();
    for (const Key &key : kKeys) {
        const QString name = QString::fromLatin1(key.name);
        if (!data.contains(name))
            continue;
        // A member that is not a JSON string reads as empty text here. The Text and Bool rules
        // then skip it, and the int rules treat it as 0.
        applyKey(key, data.value(name).toString(), v);
        if (key.debugOut)
            qDebug() << name << logExcerpt(fieldText(key, v).toUtf8());
    }
    QWriteLocker lock(&m_lock);
    m_values = v;
    return true;
}

// A copy made under the read lock, so a caller never sees a half-applied configuration.
RWZadeVudiConf::Values RWZadeVudiConf::values() const
{
    QReadLocker lock(&m_lock);
    return m_values;
}

// Static and independent of the settings. A failed request and an empty reply both give empty
// text.
QString RWZadeVudiConf::httpGet(const QString &url, const QString &sessionKey, const QString &sessionValue,
                                int timeoutMs)
{
    const SyncHttp::Result reply =
        SyncHttp::get(QUrl(url), WebRequest::headers(WebRequest::Content::Json, sessionKey, sessionValue), timeoutMs);
    // After a time-out this is what arrived so far, usually nothing.
    return reply.error == QNetworkReply::NoError ? QString::fromUtf8(reply.body) : QString();
}
