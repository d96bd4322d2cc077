#ifndef VEDUZU_CARDLAYOUT_H
#define VEDUZU_CARDLAYOUT_H

#include <QByteArray>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <string>

namespace veduzu {

// Everything of an answer card that the engine reads from a page, in
// absolute template coordinates.
struct ObjectiveQuestion
{
    int ix = 0;
    int num = 0;
    int type = 8;               // 1 single choice, 2 multiple choice, 3 judgement, 8 objective
    QVector<QRectF> options;
    QStringList labels;         // what the card prints in each box ("chooses"); may be short

    bool isJudgement() const { return type == 3; }
};

struct ChoiceBox
{
    int group = 0;
    int mode = 0;
    int ix = 0;
    int num = 0;
    QRectF rect;
};

struct FillItem
{
    std::string key;
    int ix = 0;
    int num = 0;
    QRectF judgeRect;
};

struct ScoreBar
{
    QVector<int> ixs;
    QVector<int> nums;
    int blockIndex = 0;
    QRectF rect;
    QVector<double> cellValues;

    QVector<QRectF> cells() const;
};

struct CardPage
{
    int pageIndex = -1;
    QSizeF size;
    QRectF anchors[4];      // top-left, top-right, bottom-right, bottom-left
    QRectF barCode;         // null: search the whole page
    QStringList barCodeFormats; // "barCode"."format": the symbologies of the number; empty: Code 128
    int numberLength = 0;   // "ticketNum"."length": characters of the admission number; 0: any
    QRectF absentMark;      // null: the page carries none
    QRectF pageNumber;      // null: the page carries no page-number code
    QVector<QRectF> sections; // printed section frames
    QVector<ObjectiveQuestion> questions;
    QVector<ChoiceBox> choices;
    QVector<FillItem> fills;
    QVector<ScoreBar> scoreBars;
};

// The engine's own reading of the answer-card template.
class CardLayout
{
public:
    enum { PageNumberCells = 4, AnchorSide = 30, AnchorMargin = 40 };

    // Throws std::invalid_argument when the text is not a JSON object.
    static CardLayout parse(const QByteArray &json);

    bool isUsable() const { return !pages.isEmpty(); }
    int sheetCount() const { return (pages.size() + 1) / 2; }
    // Positions in `pages` of sheet k's pages (front first).
    QVector<int> pagesOfSheet(int sheet) const;

    static QVector<QRectF> pageNumberCells(const QRectF &box);
    static QVector<double> defaultScoreCells();

    QVector<CardPage> pages;    // sorted by pageIndex
};

}

#endif
