#pragma once

#include "ScanRecordInfo.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class RWGraphicsView;

namespace Ui {
class ShowDetailImage;
}

// The full-screen viewer of one student's raw page images: previous and
// next page, turns of 90 degrees, zoom, the admission number, the name, a
// page counter and the sheet's state.
class JVShowDetailImage : public QDialog
{
    Q_OBJECT
public:
    // The viewer takes no Qt parent: it covers the primary screen on its own.
    explicit JVShowDetailImage(QWidget *parent = nullptr);
    ~JVShowDetailImage() override;

    // Starts at the first page, unturned; does not show the dialog.
    void ShowStuImage(ScanRecordInfo record);

public slots:
    void OnClose();
    void OnPreImage();
    void OnNextImage();
    void OnRotate();
    void OnBig();
    void OnSmall();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void RefreshPage();
    // Places the widgets over the primary screen; the view and the strip's
    // buttons only when `all`.
    void layoutForScreen(bool all);

    Ui::ShowDetailImage *ui;
    ScanRecordInfo m_record;
    int m_pageIndex = 0;
    int m_rotation = 0;
    QImage m_image;
    RWGraphicsView *m_view = nullptr;
    QLabel *m_pageLabel = nullptr;
    QPushButton *m_previousButton = nullptr;
    QPushButton *m_nextButton = nullptr;
    QWidget *m_toolStrip = nullptr;
    QPushButton *m_bigButton = nullptr;
    QPushButton *m_smallButton = nullptr;
    QPushButton *m_rotateButton = nullptr;
};
