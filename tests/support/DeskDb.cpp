/*
 * Sets up a throwaway JVData.db in its own temporary folder through DataFixture::open. It points
 * the program folder and the image store at that folder, then offers inserts for the main tables.
 * Every write goes through DataFixture::run, which warns and returns false when a statement fails.
 * The destructor closes the connection before the folder is deleted.
 */
#include "DeskDb.h"

#include "GlobalData.h"
#include "LocalDatabase.h"

DeskDb::DeskDb()
{
    // m_open stays false if the temporary folder could not be made or the database did not open.
    // The store path is written only afterwards, because it needs the open connection.
    m_open = m_dir.isValid() && DataFixture::open(m_dir);
    // The folder stands for the program folder: the default image store is
    // made in it, never in the build's folder that every test shares.
    if (m_open) {
        GlobalData::setAppDir(m_dir.path());
        GlobalData::g_strStorePath = m_dir.filePath(QStringLiteral("ScanImage"));
        // An update that matches no Config row still runs, so this checks only that the statement
        // ran.
        m_open = setStorePath(GlobalData::g_strStorePath);
    }
}

DeskDb::~DeskDb()
{
    // The destructor body runs before m_dir's own destructor, so the connection closes before the
    // folder and its database file are removed.
    LocalDatabase::close();
    GlobalData::setAppDir(QString());
}

QString DeskDb::path() const
{
    return m_dir.filePath(QStringLiteral("JVData.db"));
}

bool DeskDb::addStudent(const Student &s)
{
    return DataFixture::run(QStringLiteral("insert into StuInfo (StuId, StuName, ClassId, ClassName, SchoolId, "
                                           "StuSchoolId, StuSchoolName) values (?,?,?,?,?,?,?)"),
                            {s.stuId, s.stuName, s.classId, s.className, s.schoolId, s.stuSchoolId, s.stuSchoolName});
}

bool DeskDb::addExam(const Exam &e)
{
    return DataFixture::run(QStringLiteral("insert into ExamInfo (ExamId, ExamName, SubJectid, SubjectName, "
                                           "AnswerCardPath) values (?,?,?,?,?)"),
                            {e.examId, e.examName, e.subjectId, e.subjectName,
                             e.answerCardPath.isNull() ? QStringLiteral("") : e.answerCardPath});
}

bool DeskDb::addUser(const User &u)
{
    return DataFixture::run(QStringLiteral("insert into User (UserId, UserName, PhoneNum, Password, SavePassword, "
                                           "Used) values (?,?,?,?,?,?)"),
                            {u.userId, u.userName, u.phoneNum, u.password, int(u.savePassword), int(u.used)});
}

bool DeskDb::addSchool(const QString &schoolId, const QString &schoolName)
{
    return DataFixture::run(QStringLiteral("insert into SchoolInfo (SchoolId, SchoolName) values (?,?)"),
                            {schoolId, schoolName});
}

bool DeskDb::setStorePath(const QString &storePath)
{
    return DataFixture::run(QStringLiteral("update Config set StorePath = ?"), {storePath});
}

bool DeskDb::failOn(const QString &event)
{
    // The counter gives each trigger a distinct name, desk_fail_1, desk_fail_2 and so on, so
    // several failOn calls on one object do not clash.
    return DataFixture::refuse(QStringLiteral("desk_fail_%1").arg(++m_triggers), event);
}
