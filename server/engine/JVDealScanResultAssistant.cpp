// The record of a recognised sheet on the assistant service's pipe.

#include "JVDealScanResult.h"

#include "DbConnection.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "NamedPipe.h"
#include "RWZadeVudiConf.h"
#include "ServerGlobalData.h"

#include <QDate>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSqlQuery>
#include <QVariant>

#include <cstring>

namespace {

// The recognition thread and the GUI thread's re-recognitions write here;
// one record at a time.
QMutex g_pipeMutex;

QString fileName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// Builds one JSON record for the sheet and writes it to the service pipe as a '2' followed by the
// compact JSON. It returns false before locking the pipe when the first page has no source image,
// the guid is empty, or the school or exam id is below 1.
bool JVDealScanResult::sendToAssitant(ScanErrorInfo &record)
{
    QString paths = record.Imagepath;
    // A trailing comma would otherwise leave an empty last part, which would be taken as a second
    // page.
    if (paths.endsWith(QLatin1Char(',')))
        paths.chop(1);
    const QStringList parts = paths.split(QLatin1Char(','));

    // The first page's source image is required; the second page's is added only when its file
    // exists, so `ori` holds one or two paths.
    QString ori = GetOriImagePath(parts.at(0));
    if (ori.isEmpty())
        return false;
    if (parts.size() >= 2) {
        const QString second = GetOriImagePath(parts.at(1));
        if (!second.isEmpty())
            ori += QLatin1Char(',') + second;
    }
    const QString keys = GetUploadUrl(ori, record.errorCode);

    // The service files records under these ids and relies on them being
    // positive numbers.
    const GlobalData::ExamContext context = GlobalData::examContext();
    if (record.guid.isEmpty() || context.schoolId.toInt() < 1 || context.examId.toInt() < 1)
        return false;

    // Only the pipe record reports 6 for a normal sheet with suspicious marks; record.errorCode
    // itself is left unchanged.
    int code = record.errorCode;
    if (code == 0 && IsObjectAbnormal(QString::fromUtf8(record.AnswerInfo)))
        code = 6;

    const QJsonObject object{{QStringLiteral("guid"), record.guid},
                             {QStringLiteral("schoolId"), context.schoolId},
                             {QStringLiteral("subjectId"), context.subjectId},
                             {QStringLiteral("examId"), context.examId},
                             {QStringLiteral("stusysId"), record.Stusysid},
                             {QStringLiteral("stuId"), GetStuId(record.Stusysid)},
                             {QStringLiteral("state"), 0},
                             {QStringLiteral("errorCode"), code},
                             {QStringLiteral("oriImgPath"), ori},
                             {QStringLiteral("uploadUrl"), keys}};
    const QString text = QLatin1Char('2') + QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    const QByteArray bytes = text.toLocal8Bit();

    // The lock is taken only after the text is built, so JSON building runs in parallel and only
    // the handle read and the write are serialised.
    QMutexLocker locker(&g_pipeMutex);
    const NamedPipe::Handle pipe = GlobalData::g_hServicePipe;
    if (pipe == 0 || pipe == NamedPipe::InvalidHandle)
        return false;
    std::uint32_t written = 0;
    // strnlen stops at the first NUL byte, so the byte count sent is the text's length up to any
    // NUL rather than the array size.
    const std::uint32_t size = std::uint32_t(strnlen(bytes.constData(), size_t(bytes.size())));
    if (NamedPipe::writeFile(pipe, bytes.constData(), size, &written))
        return true;
    g_zarorLogger(3) << "[JVDealScanResult::sendToAssitant]:send to assitant : " << text;
    return false;
}

QString JVDealScanResult::GetOriImagePath(QString pagePath)
{
    pagePath.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Only the extension is replaced. For example, "C:\scan\p1.bmp" becomes "C:/scan/p1" and then
    // "C:/scan/p1_ori.jpg" when PNG pages are not enabled.
    const int dot = pagePath.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        pagePath.truncate(dot);
    pagePath += GlobalData::g_pZadeVudiConf->getisSupportPngImg() ? QStringLiteral(".png") : QStringLiteral("_ori.jpg");
    return QFileInfo::exists(pagePath) ? pagePath : QString();
}

QString JVDealScanResult::GetUploadUrl(QString imagePaths, int errorCode)
{
    imagePaths.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString folder = errorCode != 0 ? QStringLiteral("exception") : QStringLiteral("normal");
    const GlobalData::ExamContext context = GlobalData::examContext();
    // Keys take the form yyyy/MM/dd/examId/subjectId/schoolId/src/folder/fileName, using today's
    // date and the current exam context, for example ".../src/normal/p1_ori.jpg" for errorCode 0.
    const QString prefix = QDate::currentDate().toString(QStringLiteral("yyyy/MM/dd")) + QLatin1Char('/')
                           + context.examId + QLatin1Char('/') + context.subjectId + QLatin1Char('/')
                           + context.schoolId;

    // Only the first two paths get keys; any further parts are ignored.
    const QStringList parts = imagePaths.split(QLatin1Char(','));
    const QString pattern = QStringLiteral("%1/src/%2/%3");
    QString keys = pattern.arg(prefix, folder, fileName(parts.at(0)));
    if (parts.size() >= 2)
        keys += QLatin1Char(',') + pattern.arg(prefix, folder, fileName(parts.at(1)));
    return keys;
}

QString JVDealScanResult::GetStuId(const QString &stusysid)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral(
        "SELECT Stuid FROM ScanInfo WHERE Schoolid = ? and Examid = ? and SubJectid = ? and Stusysid = ?"));
    query.addBindValue(context.schoolId);
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    query.addBindValue(stusysid);
    QString stuId;
    if (query.exec()) {
        // If several rows match, the last one read supplies the Stuid.
        while (query.next())
            stuId = query.value(0).toString();
    }
    return stuId;
}

bool JVDealScanResult::IsObjectAbnormal(const QString &answerInfo)
{
    const QJsonDocument doc = QJsonDocument::fromJson(answerInfo.toUtf8());
    if (!doc.isObject() || !doc.object().contains(QStringLiteral("data")))
        return false;

    const int tolerated = GlobalData::g_pZadeVudiConf->getNoChooseNum();
    int unanswered = 0;
    // Items that lack "type" or "val" are skipped and do not count as unanswered.
    for (const QJsonValue &value : doc.object().value(QStringLiteral("data")).toArray()) {
        const QJsonObject item = value.toObject();
        if (!item.contains(QStringLiteral("type")) || !item.contains(QStringLiteral("val")))
            continue;
        const QString type = item.value(QStringLiteral("type")).toVariant().toString();
        const int val = item.value(QStringLiteral("val")).toVariant().toInt();
        if (type == QLatin1String("SingleChoice")) {
            int marks = 0;
            // Only the ten lowest bits are counted as marks. For example, val 5 (bits 0 and 2)
            // gives 2 marks, so the sheet is abnormal.
            for (int bit = 0; bit < 10; ++bit)
                marks += (val >> bit) & 1;
            if (marks > 1)
                return true;
        }
        // The count grows only on a zero val. With NoChooseNum 2, the third unanswered item
        // returns true.
        if (val == 0 && ++unanswered > tolerated)
            return true;
    }
    return false;
}
