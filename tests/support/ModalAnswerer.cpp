/*
 * A timer calls poll(), which records a Look of the active modal dialog, runs the step's before
 * callback, then presses Escape or the first visible OK button. The step is chosen by how many
 * looks exist already. With no visible modal dialog and a watched class, poll() records that
 * class's visible top-level widgets instead.
 */
#include "ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>

namespace {
// The children the programs' dialogs show their texts and buttons in.
const QStringList kChildren = {"widget",     "label",       "infoLabel", "textBrowser", "BtnOK",
                               "infoDialog", "label_2",     "label_Info", "btnOk",      "lable_top",
                               "label_notes", "label_notes_2", "label_Dir", "Btn_OK"};
// Tried in this order; only the first visible one is clicked.
const char *const kOkButtons[] = {"BtnOK", "btnOk", "Btn_OK"};
}

ModalAnswerer::ModalAnswerer(Answer answer, QObject *parent)
    : ModalAnswerer(QList<Step>{Step{answer, {}}}, parent)
{
}

ModalAnswerer::ModalAnswerer(QList<Step> steps, QObject *parent)
    : QObject(parent)
    , m_steps(std::move(steps))
{
    connect(&m_timer, &QTimer::timeout, this, &ModalAnswerer::poll);
    // Polling starts at construction and runs until the answerer is destroyed.
    m_timer.start(20);
}

void ModalAnswerer::watchModeless(const char *className)
{
    m_modelessClass = className;
    // Also fires inside the short processEvents() calls of the code under test.
    m_timer.start(0);
}

ModalAnswerer::Look ModalAnswerer::look(QWidget *dialog)
{
    Look l;
    l.dialog = QString::fromLatin1(dialog->metaObject()->className());
    for (const QString &name : kChildren) {
        // findChild searches all descendants; names the dialog lacks are skipped, and texts are
        // kept even for hidden children.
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
    // Sorted so that two Looks compare equal whatever the order of kChildren.
    l.visible.sort();
    return l;
}

void ModalAnswerer::poll()
{
    QWidget *dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) {
        if (m_modelessClass.isEmpty())
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->inherits(m_modelessClass.constData()) && w->isVisible())
                modelessLooks << look(w);
        }
        return;
    }
    // With two steps, the third and later dialogs use the second. A dialog that stays open, e.g.
    // with no visible OK button, is looked at again on the next poll and so moves on to the next
    // step.
    const Step step = looks.size() < m_steps.size() ? m_steps.at(looks.size()) : m_steps.last();
    looks << look(dialog);
    if (step.before)
        step.before(dialog);
    if (step.answer == PressEscape) {
        QTest::keyClick(dialog, Qt::Key_Escape);
        return;
    }
    for (const char *name : kOkButtons) {
        auto *button = dialog->findChild<QAbstractButton *>(QLatin1String(name));
        if (button && button->isVisible()) {
            button->click();
            return;
        }
    }
}
