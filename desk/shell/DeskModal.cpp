/*
 * Routes every modal dialog and file chooser either to Qt's own blocking calls or, when a handler
 * is set, to that handler. The handler lives in one function-local static that setHandler
 * replaces. Each entry point checks it at call time, so a change takes effect at the next call.
 * For dialogs, handOver shows the dialog modally without a nested loop, runs a copy of the
 * handler, then reads the result and restores the dialog's attributes.
 */
#include "DeskModal.h"

#include <QDialog>
#include <QFileDialog>
#include <QPointer>
#include <QtGlobal>

namespace {
// Built on first use, so the handler exists before any static object could call in.
DeskModal::Handler &handler()
{
    static DeskModal::Handler h;
    return h;
}
}

void DeskModal::setHandler(Handler h)
{
    handler() = std::move(h);
}

int DeskModal::exec(QDialog *dialog)
{
    if (!handler())
        return dialog->exec();
    return handOver(dialog);
}

// Shows the dialog as exec() would, without a loop of its own: the handler
// runs while it is open.
int DeskModal::handOver(QDialog *dialog)
{
    QPointer<QDialog> guard(dialog);
    const bool deleteOnClose = dialog->testAttribute(Qt::WA_DeleteOnClose);
    const bool wasShowModal = dialog->testAttribute(Qt::WA_ShowModal);
    // Off while the handler runs, so a close through the dialog's buttons only hides it and
    // result() can still be read afterwards.
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    dialog->setAttribute(Qt::WA_ShowModal, true);
    // Zero is QDialog::Rejected, so a dialog ended without accept() reports rejected.
    dialog->setResult(0);
    dialog->show();

    Request request;
    request.kind = Request::Dialog;
    request.dialog = dialog;
    request.caption = dialog->windowTitle();
    // A copy: the handler may install another one while it runs.
    const Handler answer = handler();
    answer(request);

    // The handler destroyed the dialog: no result is left to read.
    if (!guard)
        return QDialog::Rejected;
    if (dialog->isVisible()) {
        qCritical("DeskModal: the handler returned with %s \"%s\" still open", dialog->metaObject()->className(),
                  qUtf8Printable(dialog->windowTitle()));
        dialog->reject();
    }
    const int result = dialog->result();
    dialog->setAttribute(Qt::WA_ShowModal, wasShowModal);
    // Deleted here instead, honouring the attribute that was switched off before showing.
    if (deleteOnClose)
        delete dialog;
    return result;
}

QString DeskModal::chooseDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    if (!handler())
        return QFileDialog::getExistingDirectory(parent, caption, dir);
    Request request;
    request.kind = Request::Directory;
    request.parent = parent;
    request.caption = caption;
    request.dir = dir;
    const Handler answer = handler();
    return answer(request);
}

QString DeskModal::chooseSaveFile(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    if (!handler())
        return QFileDialog::getSaveFileName(parent, caption, dir, filter);
    Request request;
    request.kind = Request::SaveFile;
    request.parent = parent;
    request.caption = caption;
    request.dir = dir;
    request.filter = filter;
    const Handler answer = handler();
    return answer(request);
}
