#pragma once

#include <QString>
#include <QThread>

class JVMainWindows;

// Writes the scan records shown to a spreadsheet off the GUI thread: one
// run is one export of the window to the path set before the start.
class ExportThread : public QThread
{
    Q_OBJECT
public:
    explicit ExportThread(JVMainWindows *parent);

    void setFilePath(const QString &path) { m_zsFilePath = path; }

signals:
    void showWaitForm(QString zsTitle, bool sShowPrss, int val);

protected:
    void run() override;

private:
    JVMainWindows *m_pMainWindow = nullptr;
    QString m_zsFilePath;
};
