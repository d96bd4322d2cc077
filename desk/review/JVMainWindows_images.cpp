/*
 * Shows page images in the review tab. showPicture fits a scanned page into a fixed box and sizes
 * the view to match. showExceptionImage steps through m_ExceptionImages with the previous and next
 * buttons and a page counter. For hand marking, setPageImages fills m_HandPageImages and
 * showHandPage shows one of them with its RWPageItem overlay or page frame, as chosen by
 * m_bShowNormalStu. setHandStudentScore writes a student's answers into those overlays through
 * setObjectItemAnswer and setSubjectItemScore, so the overlays must exist first. showPopMessage
 * raises the wait form as a backdrop behind a modal pop-up.
 */
#include "JVMainWindows.h"
#include "ui_MainWindows.h"

#include "AnchorPlaces.h"
#include "CustomItem.h"
#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "JVPopUpWindows.h"
#include "JVWait.h"
#include "Loggers.h"
#include "RWButtonItem.h"
#include "RWGraphicsView.h"
#include "RWPageItem.h"
#include "RWPageRectItem.h"
#include "RWRectItem.h"
#include "RWSectionItem.h"
#include "RWSpinBoxItem.h"
#include "RWSubjectInfo.h"
#include "SheetConfUtils.h"

#include <cmath>

// Page images of the review tab: the fitted page, the cut-out browser, the
// hand-marking pages with their scores, and the prompt over a dimmed window.

QString JVMainWindows::totalScoreText(double score)
{
    // A fractional part prints with one decimal and anything else as an integer: 7.5 gives "7.5",
    // 7.0 gives "7", and -2.5 (floor -3) gives "-2.5".
    const QString number = score - std::floor(score) > 0 ? QString::number(score, 'f', 1)
                                                         : QString::number(qint64(score));
    return QStringLiteral("<font style='font-size:24px;font:bold;'>") + number + QStringLiteral("</font>");
}

// Reads the x of the frame at index 4 + page (index 5 for page 1) and answers true while it is
// below 50.
bool JVMainWindows::framesNeverPlaced(int page) const
{
    return m_RectItems[std::size_t(2 * 2 + page)]->x() < 50.0;
}

void JVMainWindows::showPicture(const QString &path, int category)
{
    // Sheet mode draws into ui->imageWidget, the other modes into m_pImageView.
    const bool sheet = DeskGlobalData::sheetMode();
    if (sheet)
        ui->imageWidget->show();
    else
        m_pImageView->show();

    // A path that does not load gives a null image, which the size check below sends to
    // showNoPicture.
    const QImage image(path);
    m_imageSize = image.size();

    // The default box is 624 by 585, with the page counter at x 530.
    int boxWidth = 624;
    int boxHeight = 585;
    int labelX = 530;
    // The wide layout is chosen by tool index 9 in sheet mode and 6 otherwise. It also clears
    // m_bToolBoxSubItemSelect, which is what setImage receives below.
    if (m_iCurToolIndex == (sheet ? 9 : 6)) {
        // As high as the other boxes: a 640 high page from y 10 would run
        // past the tab's bottom and under the page counter at y 600.
        boxWidth = 770;
        labelX = 605;
        m_bToolBoxSubItemSelect = false;
    } else if (m_StuScanInfo.m_errorCode == 6) {
        // Error code 6 switches to an upright box, 496 wide and 624 high.
        boxWidth = 496;
        boxHeight = 624;
        labelX = 500;
    }
    m_pLablePageNum->setGeometry(labelX, 600, 54, 12);

    // No size, no fit: the view gets no picture and the item its placeholder.
    if (image.width() <= 0 || image.height() <= 0) {
        showNoPicture(sheet);
        update();
        return;
    }
    (sheet ? ui->label_11 : ui->label_9)->hide();
    (sheet ? ui->widget_13 : ui->widget_7)->hide();

    const double w = image.width();
    const double h = image.height();
    // The longer side fills the box. For example, a 2480 by 3508 page in the default box gets
    // 585/3508 ≈ 0.1668 and is drawn about 413 px wide.
    m_dImageScale = w > h ? boxWidth / w : boxHeight / h;
    if (!sheet) {
        // A wide page takes the full box width at x 255 and is centred vertically. An upright page
        // takes the full height at y 10 and is centred in the box width plus 229: for the 413 px
        // page that is (624 - 413) / 2 + 229 ≈ 334.
        if (w > h)
            m_pImageView->setGeometry(255, int((boxHeight - h * m_dImageScale) / 2), boxWidth,
                                      int(h * m_dImageScale));
        else
            m_pImageView->setGeometry(int((boxWidth - w * m_dImageScale) / 2 + 229), 10, int(w * m_dImageScale),
                                      boxHeight);
        // Anchors of the previous page are removed before the new image arrives.
        m_pImageView->removeAnchorItems();
        m_pImageView->setImage(image, m_bToolBoxSubItemSelect);
        // Frames are placed only for g_iAnswerSheetType 0, 1 or 2.
        if (GlobalData::g_iAnswerSheetType >= 0 && GlobalData::g_iAnswerSheetType <= 2)
            showReRecFrames(path, category);
        m_pImageView->viewport()->update();
    }
    update();
}

