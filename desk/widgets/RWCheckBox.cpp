/*
 * Gives RWCheckBox its two constructors, of which only the text one adds behaviour.
 */
#include "RWCheckBox.h"

#include "SharedStyleSheet.h"

RWCheckBox::RWCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
}

RWCheckBox::RWCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    // clicked comes after the toggle, so isChecked is already the new state.
    connect(this, &QCheckBox::clicked, this, [this] { emit stateChanged(this->text(), isChecked()); });
    SharedStyleSheet::apply(this);
}

RWCheckBox::~RWCheckBox() = default;
