#pragma once

#include <QThread>

// Writes the scan records shown to a spreadsheet off the GUI thread.
class ExportThread : public QThread
{
    Q_OBJECT
public:
    explicit ExportThread(QObject *parent = nullptr);

protected:
    void run() override;
};
