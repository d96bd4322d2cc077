#pragma once

#include "StudentItemInfo.h"

#include <QWidget>

namespace Ui {
class RWStudentItem;
}

// One row of the student list: admission number, name, total score and a
// delete button. The row keeps its own copy of the record it shows.
class RWStudentItem : public QWidget
{
    Q_OBJECT
public:
    explicit RWStudentItem(const StudentItemInfo &info, QWidget *parent = nullptr);
    ~RWStudentItem() override;

    void setStudent(const StudentItemInfo &info);
    StudentItemInfo &student();

signals:
    // The delete button was clicked; the record is a copy that lives for the
    // emission, so the receiver may remove this very row.
    void delele(StudentItemInfo &delStudent);

private:
    void showStudent();

    Ui::RWStudentItem *ui;
    StudentItemInfo m_student;
};
