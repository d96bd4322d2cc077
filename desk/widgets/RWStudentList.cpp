#include "RWStudentList.h"
#include "ui_RWStudentList.h"

#include "RWStudentItem.h"

#include <QListWidgetItem>
#include <QPushButton>

#include <algorithm>

RWStudentList::RWStudentList(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::RWStudentList)
{
    // The names the signals' arguments go by, for spies and queued receivers.
    qRegisterMetaType<StudentItemInfo>("StudentItemInfo");
    qRegisterMetaType<StudentItemInfo>("StudentItemInfo&");

    ui->setupUi(this);
    ui->listWidget->setContentsMargins(0, 2, 0, 1);

    // Placed once from the search field's geometry before any layout pass,
    // so it sits at the field's right end.
    m_pBtnSearch = new QPushButton(this);
    m_pBtnSearch->setStyleSheet(QStringLiteral("border-image:url(:/Resources/img/search.png);"));
    const QRect field = ui->editSearch->geometry();
    m_pBtnSearch->setGeometry(field.width() + 14 - 18, field.y() + 12, 18, 18);

    connect(m_pBtnSearch, &QPushButton::clicked, this, &RWStudentList::onSearchStudent);
    connect(ui->editSearch, &QLineEdit::returnPressed, this, &RWStudentList::onSearchStudent);
    connect(ui->editSearch, &QLineEdit::textChanged, this, &RWStudentList::onEditSearchChanged);
    connect(ui->listWidget, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (RWStudentItem *row = rowOf(item)) {
            StudentItemInfo clicked = row->student();
            emit itemClicked(clicked);
        }
    });
}

RWStudentList::~RWStudentList()
{
    delete ui;
}

int RWStudentList::setStudents(QList<StudentItemInfo> &students)
{
    clearRows();
    std::sort(students.begin(), students.end(),
              [](const StudentItemInfo &a, const StudentItemInfo &b) { return a.score > b.score; });
    for (const StudentItemInfo &student : qAsConst(students))
        addStudentItem(student);
    return ui->listWidget->count();
}

void RWStudentList::updateStudent(const StudentItemInfo &student)
{
    QListWidgetItem *item = m_mapStuItems.value(student.stuSysId);
    if (!item)
        return;
    rowOf(item)->setStudent(student);
    sortByScore();
}

void RWStudentList::removeStudent(const StudentItemInfo &student)
{
    QListWidgetItem *item = m_mapStuItems.take(student.stuSysId);
    if (!item)
        return;
    takeRow(item);
    ui->listWidget->update();
}

StudentItemInfo RWStudentList::selectFirstStudent()
{
    if (count() == 0)
        return StudentItemInfo();
    ui->listWidget->setCurrentRow(0);
    window()->activateWindow();
    return rowOf(ui->listWidget->item(0))->student();
}

void RWStudentList::clearSearch()
{
    ui->editSearch->clear();
    if (count() > 0)
        ui->listWidget->setCurrentRow(0);
}

int RWStudentList::count() const
{
    return ui->listWidget->count();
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
    const bool byNumber = text.at(0).isDigit();
    StudentItemInfo found;
    bool matched = false;
    for (auto it = m_mapStuItems.cbegin(); it != m_mapStuItems.cend(); ++it) {
        const StudentItemInfo &student = rowOf(it.value())->student();
        const bool match = byNumber ? it.key().contains(text) : student.stuName.contains(text);
        it.value()->setHidden(!match);
        if (match) {
            found = student;
            matched = true;
        }
    }
    ui->stackedWidget->setCurrentIndex(matched ? 0 : 1);
    emit itemClicked(found);
}

void RWStudentList::onEditSearchChanged(QString serachTxt)
{
    for (QListWidgetItem *item : qAsConst(m_mapStuItems))
        item->setHidden(false);
    if (!serachTxt.isEmpty())
        return;
    ui->stackedWidget->setCurrentIndex(0);
    if (count() > 0) {
        StudentItemInfo first = selectFirstStudent();
        emit itemClicked(first);
    }
}

void RWStudentList::addStudentItem(const StudentItemInfo &student)
{
    auto *row = new RWStudentItem(student);
    auto *item = new QListWidgetItem;
    item->setBackground(QColor(242, 242, 242));
    item->setSizeHint(row->size());
    ui->listWidget->addItem(item);
    ui->listWidget->setItemWidget(item, row);
    connect(row, &RWStudentItem::delele, this, &RWStudentList::onDeleteItem);
    m_mapStuItems.insert(student.stuSysId, item);
}

void RWStudentList::clearRows()
{
    m_mapStuItems.clear();
    while (count() > 0)
        takeRow(ui->listWidget->item(count() - 1));
}

// The display data holds the score only while the list sorts itself.
void RWStudentList::sortByScore()
{
    QListWidget *list = ui->listWidget;
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setData(Qt::DisplayRole, rowOf(list->item(i))->student().score);
    list->sortItems(Qt::DescendingOrder);
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setData(Qt::DisplayRole, QString());
}

// Takes the row out of the list at once. The row widget may be running the
// click that asked for this, so it goes with deleteLater; removeItemWidget
// would delete it under that click.
void RWStudentList::takeRow(QListWidgetItem *item)
{
    QWidget *row = ui->listWidget->itemWidget(item);
    delete ui->listWidget->takeItem(ui->listWidget->row(item));
    if (row)
        row->deleteLater();
}

RWStudentItem *RWStudentList::rowOf(QListWidgetItem *item) const
{
    return qobject_cast<RWStudentItem *>(ui->listWidget->itemWidget(item));
}
