#pragma once

#include <QString>

#include <functional>

class QDialog;
class QWidget;

// The one way the console runs a modal dialog or a file chooser. Programs
// get QDialog::exec() and QFileDialog; a test installs a handler that meets
// each dialog once it is shown, may work while it is open, and ends it
// through the dialog's own buttons.
class DeskModal
{
public:
    struct Request
    {
        enum Kind { Dialog, Directory, SaveFile };
        Kind kind = Dialog;
        QDialog *dialog = nullptr; // Dialog: shown and modal
        QWidget *parent = nullptr; // choosers
        QString caption;
        QString dir;
        QString filter; // SaveFile
    };
    // For a dialog the answer is ignored; for a chooser it is the chosen
    // path (empty: cancelled).
    using Handler = std::function<QString(const Request &)>;

    // An empty handler restores the real dialogs.
    static void setHandler(Handler handler);

    // The dialog's result, as QDialog::exec() gives it. A handler that
    // returns with the dialog still open is reported as a critical message
    // naming the dialog's class and title; the dialog is then rejected.
    static int exec(QDialog *dialog);
    static QString chooseDirectory(QWidget *parent, const QString &caption, const QString &dir);
    static QString chooseSaveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter);

private:
    static int handOver(QDialog *dialog);
};
