/*
 * Wires the pop-up's buttons to its signals, hiding the menu before each emit, and forwards the
 * score spin box as a float; the delete button starts hidden and the menu opens on page 0.
 */
#include "EditMenu.h"
#include "ui_EditMenu.h"

EditMenu::EditMenu(QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::EditMenu)
{
    ui->setupUi(this);
    ui->btnDelete->hide();

    connect(ui->btnDelete, &QPushButton::clicked, this, [this] {
        hide();
        emit deleteItem();
    });
    connect(ui->btnEdit, &QPushButton::clicked, this, [this] {
        hide();
        emit editItem();
    });
    connect(ui->btnRight, &QPushButton::clicked, this, [this] {
        hide();
        emit judged(true);
    });
    connect(ui->btnWrong, &QPushButton::clicked, this, [this] {
        hide();
        emit judged(false);
    });
    connect(ui->spinBoxScore, qOverload<double>(&QDoubleSpinBox::valueChanged), this, &EditMenu::onScoreChanged);

    setPage(0);
}

EditMenu::~EditMenu()
{
    delete ui;
}

void EditMenu::setPage(int index)
{
    ui->pages->setCurrentIndex(index);
}

void EditMenu::setScore(float score)
{
    // setValue emits valueChanged when the value differs, so a score set here is also reported
    // through scoreChanged.
    ui->spinBoxScore->setValue(score);
}

void EditMenu::onScoreChanged(double score)
{
    emit scoreChanged(float(score));
}