void JVMainWindows::showNoPicture(bool sheet)
{
    // Shows the prompt and its backing widget and empties the mode's view. Outside sheet mode it
    // also drops the anchors and hides the ReRec button and label.
    QLabel *text = sheet ? ui->label_11 : ui->label_9;
    text->setText(QStringLiteral("未获取完整图像，请将本条记录做删除处理"));
    text->show();
    (sheet ? ui->widget_13 : ui->widget_7)->show();
    if (sheet) {
        ui->imageView->setImage(QImage(), false);
        return;
    }
    m_pImageView->removeAnchorItems();
    m_pImageView->setImage(QImage(), false);
    ui->btn_ReRec->hide();
    ui->label_ReRec->hide();
}

void JVMainWindows::showReRecFrames(const QString &path, int category)
{
    // Any category other than 3 hides the ReRec controls and places no frames.
    if (category != 3) {
        ui->btn_ReRec->hide();
        ui->label_ReRec->hide();
        return;
    }
    ui->btn_ReRec->show();
    // Sized to its text: the cut-out categories size it to their shorter hints.
    ui->label_ReRec->setText(QStringLiteral("请移动红色识别框至答题卡正反面的定位块上再重新识别"));
    ui->label_ReRec->adjustSize();
    ui->label_ReRec->show();
    ui->label_ReRec->raise();
    ui->btn_ReRec->raise();
    // With no current image list, the button stays up but no frames are placed.
    if (m_CurImageList.isEmpty())
        return;
    // Only a path equal to the list's first entry counts as page 0; any other path is page 1.
    const int page = path == m_CurImageList.first() ? 0 : 1;
    // Frames return to default spots when this side shows a different path than last time. The
    // back page is also reset while its frame is still below x 50.
    const bool placeDefault = page == 0 ? path != m_strLastFrontPage
                                        : framesNeverPlaced(1) || path != m_strLastBackPage;
    // Uses m_imageSize, stored by showPicture, so it must run after the image is loaded.
    m_pImageView->setAnchorPlaces(AnchorPlaces::centres(subjectInfo().answerCard(), m_imageSize));
    // Page 0 takes the frames at indexes 0, 2, 6 and 4, and page 1 takes 1, 3, 7 and 5, so the two
    // sides never share a frame.
    m_pImageView->setAnchorItems(m_RectItems[std::size_t(0 + page)], m_RectItems[std::size_t(2 + page)],
                                 m_RectItems[std::size_t(6 + page)], m_RectItems[std::size_t(4 + page)],
                                 placeDefault);
}

