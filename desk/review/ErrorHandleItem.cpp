/*
 * Constructs and destroys the exception row widget, adding nothing to QWidget's own behaviour.
 */
#include "ErrorHandleItem.h"

ErrorHandleItem::ErrorHandleItem(QWidget *parent)
    : QWidget(parent)
{
}

ErrorHandleItem::~ErrorHandleItem() = default;
