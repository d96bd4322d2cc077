#pragma once

#include <QAbstractButton>
#include <QDialog>
#include <QLabel>
#include <QString>

// What the console's popup showed when a DeskModal handler met it.
struct ShownPopup
{
    QString title;
    QString text;
    QString okText;
    bool cancelShown = false;

    static ShownPopup of(const QDialog *popup)
    {
        ShownPopup shown;
        shown.title = popup->findChild<QLabel *>(QStringLiteral("lable_top"))->text();
        shown.text = popup->findChild<QLabel *>(QStringLiteral("label_notes"))->text();
        shown.okText = popup->findChild<QAbstractButton *>(QStringLiteral("Btn_OK"))->text();
        shown.cancelShown = !popup->findChild<QAbstractButton *>(QStringLiteral("Btn_Ccancle"))->isHidden();
        return shown;
    }

    // Ends the popup through its OK button.
    static void accept(QDialog *popup) { popup->findChild<QAbstractButton *>(QStringLiteral("Btn_OK"))->click(); }
};