void JVMainWindows::showExceptionImage(int category, int index, bool keepScale)
{
    // An empty list only logs and leaves the buttons and view untouched.
    if (m_ExceptionImages.isEmpty()) {
        g_dovavodarLogger(3) << "exceptionImages.size() == 0";
        return;
    }
    const int count = m_ExceptionImages.size();
    // Both buttons start enabled only when there are two or more images, and the clamp then
    // disables the one at an edge. With 3 images, index 5 becomes 2 and Next goes off; index -1
    // becomes 0 and Previous goes off.
    m_pBtnImagePre->setEnabled(count > 1);
    m_pBtnImageNext->setEnabled(count > 1);
    if (index >= count - 1) {
        index = count - 1;
        m_pBtnImageNext->setEnabled(false);
    } else if (index > 0) {
        m_pBtnImagePre->setEnabled(true);
        m_pBtnImageNext->setEnabled(true);
    } else {
        index = 0;
        m_pBtnImagePre->setEnabled(false);
    }

    // Sheet mode stops after the buttons and shows no hint, counter or image.
    if (DeskGlobalData::sheetMode())
        return;
    // Categories 5 and 4 set their own hint. Any other category keeps the label's current text but
    // still shows it.
    if (category == 5)
        ui->label_ReRec->setText(QStringLiteral("请在右侧异常处理栏根据实际作答情况选择选做题"));
    else if (category == 4)
        ui->label_ReRec->setText(QStringLiteral("请在右侧异常处理栏根据实际作答情况勾选客观题"));
    ui->label_ReRec->show();
    ui->label_ReRec->adjustSize();

    // The counter is 1-based: index 2 of 3 reads as page 3 of 3.
    m_pLablePageNum->setText(QStringLiteral("第%1页/共%2页").arg(index + 1).arg(count));
    m_pLablePageNum->setGeometry(m_pImageView->width() / 2 + m_pImageView->x(), 595, 70, 12);
    m_pLablePageNum->show();
    m_pImageView->show();
    m_pLablePageNum->adjustSize();
    m_pImageView->setPixmap(m_ExceptionImages.at(index), keepScale);
}

void JVMainWindows::setPageImages(const QStringList &paths)
{
    // The old pages are replaced. Empty paths are skipped, but a path that fails to load still
    // adds a null image.
    m_HandPageImages.clear();
    for (const QString &path : paths) {
        if (!path.isEmpty())
            m_HandPageImages.append(QImage(path));
    }
    resetPageView();
}

void JVMainWindows::setPageImages(const QVector<QPixmap> &pixmaps)
{
    m_HandPageImages.clear();
    for (const QPixmap &pixmap : pixmaps) {
        // Null pixmaps are skipped and the rest are converted to images.
        if (!pixmap.isNull())
            m_HandPageImages.append(pixmap.toImage());
    }
    resetPageView();
}

void JVMainWindows::setPageImages(const QString &paths)
{
    // The paths are comma-separated and empty pieces are dropped, so "a.png,,b.png" yields two
    // pages.
    setPageImages(paths.split(QLatin1Char(','), Qt::SkipEmptyParts));
}

void JVMainWindows::showHandPage(bool keepScale)
{
    // An index outside the loaded pages leaves the view as it is.
    if (m_iHandPageIndex < 0 || m_iHandPageIndex >= m_HandPageImages.size())
        return;
    const int page = m_iHandPageIndex;
    const QImage &image = m_HandPageImages.at(page);
    if (ui->imageWidget->isHidden())
        ui->imageWidget->show();
    ui->imageView->setImage(image, keepScale);

    const bool sheet = DeskGlobalData::sheetMode();
    const bool objectiveOnExceptionTab = sheet
        ? m_iHandToolIndex == 6 && ui->stackedWidgetMulti->currentIndex() == 0
        : m_iHandToolIndex == 4 && ui->tabCorrection->currentIndex() == 0;
    // When objectiveOnExceptionTab holds, any zoom is reset to scale 1 and zooming is locked.
    // Every other case re-enables zoom.
    if (objectiveOnExceptionTab) {
        ui->imageView->resetTransform();
        ui->imageView->scale(1.0, 1.0);
        ui->imageView->setZoomEnabled(false);
    } else {
        ui->imageView->setZoomEnabled(true);
    }

    // The page score is set only while its label is visible and a score exists for this page.
    if (!m_labelPageScore->isHidden() && page < m_ExceptionScores.size()) {
        const double score = double(m_ExceptionScores.at(page));
        // A whole non-zero score gets one decimal, so 3 shows "3.0". Zero and fractions use up to
        // six significant digits, so 0 shows "0" and 2.5 shows "2.5".
        const bool whole = score != 0 && score == std::floor(score);
        const QString title = page < m_ExceptionTitles.size() ? m_ExceptionTitles.at(page) : QString();
        m_labelPageScore->setText(title
                                  + QStringLiteral("得分: %1").arg(whole ? QString::number(score, 'f', 1)
                                                                         : QString::number(score, 'g', 6)));
        m_labelPageScore->adjustSize();
    }

    // Every page frame is hidden first; the branch below shows at most the current one again.
    setPageItemsVisible(false);
    const QList<QLabel *> scoreLabels{m_labelTotalScore, m_labelScoreTips, m_labelScoreLine};
    // The current page's overlay is added at m_fPageScale and made the only visible overlay. The
    // score labels are raised above the image.
    if (m_bShowNormalStu) {
        if (page < m_HandPageItems.size()) {
            RWPageItem *item = m_HandPageItems.at(page);
            item->setScale(m_fPageScale);
            ui->imageView->addItem(item);
        }
        for (QLabel *label : scoreLabels) {
            label->raise();
            label->show();
        }
        for (int i = 0; i < m_HandPageItems.size(); ++i)
            m_HandPageItems.at(i)->setVisible(i == page);
    } else {
        for (QLabel *label : scoreLabels)
            label->hide();
        for (RWPageItem *item : qAsConst(m_HandPageItems))
            item->hide();
        // The frame appears only for tool index 0 in sheet mode or 3 otherwise. It spans the whole
        // image, with anchor centres computed for this image's size.
        if (m_iHandToolIndex == (sheet ? 0 : 3) && page < m_HandPageRectItems.size()) {
            RWPageRectItem *frame = m_HandPageRectItems.at(page);
            ui->imageView->addItem(frame);
            frame->setPageRect(QRectF(QPointF(0, 0), QSizeF(image.size())),
                               AnchorPlaces::centres(subjectInfo().answerCard(), image.size()));
            frame->show();
        }
    }
    ui->imageView->update();
    ui->imageView->viewport()->update();
}

