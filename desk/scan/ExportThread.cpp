/*
 * Runs the main window's export on this thread, to the path set before start.
 */
#include "ExportThread.h"

#include "JVMainWindows.h"

ExportThread::ExportThread(JVMainWindows *parent)
    : QThread(parent)
    , m_pMainWindow(parent)
{
}

void ExportThread::run()
{
    const QString path = m_zsFilePath;
    m_pMainWindow->exportData(path);
}
