#pragma once

#include "CardFixture.h"
#include "RWStudentInfo.h"
#include "RWSubjectInfo.h"
#include "TestFiles.h"

// The AnswerInfo fixtures and the program's subject context with the
// fixture card and a small score table installed.
namespace StudentFixture {

inline QByteArray fixture(const char *name)
{
    return TestFiles::fixture(QLatin1String(name));
}

inline QByteArray serverAnswerInfo()
{
    return fixture("answerinfo_server.json");
}

inline QByteArray scoreReply()
{
    return R"({"code":0,"data":[
        {"ix":1,"num":1,"score":2,"type":"SingleChoice","val":1},
        {"ix":6,"num":6,"score":4,"type":"MultiChoice","val":3,"missScore":2},
        {"ix":11,"num":11,"score":2,"type":"FillBlank"},
        {"ix":13,"num":13,"score":10,"type":"AnswerQuestion"},
        {"ix":17,"num":17,"blockIndex":1,"score":5,"type":"AnswerQuestion"},
        {"ix":17,"num":17,"blockIndex":2,"score":10,"type":"Composition"}]})";
}

inline RWSubjectInfo &subject()
{
    return GlobalData::g_subjectInfo;
}

// Installs `card` (the fixture when empty) and the score table.
inline bool install(const QByteArray &card = QByteArray())
{
    RWSubjectInfo &context = subject();
    context.clear();
    if (!context.setAnswerCard(card.isEmpty() ? CardFixture::bytes() : card))
        return false;
    return context.scoreUtil.setRightAnswer(scoreReply());
}

// The template student, reset against the installed card.
inline RWStudentInfo &freshStudent()
{
    RWStudentInfo &student = *currentStudentInfo();
    student.reset();
    return student;
}

} // namespace StudentFixture
