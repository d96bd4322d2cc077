#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// Answers the modal dialogs that the launcher and the updater open with
// exec(): it looks at the active modal widget every 20 ms, records what it
// shows, then presses its visible OK button or Escape. Steps are taken in
// order, one per dialog; when they run out, the last one repeats. Dialogs of
// a watched class shown without modality (the updater's box while it
// deletes) are only recorded, on every pass of the event loop.
class ModalAnswerer : public QObject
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
        QString dialog;              // class name
        QStringList visible;         // sorted object names of the visible children looked at
        QMap<QString, QString> text; // their texts
    };

    explicit ModalAnswerer(Answer answer = PressButton, QObject *parent = nullptr);
    explicit ModalAnswerer(QList<Step> steps, QObject *parent = nullptr);

    // Also records the visible dialogs of this class that are not modal.
    void watchModeless(const char *className);

    static Look look(QWidget *dialog);

    QList<Look> looks;
    QList<Look> modelessLooks;

private:
    void poll();

    QList<Step> m_steps;
    QByteArray m_modelessClass;
    QTimer m_timer;
};
