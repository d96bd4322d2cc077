#pragma once

#include <QDateTime>
#include <QDialog>
#include <QImage>

#include <functional>

namespace Ui {
class JVWait;
}

// The console's wait and progress overlay: a frameless, translucent,
// application-modal veil over the main window with a line of text, a small
// loading animation and, in progress mode, a per-mille bar with an estimate
// of the remaining time. SetProgress(1000) or more ends the wait.
class JVWait : public QDialog
{
    Q_OBJECT
public:
    // The parent is not used: the owner re-parents the form before showing it.
    explicit JVWait(QWidget *parent = nullptr);
    ~JVWait() override;

    void SetImageVisible(bool visible);
    void SetProgress(int val);
    void SetTips(const QString &tips);
    void ShowProgress(bool show);

    // Where the remaining-time estimate takes "now" from; tests set it.
    void setClock(std::function<QDateTime()> clock);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void MyFunction();
    void showEvent(QShowEvent *event) override;
    void reject() override;

private:
    void fitRemainingTime();
    // Where the form's own parts are, with a margin round them.
    QRect contentRect() const;

    Ui::JVWait *ui;
    QImage m_imgLoading;
    int m_iFrameIndex = 0;
    int m_iLastProgress = 0;
    // Between ShowProgress(true) and its end; the estimate shows only once
    // a step gave one.
    bool m_bProgressMode = false;
    QDateTime m_dtEstimateStart;
    QDateTime m_dtEstimateNow;
    std::function<QDateTime()> m_clock = &QDateTime::currentDateTime;
};
