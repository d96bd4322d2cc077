#include "ExportThread.h"

ExportThread::ExportThread(QObject *parent)
    : QThread(parent)
{
}

void ExportThread::run()
{
}
