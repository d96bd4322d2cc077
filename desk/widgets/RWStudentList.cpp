/*
 * Drives the searchable student list. The records sit in a StudentListModel shown by a
 * StudentRowsView, and m_mapStuItems maps each admission number to its row's serial, so a row can
 * be found again after it has moved. setStudents rebuilds the rows and the map, while put, update
 * and remove change single rows through the serial. A search hides rows and sets m_bRowsHidden,
 * which showAllRows clears on the next edit.
 */
#include "RWStudentList.h"
#include "ui_RWStudentList.h"

#include "StudentListModel.h"

#include <QPushButton>

#include <algorithm>

RWStudentList::RWStudentList(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RWStudentList)
    , m_model(new StudentListModel(this))
{
    // The names the signals' arguments go by, for spies and queued receivers.
    qRegisterMetaType<StudentItemInfo>("StudentItemInfo");
    // The reference form is registered too, because the signals carry StudentItemInfo&.
    qRegisterMetaType<StudentItemInfo>("StudentItemInfo&");

    ui->setupUi(this);
    ui->listWidget->setContentsMargins(0, 2, 0, 1);
    ui->listWidget->setModel(m_model);

    // Placed once from the search field's geometry before any layout pass,
    // so it sits at the field's right end.
    m_pBtnSearch = new QPushButton(this);
    m_pBtnSearch->setStyleSheet(QStringLiteral("border-image:url(:/Resources/img/search.png);"));
    const QRect field = ui->editSearch->geometry();
    // The x position is the field width plus 14 minus the button's 18. For example, a 300-wide
    // field puts the button at x 296, 12 pixels below the field's top.
    m_pBtnSearch->setGeometry(field.width() + 14 - 18, field.y() + 12, 18, 18);

    connect(m_pBtnSearch, &QPushButton::clicked, this, &RWStudentList::onSearchStudent);
    connect(ui->editSearch, &QLineEdit::returnPressed, this, &RWStudentList::onSearchStudent);
    connect(ui->editSearch, &QLineEdit::textChanged, this, &RWStudentList::onEditSearchChanged);
    connect(ui->listWidget, &StudentRowsView::deleteClicked, this, &RWStudentList::onDeleteItem);
    connect(ui->listWidget, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        StudentItemInfo clicked = m_model->student(index.row());
        emit itemClicked(clicked);
    });
}

RWStudentList::~RWStudentList()
{
    delete ui;
}

int RWStudentList::setStudents(QList<StudentItemInfo> &students)
{
    // stable_sort keeps the caller's order among equal scores. The sort is in place, so the
    // caller's list ends up in the shown order too.
    std::stable_sort(students.begin(), students.end(),
                     [](const StudentItemInfo &a, const StudentItemInfo &b) { return a.score > b.score; });
    const QVector<quint64> serials = m_model->setStudents(students);
    m_mapStuItems.clear();
    m_bRowsHidden = false;
    // The serials come back in the same order as students, so index i pairs them. When an
    // admission number appears twice, the later row's serial wins.
    for (int i = 0; i < students.size(); ++i)
        m_mapStuItems.insert(students.at(i).stuSysId, serials.at(i));
    return count();
}

void RWStudentList::updateStudent(const StudentItemInfo &student)
{
    const auto found = m_mapStuItems.constFind(student.stuSysId);
    if (found != m_mapStuItems.constEnd())
        m_model->update(m_model->rowOfSerial(found.value()), student);
}

void RWStudentList::putStudent(const StudentItemInfo &student)
{
    // A known admission number is updated and may move. A new one is inserted where its score puts
    // it and mapped to the new serial.
    if (m_mapStuItems.contains(student.stuSysId))
        updateStudent(student);
    else
        m_mapStuItems.insert(student.stuSysId, m_model->insert(student));
}

void RWStudentList::removeStudent(const StudentItemInfo &student)
{
    const auto found = m_mapStuItems.find(student.stuSysId);
    if (found == m_mapStuItems.end())
        return;
    // The serial is read before the map entry is erased. It is then turned into the row where the
    // model holds it now.
    const quint64 serial = found.value();
    m_mapStuItems.erase(found);
    m_model->remove(m_model->rowOfSerial(serial));
}

StudentItemInfo RWStudentList::selectFirstStudent()
{
    if (count() == 0)
        return StudentItemInfo();
    ui->listWidget->setCurrentIndex(m_model->index(0));
    window()->activateWindow();
    return m_model->student(0);
}

void RWStudentList::clearSearch()
{
    ui->editSearch->clear();
    if (count() > 0)
        ui->listWidget->setCurrentIndex(m_model->index(0));
}

int RWStudentList::count() const
{
    return m_model->rowCount();
}

void RWStudentList::onDeleteItem(StudentItemInfo &delStudent)
{
    emit itemDeleted(delStudent);
}

void RWStudentList::onSearchStudent()
{
    const QString text = ui->editSearch->text();
    if (text.isEmpty())
        return;
    // A leading digit selects search by admission number, and anything else selects search by
    // name. Both are substring matches, so "12" finds both "2012" and "120".
    const bool byNumber = text.at(0).isDigit();
    const QHash<quint64, int> rows = m_model->serialRows();
    StudentItemInfo found;
    bool matched = false;
    for (auto it = m_mapStuItems.cbegin(); it != m_mapStuItems.cend(); ++it) {
        // Rows are looked up once through serialRows instead of calling rowOfSerial for each
        // student. A serial with no row is skipped.
        const int row = rows.value(it.value(), -1);
        if (row < 0)
            continue;
        const StudentItemInfo &student = m_model->student(row);
        const bool match = byNumber ? it.key().contains(text) : student.stuName.contains(text);
        ui->listWidget->setRowHidden(row, !match);
        m_bRowsHidden = m_bRowsHidden || !match;
        if (match) {
            // With several matches, found ends as the last one in admission-number order, which is
            // the map's order. With none, an empty record is still emitted and page 1 of the stack
            // is shown.
            found = student;
            matched = true;
        }
    }
    ui->stackedWidget->setCurrentIndex(matched ? 0 : 1);
    emit itemClicked(found);
}

void RWStudentList::onEditSearchChanged(QString serachTxt)
{
    // Any edit shows every row again. Only an empty field goes back to page 0 and reselects and
    // reports row 0.
    showAllRows();
    if (!serachTxt.isEmpty())
        return;
    ui->stackedWidget->setCurrentIndex(0);
    if (count() > 0) {
        StudentItemInfo first = selectFirstStudent();
        emit itemClicked(first);
    }
}

void RWStudentList::showAllRows()
{
    // The flag spares a walk over every row when no search has hidden one.
    if (!m_bRowsHidden)
        return;
    for (int row = 0; row < count(); ++row)
        ui->listWidget->setRowHidden(row, false);
    m_bRowsHidden = false;
}
