#include "JVFirstCheck.h"

JVFirstCheck::JVFirstCheck(QWidget *parent)
    : QDialog(parent)
{
}
