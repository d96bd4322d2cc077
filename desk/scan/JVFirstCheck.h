#pragma once

#include "FirstCheckGeometry.h"
#include "ScanItemInfo.h"
#include "TemplateInfo.h"

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>

class JVLable;
class QKeyEvent;
class QMouseEvent;
class QNetworkAccessManager;
class QNetworkReply;
class QPainter;
class QPaintEvent;
class QWheelEvent;

namespace Ui {
class FirstCheck;
}

// The first check: the operator looks at the first scanned sheet(s) of a
// batch with the answer-card areas drawn over them, may drag the areas into
// place, and then accepts (the moved positions are saved, the server
// recognises the kept pages again and the scan goes on) or asks for another
// first-check scan. Accept and check again both return the checked sheets'
// rows to placeholders.
class JVFirstCheck : public QDialog
{
    Q_OBJECT
public:
    explicit JVFirstCheck(QWidget *parent = nullptr);
    ~JVFirstCheck() override;

    void setScanItem(ScanItemInfo item);
    // The sheets of one student in sheet mode, in any order.
    void setScanItemList(QList<ScanItemInfo> items);

    void ReadTemplate(QString path);
    void SavePosition(QString path);
    void ShowImage();

    // How long the updatePosition request may take before it counts as failed.
    void setUpdateTimeout(int ms) { m_iUpdateTimeoutMs = ms; }

signals:
    void StartScan(bool IsFirstCheck);
    void ShowMsg(const QString &zsMsg);
    void ChangeTitleInfo(const QString &zsPath);

public slots:
    void OnPreImage();
    void OnNextImage();
    void OnRecheck();
    void OnStartScan();

protected slots:
    void paintEvent(QPaintEvent *) override;

public slots:
    void ImageMousePressEvent(QMouseEvent *event);
    void ImageMouseReleaseEvent(QMouseEvent *event);
    void ImagemouseMoveEvent(QMouseEvent *event);
    void ImageMouseWheelEvent(QWheelEvent *event);
    void ImagePaint(QPaintEvent *event);
    void finishedSlot(QNetworkReply *reply);

protected:
    // Escape is no answer: the check ends through one of its two buttons,
    // which both decide what becomes of the checked sheets.
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    friend class FirstCheckTest;

    void setWording(bool import);
    void resetView();
    void takeZoom(const QString &answerInfo);
    void showPageSheet();
    // True when the scan server's window is there; else the operator is told.
    bool serverPresentOrTell();
    // The checked sheets' rows back to placeholders and their student's open
    // exceptions on those pages gone, in one transaction; false (operator
    // told) when it failed and nothing changed.
    bool resetCheckedRows();
    void tell(const QString &text);

    // The page view.
    bool pageShown() const { return m_fitScale > 0; }
    // Label pixels per card unit.
    double areaScale() const;
    // The shown page of the template when its areas can be mapped; else null.
    PageInfo *shownPage();
    QSizeF extent() const;
    const QImage &pageImage(const QString &path);
    void showNoImage(const QString &path);
    // What the areas of a page draw: the frames, the rectangles a caption
    // must not cover, and the captions still to place.
    struct AreaCaption
    {
        QRect frame;
        QString text;
        QColor colour;
        QVector<FirstCheckGeometry::Side> sides;
    };
    struct AreaDrawing
    {
        QVector<QRect> frames;
        QVector<QRect> taken;
        QVector<AreaCaption> captions;
    };
    void drawAreas(QPainter &painter);
    void drawSection(QPainter &painter, const SectionInfo &section, AreaDrawing &drawing);
    void drawCaptions(QPainter &painter, AreaDrawing &drawing);

    // Area editing: hit tests at a label point, changes by a step d =
    // previous minus current label position.
    bool IsTicketNumCorner(QPoint pos);
    bool IsTestMarkCorner(QPoint pos);
    bool IsBarCodeCorner(QPoint pos);
    bool IsSectionCorner(QPoint pos);
    bool IsSectionEdge(QPoint pos);
    void MoveTicketNum(QPoint d);
    void MoveTestMark(QPoint d);
    void MoveBarCode(QPoint d);
    void MoveSection(QPoint d);
    void ResizeSection(QPoint d);
    void moveBox(PositionInfo PageInfo::*box, QPoint d);
    bool boxCorner(PositionInfo PageInfo::*box, QPoint pos, bool reachUp = false);

    Ui::FirstCheck *ui;
    JVLable *m_pImageLabel;
    bool m_bMoving = false;
    QPoint m_dragPos;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
    int m_offsetX = 0;
    int m_offsetY = 0;
    double m_fitScale = -1.0;
    double m_zoom = 1.0;
    QNetworkAccessManager *m_pNetManager;
    bool m_bImagePressed = false;
    QPoint m_pressPos;
    QPoint m_pressOffset;
    TemplateInfo m_template;
    bool m_bBoxPicked = false;
    bool m_bEdgePicked = false;
    int m_pickedBox = 0; // -1 admission number, -2 absence mark, -3 barcode, -4 section
    int m_pickedSection = -1;
    int m_pickedEdge = -1;
    QStringList m_imagePaths;
    int m_pageIndex = 0;
    double m_zoomParam = 0; // until a sheet carries a numeric "zoomparam"
    QList<ScanItemInfo> m_items;
    QString m_stusysid;
    QString m_guid;

    int m_iUpdateTimeoutMs = 30000;
    // The page decoded last, kept until another path or sheet is shown.
    QString m_strShownPath;
    QImage m_shownImage;
};
