#pragma once

#include <QWidget>

// The viewer's tool strip: a widget of its own class, so the style sheet
// "BtnWidge{border-image:…}" paints its dark background behind the white
// zoom and rotate pictures.
class BtnWidge : public QWidget
{
    Q_OBJECT
public:
    explicit BtnWidge(QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_StyledBackground, true);
    }
};
