#include "DeskPayloads.h"

#include "GlobalData.h"

#include <QJsonDocument>
#include <QJsonObject>

QByteArray DeskPayloads::initZaror(const QString &scannerName)
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    QJsonObject object;
    object["ExamId"] = context.examId;
    object["SchoolId"] = context.schoolId;
    object["SheetId"] = context.sheetId;
    object["SubjectId"] = context.subjectId;
    object["UserId"] = GlobalData::loginUser().account;
    object["SessionKey"] = GlobalData::sessionKey();
    object["SessionValue"] = GlobalData::sessionVal();
    object["ScanImagePath"] = GlobalData::g_strStorePath;
    object["ZadeVudiName"] = scannerName;
    object["PageType"] = GlobalData::g_iPageType.load();
    object["PageNum"] = GlobalData::g_iPageNum.load();
    object["Sheets"] = GlobalData::g_iSheetCount.load();
    object["answerSheetType"] = GlobalData::g_iAnswerSheetType.load();
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}