void JVMainWindows::setHandStudentScore(StudentItemInfo &student)
{
    // Objective answers go in first, then fill-in blanks as type 3 and answered questions as type
    // 4. The total comes from studentTotalScore and is written back into student.score.
    const RWStudentInfo &answers = student.stuInfo;
    for (const ObjectInfo &item : answers.objects)
        setObjectItemAnswer(item.ix, item.val);
    for (const FillBlankInfo &item : answers.fillBlanks)
        setSubjectItemScore(item.ix, item.blockIndex, double(item.score), 3);
    for (const AnswerQuestionInfo &item : answers.answerQuestions)
        setSubjectItemScore(item.ix, item.blockIndex, double(item.score), 4);

    student.score = studentTotalScore(student.stuInfo);
    m_labelTotalScore->setText(totalScoreText(student.score));
    // The tips sit 20 px right of the image widget's left edge, at y 50.
    m_labelScoreTips->move(ui->imageWidget->x() + 20, 50);
    m_labelScoreTips->setText(
        QStringLiteral("tips:如需修改分数，客观题请修改答案，填空题请修改对错，主观题请直接修改分数"));
    m_labelTotalScore->adjustSize();
    m_labelScoreTips->adjustSize();
}

void JVMainWindows::setObjectItemAnswer(int questionNumber, int answerMask)
{
    // Each page's blocks are binary-searched by their first and last question. For blocks covering
    // 1-5, 6-10 and 11-15, question 8 hits mid 1 at once. Every page is searched, so a question is
    // set wherever a block holds it.
    for (RWPageItem *item : qAsConst(m_HandPageItems)) {
        // The outlines are sorted by their first question.
        const QVector<RWRectItem *> &blocks = item->objectItems;
        int low = 0;
        int high = blocks.size() - 1;
        while (low <= high) {
            const int mid = (low + high) / 2;
            RWRectItem *block = blocks.at(mid);
            if (questionNumber < block->ixList.first()) {
                high = mid - 1;
            } else if (questionNumber > block->ixList.last()) {
                low = mid + 1;
            } else {
                // The question's position in ixList picks the row, and the mask's bits give the
                // chosen options. The block's section box then gains the objective score for that
                // mask.
                block->setChoiceAnswer(block->ixList.indexOf(questionNumber), bitsToIndexes(answerMask));
                if (RWSpinBoxItem *box = item->scoreBoxes.value(block->sectionIndex))
                    box->addScore(subjectInfo().scoreUtil.getObjectScore(questionNumber, QString(), answerMask));
                break;
            }
        }
    }
}

