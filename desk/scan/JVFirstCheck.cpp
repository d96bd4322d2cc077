#include "JVFirstCheck.h"

JVFirstCheck::JVFirstCheck(QWidget *parent)
    : QDialog(parent)
{
}

void JVFirstCheck::ReadTemplate(QString)
{
}

void JVFirstCheck::setScanItem(ScanItemInfo)
{
}

void JVFirstCheck::setScanItemList(QList<ScanItemInfo>)
{
}

void JVFirstCheck::ShowImage()
{
}
