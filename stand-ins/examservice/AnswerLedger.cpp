/*
 * Checks posted answer batches and records what accepted uploads took. refusal is a static gate
 * that checks, in order, the nonce against the body's MD5, a timestamp within 300 seconds of now,
 * the session headers, the absence of "blockIndex", and finally the JSON shape of the batch and of
 * each entry. accepts reads a reply's code. store keeps the latest entry per exam, subject and
 * student key, skipping students an 888 reply names and counting replacements as repeats.
 */
#include "AnswerLedger.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QSet>

#include <cmath>
#include <cstdlib>

namespace {

// Allowed distance in either direction; with now at 1000, timestamps 700 to 1300 pass.
constexpr long long kClockSkewSeconds = 300;

// Invalid text gives a null document whose object() is empty, so callers reading fields just find
// them missing.
QJsonDocument parse(const std::string &text)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(text));
}

// A student id given as a string, or as a whole number written out.
QString idText(const QJsonValue &value)
{
    // Numbers are taken only when they are whole and below the magnitude bound. For example,
    // 12345.0 becomes "12345", while 12.5, booleans or missing values give an empty string.
    if (value.isString())
        return value.toString();
    const double number = value.toDouble();
    if (value.isDouble() && std::floor(number) == number && std::fabs(number) < 9007199254740992.0)
        return QString::number(static_cast<qint64>(number));
    return QString();
}

// Only a string value passes, and only if its content parses with QJsonDocument::fromJson without
// error; a number or an embedded object fails.
bool isJsonText(const QJsonValue &value)
{
    if (!value.isString())
        return false;
    QJsonParseError error;
    QJsonDocument::fromJson(value.toString().toUtf8(), &error);
    return error.error == QJsonParseError::NoError;
}

// Keys are checked only for presence, in the listed order, so the first missing one is named. A
// non-object entry reads as an empty object and fails on the first key.
std::string entryRefusal(const QJsonValue &value)
{
    const QJsonObject entry = value.toObject();
    for (const char *key : {"ErrotType", "QuestionInfo", "StudyID", "schoolId", "AnswerSheetURL"}) {
        if (!entry.contains(QLatin1String(key)))
            return std::string("an entry lacks ") + key;
    }
    if (!isJsonText(entry.value(QLatin1String("QuestionInfo"))))
        return "a QuestionInfo is not a JSON text";
    return std::string();
}

// The reason comes from the first failing check: body is a JSON object, the five top-level keys
// are present, AnswerList is an array, then each entry in order. The values of the other keys are
// not type-checked.
std::string bodyRefusal(const std::string &body)
{
    const QJsonDocument doc = parse(body);
    if (!doc.isObject())
        return "the body is not a JSON object";
    const QJsonObject batch = doc.object();
    for (const char *key : {"ExamId", "SchoolId", "SheetId", "SubjectId", "AnswerList"}) {
        if (!batch.contains(QLatin1String(key)))
            return std::string("the body lacks ") + key;
    }
    if (!batch.value(QLatin1String("AnswerList")).isArray())
        return "AnswerList is not an array";
    for (const QJsonValue &entry : batch.value(QLatin1String("AnswerList")).toArray()) {
        const std::string refusal = entryRefusal(entry);
        if (!refusal.empty())
            return refusal;
    }
    return std::string();
}

// Accepts only 1 to 18 decimal digits, so atoll cannot overflow and signs or spaces are refused;
// "12345" passes, "-5" fails.
bool parseSeconds(const std::string &text, long long &seconds)
{
    if (text.empty() || text.size() > 18)
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    seconds = std::atoll(text.c_str());
    return true;
}

