/*
 * Shows one student record in a row form and reports its delete button. The widget draws only from
 * its own copy of the record, which setStudent replaces before showStudent redraws every label
 * from it.
 */
#include "RWStudentItem.h"
#include "ui_RWStudentItem.h"

namespace {
const QString kScoreUnit =
    QStringLiteral("<font style='font-size:10px;font-family:Microsoft YaHei;'>&nbsp;分&nbsp;</font>");
}

RWStudentItem::RWStudentItem(const StudentItemInfo &info, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RWStudentItem)
    , m_student(info)
{
    ui->setupUi(this);
    showStudent();
    connect(ui->btnDelete, &QPushButton::clicked, this, [this] {
        StudentItemInfo delStudent = m_student;
        emit delele(delStudent);
    });
}

RWStudentItem::~RWStudentItem()
{
    delete ui;
}

void RWStudentItem::setStudent(const StudentItemInfo &info)
{
    m_student = info;
    showStudent();
}

StudentItemInfo &RWStudentItem::student()
{
    return m_student;
}

void RWStudentItem::showStudent()
{
    ui->labelName->setText(m_student.stuName);
    // With format 'g' and precision 6, a score of 87.5 prints as "87.5" and 90.0 as "90", followed
    // by the small unit text.
    ui->labelScore->setText(QString::number(m_student.score, 'g', 6) + kScoreUnit);
    ui->labelStuNo->setText(m_student.stuSysId);
}
