#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

class Sheetserver;

// The server's recognition worker: one program-wide object that recognises
// the queued sheets and carries the re-recognitions of single pages and
// unacceptable sheets.
class JVDealScanResult
{
public:
    // The program-wide object, created on the first call; never freed.
    static JVDealScanResult *Instance();

    // The main object through which results reach the console.
    void SetOwner(Sheetserver *owner);

    // Loads the answer card of the current exam and subject from the file
    // the console recorded in ExamInfo: 0 when loaded, -1 when not.
    int LoadAnswerCard();
    // The card text given to the engine with every sheet; empty when none.
    QString AnswerCard() const;

private:
    JVDealScanResult() = default;

    Sheetserver *m_owner = nullptr;
    // Written on the GUI thread, read by the recognition thread.
    mutable QMutex m_answerCardMutex;
    QString m_strAnswerCard;
    // The page files of the last recognised student, for message 11.
    QStringList m_lastImages;
};
