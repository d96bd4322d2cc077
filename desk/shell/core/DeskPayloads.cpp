/*
 * Builds the JSON messages the console sends to the scan server from GlobalData's exam context,
 * session and answer-card values, each serialised as indented JSON. Messages 0 and 10 share
 * scanContext for the context, scanner and card fields and then add their own; the upload and
 * sheet-reassignment messages build their objects field by field. Each call reads the global state
 * at that moment, so a message carries whatever GlobalData holds when it is built.
 */
#include "DeskPayloads.h"

#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "IdFileName.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The exam context, the scanner and the four values of the answer card,
// which messages 0 and 10 share.
QJsonObject scanContext(const GlobalData::ExamContext &context, const QString &scannerName)
{
    // The four card values are read with load() at each call, so they reflect the state at build
    // time.
    QJsonObject object;
    object["ExamId"] = context.examId;
    object["SchoolId"] = context.schoolId;
    object["SheetId"] = context.sheetId;
    object["SubjectId"] = context.subjectId;
    object["ZadeVudiName"] = scannerName;
    object["PageType"] = GlobalData::g_iPageType.load();
    object["PageNum"] = GlobalData::g_iPageNum.load();
    object["Sheets"] = GlobalData::g_iSheetCount.load();
    object["answerSheetType"] = GlobalData::g_iAnswerSheetType.load();
    return object;
}

} // namespace

QByteArray DeskPayloads::initZaror(const QString &scannerName)
{
    // Message 10 adds the login account and the session pair, and it sends the bare store path
    // rather than startScan's per-exam folder.
    QJsonObject object = scanContext(GlobalData::examContext(), scannerName);
    object["UserId"] = GlobalData::loginUser().account;
    object["SessionKey"] = GlobalData::sessionKey();
    object["SessionValue"] = GlobalData::sessionVal();
    object["ScanImagePath"] = GlobalData::g_strStorePath;
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray DeskPayloads::startScan(const QString &scannerName, bool isFirstCheck, bool readRed)
{
    // Copied once so the folder path and the context fields come from the same snapshot.
    const GlobalData::ExamContext context = GlobalData::examContext();
    QJsonObject object = scanContext(context, scannerName);
    // For example, store D:/scan with school S1, exam E/1 and subject 7 gives D:/scan/S1/E%2F1/7.
    object["ScanImagePath"] = GlobalData::g_strStorePath + QLatin1Char('/') + IdFileName::encode(context.schoolId)
        + QLatin1Char('/') + IdFileName::encode(context.examId) + QLatin1Char('/')
        + IdFileName::encode(context.subjectId);
    if (DeskGlobalData::handMarking())
        object["isReadRed"] = readRed;
    object["Type"] = isFirstCheck ? 0 : 1;
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray DeskPayloads::uploadStuInfo(bool sheetMode, const QString &scannerName, bool readRed)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QJsonObject object;
    object["SessionKey"] = GlobalData::sessionKey();
    object["SessionValue"] = GlobalData::sessionVal();
    object["ExamId"] = context.examId;
    object["SchoolId"] = context.schoolId;
    object["SheetId"] = context.sheetId;
    object["SubjectId"] = context.subjectId;
    object["PageType"] = GlobalData::g_iPageType.load();
    object["PageNum"] = GlobalData::g_iPageNum.load();
    object["Sheets"] = GlobalData::g_iSheetCount.load();
    object["answerSheetType"] = GlobalData::g_iAnswerSheetType.load();
    // Sheet mode omits isReadRed entirely for cards other than type 4, while the other modes
    // always send false.
    if (sheetMode) {
        object["ZadeVudiName"] = scannerName;
        if (DeskGlobalData::handMarking())
            object["isReadRed"] = readRed;
    } else {
        object["isReadRed"] = false;
    }
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray DeskPayloads::chageSysId(int errorType, const QStringList &imagePaths, const QString &stuSysId, int sheets)
{
    // Each path is followed by a comma, so paths a and b give "a,b," and no paths give an empty
    // string.
    QString paths = QLatin1String("");
    for (const QString &path : imagePaths)
        paths += path + QLatin1Char(',');
    QJsonObject object;
    object["ErrorType"] = errorType;
    object["ScanImagePath"] = paths;
    object["StuSysId"] = stuSysId;
    object["Sheets"] = sheets;
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
