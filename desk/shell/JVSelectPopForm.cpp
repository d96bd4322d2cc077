/*
 * A frameless, always-on-top picker for students found by a search. ShowStuList fills a
 * five-column read-only table from the list and shows it without modality. OK stores the current
 * row in m_iSelectRow before it emits sing_OK, so receivers can read it in their slot and index
 * the same list with it. Presses on the dialog's own background let it be dragged.
 */
#include "JVSelectPopForm.h"
#include "ui_JVSelectPopForm.h"

#include "DialogStyles.h"

#include <QMouseEvent>
#include <QScrollBar>

JVSelectPopForm::JVSelectPopForm(QWidget *parent)
    : QDialog(nullptr)
    , ui(new Ui::SelectPopForm)
{
    // No parent: the picker is a top-level window of its own.
    Q_UNUSED(parent)
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    setAutoFillBackground(false);

    connect(ui->Btn_Close, &QPushButton::clicked, this, &JVSelectPopForm::OnClose);
    connect(ui->Btn_OK, &QPushButton::clicked, this, &JVSelectPopForm::OnOk);

    ui->Btn_OK->setStyleSheet(DialogStyles::outlinedButton());
    ui->lable_top->setStyleSheet(DialogStyles::titleLabel());
    ui->Btn_Close->setStyleSheet(DialogStyles::closeButton());
    ui->widget_2->setStyleSheet(
        QStringLiteral("#widget_2{border:1px solid;border-color:rgb(216,216,216);background:rgb(254,254,254);}"));
    initTable();
}

JVSelectPopForm::~JVSelectPopForm()
{
    delete ui;
}

void JVSelectPopForm::initTable()
{
    QTableWidget *table = ui->tableWidget;
    table->setStyleSheet(QStringLiteral("QTableWidget::item:selected{background-color: #68baf5};"
                                        "background:rgb(248,248,248); border:1px  solid; "
                                        "border-color:rgb(248,248,248);"));
    table->verticalScrollBar()->setStyleSheet(QStringLiteral("background:rgb(238,238,238);"));
    QHeaderView *header = table->horizontalHeader();
    header->setStyleSheet(QStringLiteral("QHeaderView::section{background:rgb(219,240,255);"
                                         "border: 1px solid rgb(210,210,210);border-left:none;} "
                                         "QHeaderView::section:first{ border-left:1px solid rgb(210,210,210); }"));
    // Columns share the width equally, and headers neither sort nor highlight.
    header->setSectionResizeMode(QHeaderView::Stretch);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setFixedHeight(30);
    table->verticalHeader()->setVisible(false);
    table->setFrameShape(QFrame::NoFrame);
    // Read-only, one whole row at a time, so the current item always stands for one student.
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
}

// Contents are cleared but the headers stay. The row count follows the list, and column 0 shows a
// 1-based ordinal, e.g. the third student shows "3".
void JVSelectPopForm::ShowStuList(QList<StuScanInfo> stuList)
{
    QTableWidget *table = ui->tableWidget;
    table->clearContents();
    table->setRowCount(stuList.size());
    for (int row = 0; row < stuList.size(); ++row) {
        const StuScanInfo &stu = stuList.at(row);
        const QString cells[] = {QString::number(row + 1), stu.m_sysid, stu.m_schoolName, stu.m_stuName,
                                 stu.m_className};
        // Five matches the cells array and the form's column count.
        for (int column = 0; column < 5; ++column) {
            auto *item = new QTableWidgetItem(cells[column]);
            item->setTextAlignment(Qt::AlignCenter);
            table->setItem(row, column, item);
        }
    }
    // Preselects the first student; on an empty list there is no row to select.
    table->selectRow(0);
    show();
}

// An empty table has no current row: nothing is picked, so no receiver
// indexes its list with a row that does not exist.
void JVSelectPopForm::OnOk()
{
    const QTableWidgetItem *current = ui->tableWidget->currentItem();
    if (current) {
        // Set before the signal, so a receiver's slot already sees the new row.
        m_iSelectRow = current->row();
        emit sing_OK();
    }
    // Closes whether or not a row was picked.
    close();
}

void JVSelectPopForm::OnClose()
{
    close();
}

void JVSelectPopForm::mousePressEvent(QMouseEvent *event)
{
    m_bDragging = true;
    // Offset inside the dialog, kept for the whole drag.
    m_ptPress = event->pos();
    QDialog::mousePressEvent(event);
}

void JVSelectPopForm::mouseReleaseEvent(QMouseEvent *event)
{
    m_bDragging = false;
    QDialog::mouseReleaseEvent(event);
}

void JVSelectPopForm::mouseMoveEvent(QMouseEvent *event)
{
    if (m_bDragging)
        move(event->globalPos() - m_ptPress);
}
