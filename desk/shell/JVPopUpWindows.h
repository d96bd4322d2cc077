#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QButtonGroup;

namespace Ui {
class PopUpWindows;
}

// The console's message and choice dialog. SetType lays it out for one kind:
// 0 version information, 1 data clean (answers "0" this subject, "1" all
// data), 4 warm tip, 5 notice, 6 deal with exceptions ("n") or continue the
// upload ("y"); other kinds only store the message. The answers of kinds 1
// and 6 leave through sing_PopUpWindows.
class JVPopUpWindows : public QDialog
{
    Q_OBJECT
public:
    // The dialog stands alone on top; the parent is the window it belongs
    // to, and each showing centres it there.
    explicit JVPopUpWindows(QWidget *parent = nullptr);
    ~JVPopUpWindows() override;

    bool SetType(int iType, QString zsMsg);
    // A notice run modally; 1 when OK was pressed, else 0.
    int ShowMessageBox(QString zsMsg, QString zsTitle, QString zsOkText, bool bOnlyOk);
    int ShowMessage(QString zsMsg, QString zsTitle, bool bOnlyOk);

signals:
    void sing_PopUpWindows(int Type, QString zsMsg);

private slots:
    void OnClose();
    void openUrl(QString zsURL);
    void OnOk();
    void OnCancle();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *ownerWindow() const;
    void showVersionItems(bool show);
    void showRadioButtons(bool show);
    void showNotice(const QString &zsTitle, const QString &zsMsg);
    void placeOk(bool bAlone);
    void fitToContent();

    Ui::PopUpWindows *ui;
    QPointer<QWidget> m_pOwner;
    // No kind before the first layout; any value but 1 and 6 reports nothing.
    int m_iType = -1;
    QString m_strMsg;
    QButtonGroup *m_pRadioGroup = nullptr;
};
