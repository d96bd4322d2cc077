#include "JVLable.h"

JVLable::JVLable(QWidget *parent)
    : QLabel(parent)
{
}
