#pragma once

#include <QGraphicsPixmapItem>

// The scanned page in the sheet view. Scene coordinates stay the page's
// pixels; a page shown smaller than its size is drawn from a copy reduced by
// averaging, since sampling the full page pixel by pixel (even filtered) drops
// its thin printed lines at a third of the size.
class PageImageItem : public QGraphicsPixmapItem
{
public:
    explicit PageImageItem(const QPixmap &pixmap);

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QPixmap m_reduced;
    qint64 m_reducedFrom = 0;
};
