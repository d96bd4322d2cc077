#pragma once

#include "DataFixture.h"

#include <QString>
#include <QTemporaryDir>

// A console test's database: a fresh JVData.db in a temporary folder, opened
// on the default connection the way the programs open it, the folder taken
// as the program folder (its "ScanImage" the default store), with the exam
// context of DataFixture (exam E1, subject S1, school SC1; one sheet per
// student, normal mode) and a builder for the rows of every table.
//
//   DeskDb db;
//   QVERIFY(db.isOpen());
//   DeskDb::Student student;
//   student.stuId = QStringLiteral("stu-1");
//   QVERIFY(db.addStudent(student));
//   QVERIFY(db.failOn(QStringLiteral("update on ScanInfoError"))); // every such update fails from now on
class DeskDb
{
public:
    DeskDb();
    // Closes the default connection; the folder goes with the object.
    ~DeskDb();
    DeskDb(const DeskDb &) = delete;
    DeskDb &operator=(const DeskDb &) = delete;

    bool isOpen() const { return m_open; }
    QString path() const;

    struct Student
    {
        QString stuId;
        QString stuName;
        QString className = QStringLiteral("一班");
        QString classId = QStringLiteral("C1");
        QString stuSchoolName = QStringLiteral("第一中学");
        QString schoolId = DataFixture::kSchool;
        QString stuSchoolId = DataFixture::kSchool;
    };
    struct Exam
    {
        QString examId = DataFixture::kExam;
        QString examName = QStringLiteral("期中考试");
        QString subjectId = DataFixture::kSubject;
        QString subjectName = QStringLiteral("数学");
        QString answerCardPath;
    };
    struct User
    {
        QString userId;
        QString password;
        bool savePassword = false;
        QString userName;
        QString phoneNum;
        bool used = false;
    };

    // Each false, with a warning naming the statement, when the row is refused.
    bool addStudent(const Student &student);
    bool addExam(const Exam &exam);
    bool addUser(const User &user);
    bool addSchool(const QString &schoolId, const QString &schoolName);
    bool setStorePath(const QString &storePath); // the one Config row
    bool addScanInfo(const DataFixture::Page &page) { return DataFixture::addPage(page); }
    bool addScanInfoError(const DataFixture::ErrorRow &row) { return DataFixture::addErrorRow(row); }

    // From now on every statement of `event` ("insert on StuInfo", "update
    // on ScanInfo", "delete on ScanInfoError", ...) fails with RAISE(ABORT).
    bool failOn(const QString &event);

private:
    QTemporaryDir m_dir;
    bool m_open = false;
    int m_triggers = 0;
};
