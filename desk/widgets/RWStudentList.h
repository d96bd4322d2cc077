#pragma once

#include "StudentItemInfo.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QListWidgetItem;
class QPushButton;
class RWStudentItem;

namespace Ui {
class RWStudentList;
}

// The searchable list of students of the hand-marking review, highest score
// first. It shows, searches, orders and reports records; it never touches
// stored data. A search hides the rows that do not match; typing shows them
// all again. Every record a signal carries is a copy that lives for the
// emission, so a receiver may remove rows or reload the list meanwhile.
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
    void addStudentItem(const StudentItemInfo &student);
    void clearRows();
    void sortByScore();
    void takeRow(QListWidgetItem *item);
    RWStudentItem *rowOf(QListWidgetItem *item) const;

    Ui::RWStudentList *ui;
    QPushButton *m_pBtnSearch = nullptr;
    // Admission number to the last row added for it; owns nothing.
    QMap<QString, QListWidgetItem *> m_mapStuItems;
};
