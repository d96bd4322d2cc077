#pragma once

#include "DataFixture.h"
#include "DeskDb.h"
#include "GlobalData.h"
#include "ReviewLoader.h"
#include "TestFiles.h"

#include <QVector>

// Rows for the review loaders: a fresh DeskDb with the fixture card and the
// sample exam's score table, so no score request leaves the test.
namespace ReviewFixture {

using Mode = ReviewLoader::Mode;

inline bool installSubject(Mode mode)
{
    GlobalData::g_iSheetCount = mode == Mode::Sheet ? 2 : 1;
    GlobalData::g_iAnswerSheetType = mode == Mode::Hand ? 4 : 1;
    return DataFixture::installCard()
        && subjectInfo().scoreUtil.setRightAnswer(
            TestFiles::read(QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/data/getSheetScore.json")));
}

inline DataFixture::Page page(const QString &stusysid, int page, int state, int errorCode = 0)
{
    DataFixture::Page p;
    p.stusysid = stusysid;
    p.page = page;
    p.state = state;
    p.errorCode = errorCode;
    return p;
}

inline DataFixture::ErrorRow errorRow(const QString &stusysid, int errorCode, int state = 1)
{
    DataFixture::ErrorRow row;
    row.stusysid = stusysid;
    row.errorCode = errorCode;
    row.state = state;
    return row;
}

inline QVector<int> sizes(const ReviewData &data)
{
    QVector<int> out;
    for (const QList<StuScanInfo> &list : data.lists)
        out << list.size();
    return out;
}

// success, uploaded, unUpload, normal, plan, handled, unhandled, unscanned
inline QVector<int> counters(const ReviewCounters &c)
{
    return {c.successStuNum,      c.uploadedStuNum,       c.unUploadStuNum, c.normalStuNum, c.planStuNum,
            c.handledErrorStuNum, c.unhandledErrorStuNum, c.unscannedStuNum};
}

} // namespace ReviewFixture
