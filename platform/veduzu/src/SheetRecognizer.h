#ifndef VEDUZU_SHEETRECOGNIZER_H
#define VEDUZU_SHEETRECOGNIZER_H

#include "AffineMap.h"
#include "BoxMeter.h"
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
    enum class Mark { Clean, Uncertain, Marked };

    struct Page
    {
        QString path;
        QImage raw;
        AffineMap map;          // template -> raw pixels
        QImage out;
        PagePlane plane;        // of `out`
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
    // The blank-box ink of each option position, from the sheet's own
    // unmarked boxes: printed letters and outline leaking into the box.
    QMap<QString, double> blankBaselines() const;
    static QString optionKey(int option, const QRectF &box);
    double lightDarkness() const;
    Mark optionMark(const BoxMeter::Reading &reading, double baseline, double &score) const;
    // +1: the unread pages lie in feed order; -1: the other way round; 0: unclear.
    int orderByContent(const QVector<int> &unread, const QVector<int> &positions) const;
    int execute();
    int fail(int code);
    bool load();
    bool registerPage(Page &page, const PagePlane &raw, int index);
    void readPageNumber(Page &page);
    int assignPages();
    void measureOptions(Page &page) const;
    void readObjective(Page &page, const QMap<QString, double> &baselines, Reading &reading);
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
