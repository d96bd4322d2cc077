#pragma once

#include <QWidget>

namespace Ui {
class EditMenu;
}

// A small pop-up for one scored item: delete or edit (page 0), right or
// wrong (page 1), a score spin box (page 2). Every button hides the menu and
// reports the choice; showing it again on a page is the owner's business.
class EditMenu : public QWidget
{
    Q_OBJECT
public:
    explicit EditMenu(QWidget *parent = nullptr);
    ~EditMenu() override;

    void setPage(int index);
    void setScore(float score);

signals:
    void deleteItem();
    void editItem();
    void judged(bool isRight);
    void scoreChanged(float val);

private slots:
    void onScoreChanged(double score);

private:
    Ui::EditMenu *ui;
};