// The students an 888 reply names in its "msg" text, whatever their errCode.
QSet<QString> refusedStudents(const std::string &reply)
{
    QSet<QString> refused;
    const QJsonObject object = parse(reply).object();
    // Any other code, or a reply that is not a JSON object, refuses nobody.
    if (object.value(QLatin1String("code")).toInt(-1) != 888)
        return refused;
    // The msg field carries JSON as text. Each array element's studentId goes through idText, so
    // numeric and string ids compare alike with StudyID; a msg that is not an array names nobody.
    const QJsonDocument msg = QJsonDocument::fromJson(object.value(QLatin1String("msg")).toString().toUtf8());
    for (const QJsonValue &student : msg.array())
        refused.insert(idText(student.toObject().value(QLatin1String("studentId"))));
    return refused;
}

} // namespace

// The checks run in a fixed order and the first failure is returned. The nonce must be lowercase
// hex, since that is what toHex produces.
std::string AnswerLedger::refusal(const Request &request, long long now)
{
    const QByteArray md5 = QCryptographicHash::hash(QByteArray::fromStdString(request.body), QCryptographicHash::Md5);
    if (request.nonce != md5.toHex().toStdString())
        return "nonce is not the MD5 of the body";
    long long timestamp = 0;
    if (!parseSeconds(request.timestamp, timestamp))
        return "timestamp missing";
    // llabs treats timestamps ahead of now and behind it alike.
    if (std::llabs(now - timestamp) > kClockSkewSeconds)
        return "timestamp too far off";
    if (!request.hasSessionHeaders)
        return "a session header is missing";
    // A substring search over the raw body, so the word anywhere, even inside a value, refuses the
    // request.
    if (request.body.find("blockIndex") != std::string::npos)
        return "blockIndex left in the body";
    return bodyRefusal(request.body);
}

// A code given as a string such as "0" is not accepted. A fractional number makes toInt return -1,
// so it fails too.
bool AnswerLedger::accepts(const std::string &reply)
{
    const QJsonValue code = parse(reply).object().value(QLatin1String("code"));
    if (!code.isDouble())
        return false;
    const int value = code.toInt(-1);
    return value == 0 || value == 200 || value == 888;
}

// Expects a body that already passed refusal. A non-string ExamId or SubjectId contributes an
// empty text to the key.
void AnswerLedger::store(const std::string &method, const std::string &body, const std::string &reply)
{
    const QSet<QString> refused = refusedStudents(reply);
    const QJsonObject batch = parse(body).object();
    const QString examId = batch.value(QLatin1String("ExamId")).toString();
    const QString subjectId = batch.value(QLatin1String("SubjectId")).toString();
    for (const QJsonValue &value : batch.value(QLatin1String("AnswerList")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString studyId = idText(entry.value(QLatin1String("StudyID")));
        if (refused.contains(studyId))
            continue;
        // Newline separators keep the key parts apart. For example, exam "1" with subject "23" and
        // exam "12" with subject "3" give different keys.
        const QString key = examId + QLatin1Char('\n') + subjectId + QLatin1Char('\n') + studyId;
        // operator[] inserts a zero-upload Student for a new key, so the check below counts only
        // true re-uploads.
        Student &student = m_students[key];
        if (student.uploads > 0)
            ++m_repeats;
        // The whole record is replaced with the latest method and entry, while the upload count
        // keeps running.
        student = {examId, subjectId, studyId, QString::fromStdString(method), entry, student.uploads + 1};
    }
}

// QMap iteration yields students sorted by key, that is by exam, then subject, then StudyID text.
std::string AnswerLedger::json() const
{
    QJsonArray students;
    for (const Student &student : m_students) {
        students.append(QJsonObject{{QStringLiteral("ExamId"), student.examId},
                                    {QStringLiteral("SubjectId"), student.subjectId},
                                    {QStringLiteral("StudyID"), student.studyId},
                                    {QStringLiteral("method"), student.method},
                                    {QStringLiteral("uploads"), student.uploads},
                                    {QStringLiteral("entry"), student.entry}});
    }
    const QJsonObject ledger{{QStringLiteral("students"), students}, {QStringLiteral("repeats"), m_repeats}};
    return QJsonDocument(ledger).toJson(QJsonDocument::Compact).toStdString();
}

void AnswerLedger::clear()
{
    m_students.clear();
    m_repeats = 0;
}
