/*
 * Answers modal dialogs from a 20 ms timer. On each tick it takes the active modal widget, if one
 * is visible, and appends a Look of it. It then runs the step's before hook and either sends
 * Escape or clicks the first visible OK button it finds. The step is chosen by how many Looks
 * exist, so steps are used in order.
 */
#include "ModalCloser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>

namespace {
// Object names that look() searches for. Names the dialog lacks are skipped. A child is read as a
// label first, then a button, then a text browser, whichever cast succeeds first.
const QStringList kChildren = {"widget", "label", "infoLabel", "textBrowser", "BtnOK",
                               "infoDialog", "label_2", "label_Info", "btnOk",
                               "lable_top", "label_notes", "Btn_OK"};
}

ModalCloser::ModalCloser()
    : ModalCloser(QList<Step>{Step()})
{
}

ModalCloser::ModalCloser(QList<Step> steps)
    : m_steps(std::move(steps))
{
    connect(&m_timer, &QTimer::timeout, this, &ModalCloser::poll);
    m_timer.start(20);
}

ModalCloser::Look ModalCloser::look(QWidget *dialog)
{
    Look l;
    l.dialog = QString::fromLatin1(dialog->metaObject()->className());
    for (const QString &name : kChildren) {
        QWidget *w = dialog->findChild<QWidget *>(name);
        if (!w)
            continue;
        if (w->isVisible())
            l.visible << name;
        if (auto *label = qobject_cast<QLabel *>(w))
            l.text[name] = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            l.text[name] = button->text();
        else if (auto *browser = qobject_cast<QTextBrowser *>(w))
            l.text[name] = browser->toPlainText();
    }
    return l;
}

void ModalCloser::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible())
        return;
    // The index is read before the append, so with two steps the first dialog uses step 0 and the
    // second and every later one use step 1. The default constructor gives exactly one step.
    const Step step = looks.size() < m_steps.size() ? m_steps.at(looks.size()) : m_steps.last();
    looks << look(dialog);
    if (step.before)
        step.before(dialog);
    if (step.answer == PressEscape) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
    }
    // Only these three names are tried, in this order. If none is visible the dialog stays open
    // and is looked at again on the next tick, which appends another Look.
    for (const char *name : {"BtnOK", "btnOk", "Btn_OK"}) {
        auto *button = dialog->findChild<QAbstractButton *>(QLatin1String(name));
        if (button && button->isVisible()) {
            button->click();
            return;
        }
    }
}
