#ifndef VEDUZU_SHEETRECOGNIZER_H
#define VEDUZU_SHEETRECOGNIZER_H

#include "AffineMap.h"
#include "BoxMeter.h"
#include "Mark.h"
#include "PagePlane.h"
#include "RwOmr.h"

#include <QByteArray>
#include <QImage>
#include <QMap>
#include <QPair>
#include <QStringList>
#include <QVector>

namespace veduzu {

class CardLayout;
class OptionJudge;
struct ObjectiveQuestion;

// One recognition call: registers the page images of one sheet, works out
// which sheet of the card they are, reads every mark of it, writes the
// registered output images and fills the result record.
class SheetRecognizer
{
public:
    struct Request
    {
        QStringList paths;
        int appointedSheet = -1;                // RwOmrDoAppointPage
        const RwOmrAnchorFrame *frames = nullptr; // RwOmrSpecDo
    };

    // Throws std::invalid_argument when the card is not a JSON object.
    static int run(const QByteArray &card, const Request &request, RwOmrResult &result);

    static QStringList splitPaths(const char *text);

private:
    struct Page
    {
        QString path;
        PagePlane raw;          // grey levels of the page as scanned
        QImage rawColour;       // kept only when colour is read or written
        AffineMap map;          // template -> raw pixels
        QImage out;             // colour output image; null: `plane` is the output
        PagePlane plane;        // grey levels of the registered page
        int position = -1;      // index into CardLayout::pages
        bool codeRead = false;
        QVector<QVector<BoxMeter::Reading>> options; // per question of the page, per option
    };

    struct Reading
    {
        bool ambiguous = false;
        bool absent = false;
        QString studentId;
    };

    SheetRecognizer(const CardLayout &layout, const Request &request, RwOmrResult &result);

    static Mark classify(double share, double markLevel, double cleanShare);
    // Per printed content, the readings of the boxes whose median pixel is
    // less than `light` darker than their paper: what the blank boxes show.
    QMap<QString, QVector<BoxMeter::Reading>> blankReadings(double light) const;
    // Option position, box size, the letter the card lists there and
    // whether the box is a judgement's.
    static QString optionKey(const ObjectiveQuestion &question, int option);
    static QString sizeKey(const QRectF &box);
    bool readsColour() const;
    static QImage outputOf(const Page &page);
    static QImage rawOf(const Page &page);
    // The output image to draw the read marks on, apart from the measured plane.
    static QImage &drawable(Page &page);
    // +1: the unread pages lie in feed order; -1: the other way round; 0: unclear.
    int orderByContent(const QVector<int> &unread, const QVector<int> &positions) const;
    int execute();
    int fail(int code);
    bool load();
    void loadPage(Page &page) const;
    bool registerPage(Page &page, const PagePlane &raw, int index);
    void readPageNumber(Page &page);
    int assignPages();
    void measureOptions(Page &page) const;
    void readObjective(Page &page, const OptionJudge &judge, Reading &reading);
    QString readStudentId() const;
    void readChoices(Page &page, QMap<int, int> &groupIndex);
    void readFills(Page &page);
    void readScoreBars(Page &page);
    Mark handMark(const Page &page, const QRectF &rect, double &share) const;
    // Writes <source>_rec.jpg for each (source path, image) and lists them.
    bool writeOutputs(const QVector<QPair<QString, QImage>> &images);

    const CardLayout &m_layout;
    const Request &m_request;
    RwOmrResult &m_result;
    const RwOmrParam &m_param;
    QVector<Page> m_pages;
    double m_zoom = 1;
    int m_sheet = -1;
};

}

#endif
