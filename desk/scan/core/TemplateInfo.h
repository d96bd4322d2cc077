#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

// One rectangle of the first check's template, in card units.
struct PositionInfo
{
    double top = 0;
    double left = 0;
    double width = 0;
    double height = 0;
    int pageIndex = -1; // -1: not tied to a page, never drawn
    int spare = -1;
};

// One question section of a page. Score bars, question frames and option
// boxes are absolute; `branchRects` and `origPosition` are as stored.
struct SectionInfo
{
    QVector<PositionInfo> scoreBars;
    QVector<PositionInfo> topicFrames;
    QVector<PositionInfo> chooseBoxes;
    PositionInfo position; // the one section rectangle the view moves
    QString type;
    QStringList numTexts; // one question-number text per block
    PositionInfo origPosition;
    QList<PositionInfo> branchRects;
    // Per block, where its option boxes are printed, stored as its
    // `branchRects`; 0 wide for a block without option boxes.
    QList<PositionInfo> markAreas;
};

struct PageInfo
{
    int pageIndex = 0;
    PositionInfo ticketNum;
    QVector<SectionInfo> sections;
    PositionInfo barCode;
    QVector<PositionInfo> titles;
    PositionInfo testmark;
    QVector<PositionInfo> pageNums;
};

// The areas of an answer card the first check draws and lets the operator
// move, and the rewrite of the card with the moved positions.
struct TemplateInfo
{
    QVector<PageInfo> pages; // in the order of "pageSheets"

    // The template of an answer-card text (UTF-8); no pages when the text is
    // not a JSON object or lacks data.sheet.conf.pageSheets.
    static TemplateInfo fromJson(const QByteArray &card);

    // "1-3, 5-6, 9" for 1, 2, 3, 5, 6, 9; "0" for an empty list.
    static QString questionNumberText(const QJsonArray &numList);

    struct SavedCard
    {
        bool ok = false;
        QByteArray text;       // indented JSON, keys sorted; empty unless ok
        QString error;         // why nothing can be saved
        QStringList unmatched; // pages and sections of the card the template lacks, left as they were
    };
    // The card with the admission-number, barcode and absence-mark positions
    // of this template and every section shifted as its top-left corner was
    // moved; every other key kept.
    SavedCard savedCard(const QByteArray &card) const;
};
