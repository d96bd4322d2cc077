#pragma once

#include "GlobalData.h"

#include <QDialog>
#include <QMessageBox>
#include <QEventLoop>
#include <QPoint>
#include <QPointer>
#include <QString>

class QCompleter;
class QNetworkAccessManager;
class QNetworkReply;

namespace Ui {
class ChoseExam;
}

// The exam chooser: exam, subject, school and, for an operator without a
// school, the scan mode. OK fixes the exam context, has the main window and
// the scan server told, then installs the subject's answer card and stores
// the school, the students and their not-yet-scanned rows.
class JVChoseExam : public QDialog
{
    Q_OBJECT
public:
    // `parent` is the application object; the dialog itself has no parent.
    explicit JVChoseExam(QWidget *parent);
    ~JVChoseExam() override;

    void InitExamList();
    void SetParentPos(QPoint pos);

    // The last OK ended without a new answer card or student list; the
    // previous exam context is in effect and the caller runs the dialog again.
    bool lastChoiceFailed() const { return m_bLastChoiceFailed; }
    // How long the school-list and answer-card waits last before the request
    // is aborted.
    void setWaitTimeout(int ms) { m_iWaitTimeoutMs = ms; }

    void GetSchoolList(const QString &examId);
    void GetAnswerCard();
    void GetExamStuList();
    bool SaveSchoolInfoToDataBase();
    bool SaveStuInfoToDataBase();
    bool SaveScanInfoToDataBase();

    // Escape: the operator leaves with the context in effect.
    void reject() override;

signals:
    void sing_ShowWaitForm(int x, int y, const QString &zsTitle, bool);
    void sing_CloseWaitForm();
    void sing_NetError();
    void sing_GetAnswerCardInfo();
    void sing_ShowExamInfo(const QString &zsExam, const QString &zsSubject);

public slots:
    void OnGetInfo();
    void SlotExamStuList(QNetworkReply *reply);
    void SlotAnswerCard(QNetworkReply *reply);
    void SlotSchoolList(QNetworkReply *reply);
    void OnExamChange();
    void OnScanTypeChange();
    void OnSchoolChange();
    void OnSubjChange();
    void OnClose();
    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What OK replaces, put back when the answer card fails.
    struct Choice
    {
        GlobalData::ExamContext context;
        QString numberType;
        QString answerCardPath;
        QByteArray answerCard;
        QString examName;
        QString subjectName;
    };

    void ShowScanTypeRow(bool show);
    void loadSchoolList(const QString &examId);
    void makeSchoolCurrent(const QString &id, const QString &name, const QString &addr);
    void fillSchoolCombo();
    bool validExamIndex(int e) const;
    QString examText() const;
    void setToolTips();
    void showHintE();
    void showHintM();
    void showHintS();
    // The hint's parts (captions and names) in the tips label, broken into
    // lines between parts only.
    void setHint(const QStringList &parts);
    static QString quoted(const QString &name);
    void setTipsError(const QString &text);
    void setTipsNormal();
    void showBox(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *parent);
    void restoreChoice();
    // Whether the reply was asked for the chosen exam; logged when not.
    bool ofChosenExam(QNetworkReply *reply, const char *tag) const;
    void failChoice(const QString &error);

    QWidget *m_pParent;
    Ui::ChoseExam *ui;
    QNetworkAccessManager *m_pStuListManager;
    QNetworkAccessManager *m_pSchoolManager;
    QNetworkAccessManager *m_pAnswerCardManager;
    int m_iExamIndex = -1;
    int m_iSubjectIndex = -1;
    bool m_bJointExam = false;
    bool m_bStuListLoaded = false;
    bool m_bAnswerCardLoaded = false;
    QPoint m_parentPos;
    QEventLoop m_schoolLoop;
    QEventLoop m_answerCardLoop;
    QCompleter *m_pSchoolCompleter = nullptr;

    int m_iWaitTimeoutMs = 15000;
    bool m_bLastChoiceFailed = false;
    QString m_strChoiceError;
    QPointer<QNetworkReply> m_pSchoolReply;
    QPointer<QNetworkReply> m_pAnswerCardReply;
    Choice m_previous;
    // The exam and subject fixed when OK was pressed: every request and
    // reply of that choice goes by them, whatever list came meanwhile.
    QString m_strChosenExamId;
    QString m_strChosenSubjectId;
    QString m_strShownExam;
    QString m_strShownSubject;
};
