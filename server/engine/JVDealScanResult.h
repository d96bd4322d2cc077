#pragma once

#include "SubjectExceptItem.h"

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>

class ConsoleLink;
struct RwOmrResult;

// The server's recognition worker: one program-wide object that recognises
// the queued sheets and carries the re-recognitions of single pages and
// unacceptable sheets.
class JVDealScanResult
{
public:
    // The program-wide object, created on the first call; never freed.
    static JVDealScanResult *Instance();

    // The link through which results reach the console; null sends nothing.
    void SetConsoleLink(const ConsoleLink *link);

    // Loads the answer card of the current exam and subject from the file
    // the console recorded in ExamInfo: 0 when loaded, -1 when not.
    int LoadAnswerCard();
    // The card text given to the engine with every sheet; empty when none.
    QString AnswerCard() const;

    // Row error code of an engine return code: 0 normal, 4 absent, 1 unusable.
    static int GetErrorCodeByResult(int code);
    // Type name of an engine question-type code; "TypeInvalid" when unknown.
    static QString GetTopicTypeName(int code);
    // The AnswerInfo text of an engine result. Adds the optional questions
    // the student chose to `chosen`, keyed "ix-num-0".
    static QByteArray BuildSubjectDataJson(const RwOmrResult &result,
                                           QMap<QString, SubjectExceptItem> &chosen);

private:
    JVDealScanResult() = default;

    std::atomic<const ConsoleLink *> m_console{nullptr};
    // Written on the GUI thread, read by the recognition thread.
    mutable QMutex m_answerCardMutex;
    QString m_strAnswerCard;
    // The page files of the last recognised student, for message 11.
    QStringList m_lastImages;
};
