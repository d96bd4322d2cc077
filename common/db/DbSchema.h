#pragma once

#include <QString>

// The seven tables of JVData.db. The console's full data clear drops ScanInfo
// and ScanInfoError and runs kCreateScanInfo and kCreateScanInfoError again.
namespace DbSchema {

inline constexpr char kCreateUser[] =
    "create table User(UserId varchar(100) primary key, UserName varchar(100), PhoneNum varchar(100), "
    "Password varchar(100), SavePassword boolean default 0, Used boolean default 0)";

inline constexpr char kCreateSchoolInfo[] =
    "create table SchoolInfo(SchoolId varchar(100) primary key, SchoolName varchar(100) default '')";

inline constexpr char kCreateStuInfo[] =
    "create table StuInfo(StuId varchar(100), StuName varchar(100), ClassId varchar(100), "
    "ClassName varchar(100), SchoolId varchar(100), StuSchoolId varchar(100),StuSchoolName varchar(100), "
    "PRIMARY KEY(StuId))";

inline constexpr char kCreateExamInfo[] =
    "create table ExamInfo(ExamId varchar(100), ExamName varchar(100), SubJectid varchar(100), "
    "SubjectName varchar(100), AnswerCardPath varchar(100), PRIMARY KEY(ExamId,SubJectid))";

// FirstCheck has no declared type on purpose: it keeps SQLite's untyped affinity.
inline constexpr char kCreateScanInfo[] =
    "create table ScanInfo(Stuid varchar(100), Stusysid varchar(100), Examid varchar(100), "
    "SubJectid varchar(100), Schoolid varchar(100), State integer default 0, Imagepath varchar(100), "
    "OcrImagepath varchar(100), UploadImagepath varchar(100), AnswerInfo text, errorCode integer default 0, "
    "Page integer default 0, tips text, FirstCheck default 0, isAbsent integer default 0, "
    "UpdataTime TIMESTAMP default (datetime('now','localtime')), "
    "CreateTime TIMESTAMP default (datetime('now','localtime')), "
    "PRIMARY KEY(Stusysid,Examid,SubJectid,Schoolid,Page))";

// No key: rows are told apart by guid.
inline constexpr char kCreateScanInfoError[] =
    "create table ScanInfoError(guid varchar(100), Stusysid varchar(100), Examid varchar(100), "
    "SubJectid varchar(100), Schoolid varchar(100), State integer default 0, Imagepath varchar(100), "
    "OcrImagepath varchar(100), UploadImagepath varchar(100), AnswerInfo text, errorCode integer default 0, "
    "Page integer default 0, ObjectExcept text, FirstCheck default 0, isAbsent integer default 0, "
    "ChooseTopicExcept text, ErrorData text, "
    "UpdataTime TIMESTAMP default (datetime('now','localtime')), "
    "CreateTime TIMESTAMP default (datetime('now','localtime')))";

inline constexpr char kCreateConfig[] = "create table Config(Version text,StorePath text )";

struct Table
{
    const char *name;
    const char *createStatement;
};

// In creation order; Config, created last, carries the version row.
inline constexpr Table kTables[] = {
    {"User", kCreateUser},
    {"SchoolInfo", kCreateSchoolInfo},
    {"StuInfo", kCreateStuInfo},
    {"ExamInfo", kCreateExamInfo},
    {"ScanInfo", kCreateScanInfo},
    {"ScanInfoError", kCreateScanInfoError},
    {"Config", kCreateConfig},
};

// The indexes of the review's and the counters' queries, which select by
// exam, subject and school and then by state and code, or look a student's or
// an exception's rows up. Created when missing at every open, so a database
// made before them gets them too.
inline constexpr char kIndexes[][200] = {
    "create index if not exists ScanInfoByState on ScanInfo(Examid, SubJectid, Schoolid, State, errorCode, isAbsent, "
    "Stusysid)",
    "create index if not exists ScanInfoErrorByState on ScanInfoError(Examid, SubJectid, Schoolid, State, errorCode, "
    "Stusysid)",
    "create index if not exists ScanInfoErrorByStudent on ScanInfoError(Stusysid, Examid, SubJectid, Schoolid, Page)",
    "create index if not exists ScanInfoErrorByGuid on ScanInfoError(guid)",
};

// The version stamped into a new file; nothing else writes Config.Version.
inline constexpr char kDbVersion[] = "2.2.7";
inline constexpr char kInsertConfig[] = "insert or replace into Config values(?,?)";
inline constexpr char kSelectConfig[] = "select * from Config";

// "select count(*) from sqlite_master where type='table' and name='<table>'";
// tableName is one of kTables' names, never outside input.
QString tableExistsStatement(const char *tableName);

} // namespace DbSchema
