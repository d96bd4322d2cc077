/*
 * A QLabel that names itself "rwlabel" and takes the shared style sheet in both constructors.
 */
#include "RWLabel.h"

#include "SharedStyleSheet.h"

RWLabel::RWLabel(QWidget *parent)
    : QLabel(parent)
{
    initStyle();
}

RWLabel::RWLabel(const QString &text, QWidget *parent, Qt::WindowFlags f)
    : QLabel(text, parent, f)
{
    initStyle();
}

RWLabel::~RWLabel() = default;

void RWLabel::initStyle()
{
    setObjectName(QStringLiteral("rwlabel"));
    SharedStyleSheet::apply(this);
}
