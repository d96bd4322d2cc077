#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QTimer>

// Watches for the updater's message box. Run modally, the box is recorded
// and closed through the active modal widget, with its button or with
// Escape; shown without modality (deleting mode), it is only recorded.
class BoxWatcher : public QObject
{
    Q_OBJECT
public:
    enum Close { PressButton, PressEscape };

    explicit BoxWatcher(Close close, QObject *parent = nullptr);

    // One look at a box: for every line, whether it shows and its text.
    struct Look
    {
        bool modal = false;
        QMap<QString, bool> visible;
        QMap<QString, QString> text;
        QStringList visibleLines() const;
    };

    QList<Look> modalLooks;
    QList<Look> modelessLooks;

private:
    void poll();

    Close m_close;
    QTimer m_timer;
};
