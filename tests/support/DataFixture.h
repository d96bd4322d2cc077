#pragma once

#include "CardFixture.h"
#include "DbConnection.h"
#include "DbTransaction.h"
#include "GlobalData.h"
#include "LocalDatabase.h"
#include "RWSubjectInfo.h"
#include "RWZadeVudiConf.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QVariantList>
#include <QtTest>

// A fresh JVData.db made by the opening function, the fixture answer card and
// a score table installed, and small helpers to write and read rows.
namespace DataFixture {

inline const QString kExam = QStringLiteral("E1");
inline const QString kSubject = QStringLiteral("S1");
inline const QString kSchool = QStringLiteral("SC1");

// Full scores: 13 and 14 out of 10, the optional questions 15 and 16 out of
// 8, question 17 in two blocks; question 12 has no standard score.
inline QByteArray scoreReply()
{
    return R"({"code":0,"data":[
        {"ix":13,"num":13,"score":10,"type":"AnswerQuestion"},
        {"ix":14,"num":14,"score":10,"type":"AnswerQuestion"},
        {"ix":15,"num":15,"score":8,"type":"AnswerQuestion"},
        {"ix":16,"num":16,"score":8,"type":"AnswerQuestion"},
        {"ix":17,"num":17,"blockIndex":1,"score":5,"type":"AnswerQuestion"},
        {"ix":17,"num":17,"blockIndex":2,"score":10,"type":"AnswerQuestion"}]})";
}

inline void setContext(const QString &subject = kSubject)
{
    GlobalData::setExamContext({kExam, subject, kSchool, QStringLiteral("SH1")});
}

// Opens <dir>/JVData.db as the program would, the current exam context set,
// one sheet per student, normal mode.
inline bool open(const QTemporaryDir &dir)
{
    LocalDatabase::close();
    setContext();
    GlobalData::g_iSheetCount = 1;
    GlobalData::g_iAnswerSheetType = 1;
    GlobalData::g_iFirstCheck = -1;
    return LocalDatabase::initDataBase(dir.filePath(QStringLiteral("JVData.db")), nullptr);
}

// The fixture card, or `card` when given.
inline bool installCard(const QByteArray &card = QByteArray())
{
    RWSubjectInfo &subject = GlobalData::g_subjectInfo;
    subject.clear();
    return subject.setAnswerCard(card.isEmpty() ? CardFixture::bytes() : card)
        && subject.scoreUtil.setRightAnswer(scoreReply());
}

inline bool run(const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query(GlobalData::g_db());
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    qWarning() << statement << query.lastError().text();
    return false;
}

inline QVariant scalar(const QString &statement, const QVariantList &values = {})
{
    QSqlQuery query(GlobalData::g_db());
    query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return QVariant();
    return query.value(0);
}

inline int count(const QString &statement, const QVariantList &values = {})
{
    return scalar(statement, values).toInt();
}

