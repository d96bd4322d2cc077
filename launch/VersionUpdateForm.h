#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class VersionUpdateForm;
}

// The launcher's version dialog. Each mode lays the dialog out, runs it
// modally and returns exec(): 1 when the panel's button was pressed, 0 when
// the dialog was closed otherwise (Escape). A panel hidden by one mode stays
// hidden, so a run uses one mode, or showError again and again.
class VersionUpdateForm : public QDialog
{
    Q_OBJECT
public:
    explicit VersionUpdateForm(QWidget *parent = nullptr);
    ~VersionUpdateForm() override;

    // The new-version notice: the version line and the description.
    int showNewVersion(const QString &description, const QString &version);
    // The information box with `message`.
    int showInfo(const QString &message);
    // The warning box: `richText` in the text area, `buttonText` on the button.
    int showError(const QString &richText, const QString &buttonText);

private slots:
    void OnOK();

private:
    Ui::VersionUpdateForm *ui;
    QString m_strDescription;
};
