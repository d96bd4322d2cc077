#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers the launcher's modal dialogs from a timer, through the active
// modal widget: records what each one shows, then presses its visible
// button or Escape. Steps are taken in order; when they run out, the last
// one repeats.
class ModalCloser : public QObject
{
    Q_OBJECT
public:
    enum Answer { PressButton, PressEscape };

    struct Step
    {
        Answer answer = PressButton;
        // Runs before the answer, with the dialog (e.g. to grab it or to
        // free what the dialog waits for).
        std::function<void(QWidget *)> before;
    };

    // What one dialog showed.
    struct Look
    {
        QString dialog;               // class name
        QStringList visible;          // object names of the visible children looked at
        QMap<QString, QString> text;  // their texts
    };

    // Presses the button of every dialog.
    ModalCloser();
    explicit ModalCloser(QList<Step> steps);

    static Look look(QWidget *dialog);

    QList<Look> looks;

private:
    void poll();

    QList<Step> m_steps;
    QTimer m_timer;
};
