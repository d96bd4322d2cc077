#pragma once

#include "FirstCheckSheets.h"

#include <QList>
#include <QString>

class QEventLoop;

// A page handed to the scan server to be stored as a given sheet of a
// student (message 17). The server tells each page it stored with message
// 12, sent after its commit and after a rollback alike, and then answers 17,
// which carries no outcome. So the page counts as stored only when a row a
// 12 names holds it: the exception row under the 12's guid or the student's
// page row, with the page's raw images. Both answers come while the console
// is still inside its send; a late one is waited for up to a bound.
class PageHandOver
{
public:
    static constexpr int kDefaultBoundMs = 5000;

    void setBoundMs(int ms) { m_boundMs = ms; }

    // Follows the page whose raw images are `images`, as message 17 names
    // them (each path followed by ",").
    void begin(const QString &images);
    // Messages 12 and 17; nothing while no page is followed.
    void sheetStored(const FirstCheckSheets::StoredSheet &sheet);
    void answered();
    // After the send, which reached the server when `delivered`: waits for
    // the answer 17 up to the bound, then stops following. True when a row
    // holds the page; false at once for a send not delivered, and when the
    // rows cannot be read.
    bool finish(bool delivered);

private:
    bool rowHoldsPage(const FirstCheckSheets::StoredSheet &sheet) const;

    int m_boundMs = kDefaultBoundMs;
    bool m_following = false;
    bool m_answered = false;
    QString m_images;
    QList<FirstCheckSheets::StoredSheet> m_stored;
    QEventLoop *m_waiting = nullptr;
};
