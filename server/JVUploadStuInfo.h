#pragma once

#include "GlobalData.h"
#include "StuScanInfo.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>

// The answer-batching thread. While an upload run is under way (the upload
// flag) it takes the ready students in batches of at most UploadDataCount,
// moves their rows to State 4, puts each batch on the pending-batch list and
// wakes the posting slot with SendStuInfo. It ends the run with the end tags
// "single" and "cpmpulate" once the run's counted students are handled, or
// once nothing is left that could still become ready.
class JVUploadStuInfo : public QThread
{
    Q_OBJECT
public:
    // The program-wide batching thread, created on the first call.
    static JVUploadStuInfo *Instance();

    JVUploadStuInfo();

    // How the loop waits after a pass: on the batching event for at most
    // 10 ms, or 1500 ms when no student was ready.
    enum class Pause { Event, Sleep };

    // One pass of the loop; the thread runs these until it is asked to stop.
    Pause RunPass();

    // Joins the page records of several sheets per student, given in order
    // of admission number, into one record per student: image paths and
    // URLs appended in page order, the answers merged.
    QList<StuScanInfo> MergeSheets(const QList<StuScanInfo> &records);

    // The batch size an UploadDataCount text gives: a whole number from 1,
    // at most kMaxBatch; anything else kDefaultBatch.
    static constexpr int kDefaultBatch = 100;
    static constexpr int kMaxBatch = 1000;
    static int batchLimit(const QString &text);

signals:
    // A new entry is on the pending-batch list; the receiver takes its work
    // from the list, not from the arguments.
    void SendStuInfo(QString zsStuInfo, QStringList StuList);
    void JVStuInfoSendMessage(int Type, QString zsSendStr);

protected:
    // Runs passes until requestInterruption().
    void run() override;

private:
    int uploadLimit();
    QString batchText(const GlobalData::ExamContext &context, const QList<StuScanInfo> &students,
                      bool severalSheets, QStringList &sysIds);
    // Under the list's lock: nothing when the run `runId` has stopped,
    // ended or been replaced since the pass began.
    bool handOver(int runId, const QString &body, const QStringList &sysIds);
    bool endCountedRun(int runId);
    bool endIdleRun(int runId, const GlobalData::ExamContext &context, bool severalSheets);
    // Under the list's lock: nothing when a new run has started. An early
    // end (leftOut given) also needs no batch pending or being posted, and
    // tells whether counted students were left out.
    bool handOverEndTags(int runId, bool *leftOut);

    // The run whose last pass found nothing ready and nothing on its way;
    // a run ends early only when two passes in a row find it so.
    int m_idleRunId = -1;
    QString m_warnedLimitText;
};
