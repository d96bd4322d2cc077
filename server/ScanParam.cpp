/*
 * Reads the console's scan-parameter JSON into a ScanParam, setting a field only when its key
 * carries the matching JSON type. One helper each handles text, number and bool keys; the result
 * is built in a fresh ScanParam and copied to `out` only at the end.
 */
#include "ScanParam.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <climits>
#include <cmath>

namespace {

void takeText(const QJsonObject &o, const char *key, std::optional<QString> &target)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isString())
        target = v.toString();
}

// A whole number within the int range becomes that int, any other number 0.
void takeNumber(const QJsonObject &o, const char *key, std::optional<int> &target)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return;
    const double d = v.toDouble();
    // Worked: 3.0 gives 3, 2.5 gives 0, 3e10 gives 0 as beyond INT_MAX; the range test keeps the
    // int conversion defined.
    const bool whole = std::isfinite(d) && std::floor(d) == d && d >= double(INT_MIN) && d <= double(INT_MAX);
    target = whole ? int(d) : 0;
}

void takeBool(const QJsonObject &o, const char *key, std::optional<bool> &target)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isBool())
        target = v.toBool();
}

} // namespace

bool ScanParam::parse(const QByteArray &utf8, ScanParam &out)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    // An array or scalar document is refused like broken JSON.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    ScanParam p;
    // Keys match case exactly; Type, PageNum and Sheets follow the number rule, and isReadRed must
    // be a JSON bool.
    takeText(o, "ExamId", p.ExamId);
    takeText(o, "SchoolId", p.SchoolId);
    takeText(o, "SheetId", p.SheetId);
    takeText(o, "SubjectId", p.SubjectId);
    takeText(o, "UserId", p.UserId);
    takeText(o, "ZadeVudiName", p.ZadeVudiName);
    takeText(o, "ScanImagePath", p.ScanImagePath);
    takeNumber(o, "Type", p.Type);
    takeText(o, "SessionKey", p.SessionKey);
    takeText(o, "SessionValue", p.SessionValue);
    takeNumber(o, "PageNum", p.PageNum);
    takeNumber(o, "PageType", p.PageType);
    takeNumber(o, "answerSheetType", p.answerSheetType);
    takeBool(o, "isReadRed", p.isReadRed);
    takeNumber(o, "Sheets", p.Sheets);
    out = p;
    return true;
}