void JVMainWindows::setSubjectItemScore(int questionNumber, const QString &blockIndex, double score, int type)
{
    // Set only by type 4, where it decides whether the group search below runs.
    bool matched = false;
    for (RWPageItem *item : qAsConst(m_HandPageItems)) {
        if (type == 3) {
            for (RWSectionItem *section : qAsConst(item->fillBlankSections)) {
                for (RWRectItem *blank : qAsConst(section->items)) {
                    // A blank matches on its first question number together with blockIndex; an
                    // empty ixList yields 0.
                    if (blank->ixList.value(0) != questionNumber || blank->blockIndex != blockIndex)
                        continue;
                    if (auto *button = static_cast<RWButtonItem *>(blank->attachedItem)) {
                        // A positive score shows the right mark and checks the button; zero or
                        // less shows the wrong mark.
                        const QImage &mark = score > 0 ? m_imgMarkRight : m_imgMarkWrong;
                        button->setImage(mark);
                        button->setHoverImage(mark);
                        button->setChecked(score > 0);
                    }
                    // The section's box accumulates every matching blank's score.
                    if (RWSpinBoxItem *box = item->scoreBoxes.value(section->sectionIndex))
                        box->addScore(score);
                }
            }
        } else if (type == 4) {
            // Type 4 sets, rather than adds, every AnswerQuestion box matching the number and
            // blockIndex.
            for (RWSpinBoxItem *box : qAsConst(item->scoreBoxes)) {
                if (box->type == QLatin1String("AnswerQuestion") && box->ix == questionNumber
                    && box->blockIndex == blockIndex) {
                    box->setScore(score);
                    matched = true;
                }
            }
        }
    }
    // Only a type 4 question that matched no box goes on to the group search.
    if (type != 4 || matched)
        return;
    // A group's questions share the box of its first one; the question the
    // student did not choose scores nothing and must not wipe the other's.
    const QVector<int> group = groupIndexesOf(questionNumber, blockIndex);
    if (group.isEmpty() || score <= 0)
        return;
    for (RWPageItem *item : qAsConst(m_HandPageItems)) {
        for (RWSpinBoxItem *box : qAsConst(item->scoreBoxes)) {
            // The score is set on every AnswerQuestion box whose question belongs to the group.
            if (box->type == QLatin1String("AnswerQuestion") && group.contains(box->ix))
                box->setScore(score);
        }
    }
}

void JVMainWindows::setPageScoreLabelVisible(int category)
{
    // Outside hand marking the label stays hidden and m_bShowNormalStu is left as it is. Otherwise
    // the label shows for categories 7 and 8 in sheet mode (5 and 6 elsewhere), and
    // m_bShowNormalStu is cleared either way, so showHandPage takes its frame branch.
    m_labelPageScore->hide();
    if (!DeskGlobalData::handMarking())
        return;
    const bool scored = DeskGlobalData::sheetMode() ? category == 7 || category == 8 : category == 5 || category == 6;
    if (scored)
        m_labelPageScore->show();
    m_bShowNormalStu = false;
}

void JVMainWindows::setPageItemsVisible(bool visible)
{
    for (RWPageRectItem *frame : qAsConst(m_HandPageRectItems))
        frame->setVisible(visible);
}

int JVMainWindows::runPopUp(const QString &title, const QString &message, bool withCancel, const QString &okText)
{
    JVPopUpWindows popUp(this);
    // The pop-up's fourth argument is the inverse of withCancel, and its result is returned
    // unchanged.
    return popUp.ShowMessageBox(message, title, okText, !withCancel);
}

bool JVMainWindows::showPopMessage(const QString &title, const QString &message, bool withCancel,
                                   const QString &okText)
{
    // The wait form, with empty text, is the dimmed backdrop behind the pop-up.
    ShowWaitForm(QString(), false, 0);
    const int answer = runPopUp(title, message, withCancel, okText);
    // The backdrop is modal: left up, it would block the window.
    m_pWaitForm->hide();
    // An answer of 0 drops the unsaved scores and returns false; any other answer returns true.
    if (answer == 0) {
        m_UnsavedScoreInfo.clear();
        return false;
    }
    return true;
}
