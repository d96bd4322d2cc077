#pragma once

#include "StudentItemInfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QPushButton;
class StudentListModel;

namespace Ui {
class RWStudentList;
}

// The searchable list of students of the hand-marking review, highest score
// first. It shows, searches, orders and reports records; it never touches
// stored data. A search hides the rows that do not match; typing shows them
// all again. Every record a signal carries is a copy that lives for the
// emission, so a receiver may remove rows or reload the list meanwhile.
// The rows live in a model; only the rows in view have widgets.
class RWStudentList : public QWidget
{
    Q_OBJECT
public:
    explicit RWStudentList(QWidget *parent = nullptr);
    ~RWStudentList() override;

    // Sorts students in place, highest score first, and shows them; returns
    // the number of rows.
    int setStudents(QList<StudentItemInfo> &students);
    void updateStudent(const StudentItemInfo &student);
    // Updates the student's row, or adds one where the score puts it.
    void putStudent(const StudentItemInfo &student);
    void removeStudent(const StudentItemInfo &student);
    // Makes row 0 current and returns its record; an empty record when the
    // list has no rows.
    StudentItemInfo selectFirstStudent();
    void clearSearch();
    // Rows, hidden ones included.
    int count() const;

signals:
    void itemClicked(StudentItemInfo &item);
    void itemDeleted(StudentItemInfo &item);

private slots:
    void onDeleteItem(StudentItemInfo &delStudent);
    void onSearchStudent();
    void onEditSearchChanged(QString serachTxt);

private:
    void showAllRows();

    Ui::RWStudentList *ui;
    QPushButton *m_pBtnSearch = nullptr;
    StudentListModel *m_model = nullptr;
    // Admission number to the serial of the last row added for it.
    QMap<QString, quint64> m_mapStuItems;
    // Some row is hidden by a search.
    bool m_bRowsHidden = false;
};
