#pragma once

#include "DeskGlobalData.h"
#include "StuScanInfo.h"
#include "StudentItemInfo.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

// The student counters of one subject, in the order the records tab lists
// them.
struct ReviewCounters
{
    int successStuNum = 0;
    int uploadedStuNum = 0;
    int unUploadStuNum = 0;
    int normalStuNum = 0;
    int planStuNum = 0;
    int handledErrorStuNum = 0;
    int unhandledErrorStuNum = 0;
    int unscannedStuNum = 0;
};

// What one load of a review mode reads from the database.
struct ReviewData
{
    // One list per category of the mode: 7 normal, 8 hand, 10 sheet.
    QVector<QList<StuScanInfo>> lists;
    // Correctly recognised students; hand and sheet mode only.
    QMap<QString, StudentItemInfo> students;
    ReviewCounters counters;
    // Open items of the mode, the Handled category left out.
    int openItems = 0;
    // A student's load: whether the database holds the row it names.
    bool rowKnown = true;
};

// Reads the exception lists, the normal students and the counters of the
// current exam, subject and school from the default connection. A load runs
// its statements one after another without turning the event loop, so
// nothing sees the lists half filled.
struct ReviewScope;

class ReviewLoader
{
public:
    using Mode = DeskGlobalData::ReviewMode;

    static int categoryCount(Mode mode);
    // The category of an open row with this errorCode; -1 for none.
    static int openCategory(Mode mode, int errorCode);

    // False, and `data` untouched, when `canLoad` is false: another load
    // holds it. Otherwise `data` is replaced as a whole.
    static bool load(Mode mode, bool &canLoad, ReviewData &data);
    // The same for one student: the items of the rows that carry `sysid`,
    // and of the exception row `guid` when given, in their lists' order; the
    // student's map entry when the student is normal; the counters of all.
    static bool loadStudent(Mode mode, const QString &sysid, const QString &guid, bool &canLoad, ReviewData &data);

    // "" for none, the number, "99+" from 100.
    static QString badgeText(int openItems);
    // A path list in its column form: every path followed by ",".
    static QString joinPaths(const QStringList &paths);

    // Drops the subjective exceptions whose score the student's answers
    // no longer carry.
    static void updateSubjectErrorData(QByteArray &errorData, const QByteArray &answerInfo);

private:
    static bool loadScope(Mode mode, const ReviewScope &scope, bool &canLoad, ReviewData &data);
};
