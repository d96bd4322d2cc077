#pragma once

#include <QDialog>

namespace Ui {
class PopUpScanDriver;
}

// Chooses whether the scanner driver's own settings dialog is shown when a
// scan starts. OK stores the choice in the program-wide setting; writing it
// to the configuration file is the caller's.
class JVPopUpScanDriver : public QDialog
{
    Q_OBJECT
public:
    explicit JVPopUpScanDriver(QWidget *parent = nullptr);
    ~JVPopUpScanDriver() override;

private slots:
    void OnOK();
    void OnCancel();

private:
    Ui::PopUpScanDriver *ui;
};