// Every row of a table (those `where` selects), every column, in the order
// written: a snapshot to compare.
inline QStringList tableRows(const QString &table, const QString &where = QString())
{
    QSqlQuery query(GlobalData::g_db());
    if (!query.exec(QStringLiteral("select * from %1 %2 order by rowid").arg(table, where)))
        return {QStringLiteral("unreadable")};
    QStringList rows;
    while (query.next()) {
        QStringList values;
        for (int i = 0; i < query.record().count(); ++i)
            values << query.value(i).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// The student's ScanInfo rows in page order, each as `expression` (over the
// row's columns) gives it.
inline QStringList pageRows(const QString &stusysid, const QString &expression)
{
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral("select %1 from ScanInfo where Stusysid = ? order by Page").arg(expression));
    query.addBindValue(stusysid);
    QStringList rows;
    if (!query.exec())
        return {QStringLiteral("unreadable")};
    while (query.next())
        rows << query.value(0).toString();
    return rows;
}

// Makes the commit of the next transaction on this connection fail once a
// row changes on `event` (such as "update on ScanInfo"): the change breaks a
// deferred foreign key, which only the commit checks.
inline bool failCommitAfter(const QString &event)
{
    return run(QStringLiteral("pragma foreign_keys = on"))
        && run(QStringLiteral("create table Parent(id text primary key)"))
        && run(QStringLiteral("create table Child(id text references Parent(id) deferrable initially deferred)"))
        && run(QStringLiteral("create trigger orphan after %1 begin insert into Child values ('none'); end")
                   .arg(event));
}

struct Page
{
    QString stusysid;
    int page = 0;
    int state = 1;
    int errorCode = 0;
    int isAbsent = 0;
    QByteArray answerInfo;
    QString subject = kSubject;
    QString uploadImagepath;
    // Empty: "stu-" followed by the admission number.
    QString stuId;
    // Null: "img<page>.png" and "ocr<page>.png".
    QString imagepath;
    QString ocrImagepath;
    // 0 for a row of a first-check scan.
    int firstCheck = 1;
};

// Image paths follow the page unless the page names its own.
inline bool addPage(const Page &p)
{
    return run(QStringLiteral("insert into ScanInfo (Stuid, Stusysid, Examid, SubJectid, Schoolid, State, Imagepath, "
                              "OcrImagepath, UploadImagepath, AnswerInfo, errorCode, Page, tips, FirstCheck, isAbsent) "
                              "values (?,?,?,?,?,?,?,?,?,?,?,?,'',?,?)"),
               {p.stuId.isEmpty() ? QStringLiteral("stu-") + p.stusysid : p.stuId, p.stusysid, kExam, p.subject, kSchool, p.state,
                p.imagepath.isNull() ? QStringLiteral("img%1.png").arg(p.page) : p.imagepath,
                p.ocrImagepath.isNull() ? QStringLiteral("ocr%1.png").arg(p.page) : p.ocrImagepath,
                p.uploadImagepath.isNull() ? QStringLiteral("") : p.uploadImagepath, p.answerInfo, p.errorCode,
                p.page, p.firstCheck, p.isAbsent});
}

struct ErrorRow
{
    QString stusysid;
    int errorCode = 0;
    int state = 1;
    QByteArray answerInfo = "old";
    QString objectExcept;
    QString chooseTopicExcept;
    QString subject = kSubject;
    // Null guid: subject, admission number and errorCode joined by "-".
    QString guid;
    int page = 0;
    QString imagepath;
    QString ocrImagepath;
    QString uploadImagepath;
    QString errorData;
    int isAbsent = 0;
    // 0 for a row of a first-check scan.
    int firstCheck = 1;
};

inline bool addErrorRow(const ErrorRow &r)
{
    const auto text = [](const QString &value) { return value.isNull() ? QStringLiteral("") : value; };
    return run(QStringLiteral("insert into ScanInfoError (guid, Stusysid, Examid, SubJectid, Schoolid, State, "
                              "Imagepath, OcrImagepath, UploadImagepath, AnswerInfo, errorCode, Page, ObjectExcept, "
                              "FirstCheck, isAbsent, ChooseTopicExcept, ErrorData) "
                              "values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {r.guid.isNull() ? QStringLiteral("%1-%2-%3").arg(r.subject, r.stusysid).arg(r.errorCode) : r.guid,
                r.stusysid, kExam, r.subject, kSchool, r.state, text(r.imagepath), text(r.ocrImagepath),
                text(r.uploadImagepath), r.answerInfo, r.errorCode, r.page, text(r.objectExcept), r.firstCheck,
                r.isAbsent,
                text(r.chooseTopicExcept), text(r.errorData)});
}

struct Student
{
    QString stuId;
    QString stuName;
    QString classId = QStringLiteral("C1");
    QString className = QStringLiteral("1班");
    QString schoolId = kSchool;
};

inline bool addStudent(const Student &s)
{
    return run(QStringLiteral("insert into StuInfo (StuId, StuName, ClassId, ClassName, SchoolId, StuSchoolId, "
                              "StuSchoolName) values (?,?,?,?,?,?,?)"),
               {s.stuId, s.stuName.isNull() ? QStringLiteral("") : s.stuName, s.classId, s.className, s.schoolId,
                s.schoolId, QStringLiteral("")});
}

// A trigger that refuses one kind of change, to make one step fail.
inline bool refuse(const QString &name, const QString &event)
{
    return run(QStringLiteral("create trigger %1 before %2 begin select raise(abort, 'refused by test'); end")
                   .arg(name, event));
}

// One optional-question answer (group 1: answer 1 of questions 15 and 16)
// and written-answer scores {ix, score} or {ix, score, blockIndex}.
struct Score
{
    int ix;
    double score;
    int blockIndex = 0;
};

inline QByteArray answerInfo(int chooseVal, const QVector<Score> &scores = {})
{
    QJsonArray subjectData;
    for (const Score &s : scores) {
        subjectData.append(QJsonObject{{QStringLiteral("ix"), s.ix},
                                       {QStringLiteral("num"), s.ix},
                                       {QStringLiteral("score"), s.score},
                                       {QStringLiteral("blockIndex"), s.blockIndex},
                                       {QStringLiteral("type"), QStringLiteral("AnswerQuestion")}});
    }
    const QJsonObject group{{QStringLiteral("chooseTopicGroup"), 1},
                            {QStringLiteral("chooseTopicMode"), 1},
                            {QStringLiteral("val"), chooseVal},
                            {QStringLiteral("topicType"), QStringLiteral("AnswerQuestion")},
                            {QStringLiteral("numList"), QJsonArray{15, 16}},
                            {QStringLiteral("ixList"), QJsonArray{15, 16}},
                            {QStringLiteral("omrScoreList"), QJsonArray{}}};
    const QJsonObject root{{QStringLiteral("zoomparam"), 1},
                           {QStringLiteral("data"), QJsonArray{}},
                           {QStringLiteral("subjectData"), subjectData},
                           {QStringLiteral("chooseTopicRet"), QJsonArray{group}}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Answer upload: the batch size of the client configuration, and students
// ready to be batched.
inline void setUploadDataCount(const QString &text)
{
    const QJsonObject data{{QStringLiteral("UploadDataCount"), text}};
    RWZadeVudiConf::instance()->parseScanConfig(
        QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson());
}

// A page whose images are in the store, answers ready, student listed.
inline Page readyPage(const QString &sysId, int page = 0)
{
    Page p;
    p.stusysid = sysId;
    p.page = page;
    p.state = 3;
    p.uploadImagepath = QStringLiteral("http://store/%1-%2a.png,http://store/%1-%2b.png,").arg(sysId).arg(page);
    p.answerInfo = answerInfo(1, {{13, 7}});
    return p;
}

inline bool addListed(const QString &sysId)
{
    Student s;
    s.stuId = QStringLiteral("stu-") + sysId;
    return addStudent(s);
}

inline bool addReady(const QString &sysId)
{
    return addPage(readyPage(sysId)) && addListed(sysId);
}

// `count` ready one-sheet students "s0001", "s0002", ...
inline bool addReadyStudents(int count)
{
    DbTransaction transaction;
    for (int i = 1; i <= count; ++i) {
        if (!addReady(QStringLiteral("s%1").arg(i, 4, 10, QLatin1Char('0'))))
            return false;
    }
    return transaction.commit();
}

inline int stateOf(const QString &sysId, int page = 0, const QString &subject = kSubject)
{
    return scalar(QStringLiteral("select State from ScanInfo where Stusysid = ? and Page = ? and SubJectid = ?"),
                  {sysId, page, subject})
        .toInt();
}

inline int rowsAt(int state)
{
    return count(QStringLiteral("select count(*) from ScanInfo where State = ?"), {state});
}

// Everything written to the program's "Zaror_" log files so far.
inline QByteArray zarorLog()
{
    QByteArray text;
    QDirIterator it(QStringLiteral("log"), {QStringLiteral("*Zaror_*")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += file.readAll();
    }
    return text;
}

} // namespace DataFixture
