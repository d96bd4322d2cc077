#pragma once

#include "GlobalData.h"
#include "RWSubjectInfo.h"
#include "TestFiles.h"

#include <QJsonDocument>
#include <QJsonObject>

// Installs the answer-card fixture as the current subject, with a standard-
// answer table of its own: full scores 2 and 3 for the fill-in items 11 and
// 12, 10 and 12 for the written answers 13 and 14, 10 for the optional
// questions 15 and 16, 20 and 10 for the parts 1 and 2 of question 17, and
// the made-up fill-in items 3 (2.5, part 2: 1.5) and 4 (0.1).
namespace SubjectFixture {

inline QByteArray readFixture(const char *name)
{
    return TestFiles::fixture(QLatin1String(name));
}

inline bool install()
{
    GlobalData::setExamContext({QStringLiteral("12"), QStringLiteral("3"), QStringLiteral("7"), QStringLiteral("1")});
    if (!subjectInfo().setAnswerCard(readFixture("answercard.json")))
        return false;
    const QByteArray reply = R"({"code":0,"data":[
        {"ix":3,"blockIndex":0,"score":2.5,"type":"FillBlank"},
        {"ix":3,"blockIndex":2,"score":1.5,"type":"FillBlank"},
        {"ix":4,"blockIndex":0,"score":0.1,"type":"FillBlank"},
        {"ix":11,"blockIndex":0,"score":2,"type":"FillBlank"},
        {"ix":12,"blockIndex":0,"score":3,"type":"FillBlank"},
        {"ix":13,"blockIndex":0,"score":10,"type":"AnswerQuestion"},
        {"ix":14,"blockIndex":0,"score":12,"type":"AnswerQuestion"},
        {"ix":15,"blockIndex":0,"score":10,"type":"AnswerQuestion"},
        {"ix":16,"blockIndex":0,"score":10,"type":"AnswerQuestion"},
        {"ix":17,"blockIndex":1,"score":20,"type":"Composition"},
        {"ix":17,"blockIndex":2,"score":10,"type":"Composition"}]})";
    return subjectInfo().scoreUtil.setRightAnswer(reply);
}

inline QJsonObject parse(const QByteArray &json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace SubjectFixture
