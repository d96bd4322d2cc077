/*
 * Shows the selected review item in the Normal, Hand and Sheet modes. ShowErrorItem serves Normal
 * mode and showMultiErrorItem serves Hand and Sheet. Each marks the item's row, copies the item
 * into m_StuScanInfo and branches three ways: an item without images shows the empty state, a
 * panel category loads the template student and fills an exception panel with its cut-outs in
 * m_ExceptionImages, and any other category sets m_CurImageList and its own controls before
 * showing the first page. m_iHandToolIndex records the shown category; it decides transform resets
 * and is read by the next and previous image slots, which step through m_CurImageList or, for
 * cut-out categories, the exception images.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "ExceptionItemName.h"
#include "GlobalData.h"
#include "RWExceptionPanel.h"
#include "RWGraphicsView.h"
#include "RWPageItem.h"
#include "RWSubjectInfo.h"
#include "ReRecBlock.h"
#include "RiskTitle.h"
#include "TNToolBoxItem.h"
#include "TopicKey.h"
#include "ui_MainWindows.h"

#include <QSignalBlocker>

// Showing the selected exception.

namespace {

using Mode = ReviewLoader::Mode;

int objectiveCategory(Mode mode)
{
    // The category whose rows are marked one below the item index: 6 in Sheet mode, 4 otherwise.
    return mode == Mode::Sheet ? 6 : 4;
}

// The shown item's row marked, every other row plain.
void markRows(TNToolBoxItem *group, int selectedRow)
{
    // Every row is painted plain first so only the selected row differs; an out-of-range row, such
    // as -1, leaves all rows plain.
    group->SetSubItemsBackground(
        QBrush(QColor(255, 255, 255, 255), QPixmap(QStringLiteral(":/Sheetdesk/Resources/img/selected1.png"))));
    if (selectedRow >= 0 && selectedRow < group->GetSubItemCount())
        group->SetSubItemBackground(
            selectedRow,
            QBrush(QColor(221, 244, 253, 255), QPixmap(QStringLiteral(":/Sheetdesk/Resources/img/selected.png"))));
}

// The template student: the item's recorded answers, else the database's.
void loadTemplateStudent(RWDataManager &data, const StuScanInfo &item)
{
    RWStudentInfo *student = currentStudentInfo();
    student->reset();
    // The item's stored answer JSON takes precedence; only when it is empty does the data manager
    // load answers by the item's number.
    if (!item.m_answerInfo.isEmpty())
        student->fromJson(item.m_answerInfo.toUtf8());
    else
        data.loadStudentAnswer(item.m_sysid);
}

} // namespace

void JVMainWindows::showImagePageCounter()
{
    // One-based page of total, e.g. index 0 of a three-image list shows page 1 of 3.
    m_pLablePageNum->setText(
        QStringLiteral("第%1页/共%2页").arg(m_iCurImageIndex + 1).arg(m_CurImageList.size()));
    m_pLablePageNum->adjustSize();
    m_pLablePageNum->show();
}

void JVMainWindows::centreReRecHint()
{
    QLabel *label = ui->label_ReRec_2;
    label->adjustSize();
    // Centres the label between the 240-pixel left column and the detail panel, e.g. tab 1200,
    // panel 170, label 400 gives 240 + 390 / 2 = 435.
    const int x = 240 + (ui->tabWidget->width() - 240 - ui->widget_DetailInfo_2->width() - label->width()) / 2;
    label->move(x, 5);
}

void JVMainWindows::OnShowNextImage()
{
    const bool sheets = DeskGlobalData::sheetMode();
    // Cut-out categories are 6 and 7 in sheet mode and 4 and 5 otherwise; they step through
    // exception images instead of pages.
    const int cutOuts = sheets ? 6 : 4;
    if (m_iHandToolIndex == cutOuts || m_iHandToolIndex == cutOuts + 1) {
        nextExceptionImage(m_iHandToolIndex);
        return;
    }
    // Stays on the last page; m_strLastBackPage records the last page reached going forward.
    if (m_CurImageList.isEmpty() || m_iCurImageIndex >= m_CurImageList.size() - 1)
        return;
    ++m_iCurImageIndex;
    m_strCurImagePath = m_CurImageList.at(m_iCurImageIndex);
    m_strLastBackPage = m_strCurImagePath;
    showPicture(m_strCurImagePath, m_iHandToolIndex);
    // Sheet mode has no step buttons or counter to update.
    if (!sheets) {
        m_pBtnImagePre->setEnabled(m_iCurImageIndex != 0);
        m_pBtnImageNext->setEnabled(m_iCurImageIndex != m_CurImageList.size() - 1);
        showImagePageCounter();
    }
}

void JVMainWindows::OnShowPreImage()
{
    const bool sheets = DeskGlobalData::sheetMode();
    const int cutOuts = sheets ? 6 : 4;
    if (m_iHandToolIndex == cutOuts || m_iHandToolIndex == cutOuts + 1) {
        preExceptionImage(m_iHandToolIndex);
        return;
    }
    // Stays on the first page; m_strLastFrontPage records the last page reached going back.
    if (m_iCurImageIndex <= 0 || m_iCurImageIndex > m_CurImageList.size())
        return;
    --m_iCurImageIndex;
    m_strCurImagePath = m_CurImageList.at(m_iCurImageIndex);
    m_strLastFrontPage = m_strCurImagePath;
    showPicture(m_strCurImagePath, m_iHandToolIndex);
    if (!sheets) {
        m_pBtnImagePre->setEnabled(m_iCurImageIndex != 0);
        m_pBtnImageNext->setEnabled(m_iCurImageIndex != m_CurImageList.size() - 1);
        showImagePageCounter();
    }
}

void JVMainWindows::ShowErrorItem(int category, int index)
{
    // Every control that only some categories use is hidden first; the branches below show what
    // their category needs.
    ui->exceptionPanel->hide();
    m_CurImageList.clear();
    ui->label_9->hide();
    ui->widget_7->hide();
    // The review's empty state, left from before the lists filled, would
    // show beside the page; the review tab shows it again while empty.
    ui->label_10->hide();
    ui->widget_8->hide();
    m_pBtnLackReset->hide();
    m_pBtnReset->hide();
    ui->btn_ChageSysid->show();

    // The transform resets when the category changes, and always in category 4, where zoom is also
    // disabled.
    if (category != m_iHandToolIndex)
        m_pImageView->resetTransform();
    const int previous = m_iHandToolIndex;
    m_iHandToolIndex = category;
    if (category == 4)
        m_pImageView->resetTransform();
    m_pImageView->setZoomEnabled(category != 4);

    // The re-recognition guid is cleared for every item; category 3 sets it again.
    GlobalData::g_pReRecBlock->guid.clear();
    ui->btn_ReRec->hide();
    ui->label_ReRec->hide();
    m_pImageView->setPosCheckEnabled(false);

    // In category 4 the marked row is one below the item index.
    if (category >= 0 && category < m_ToolBoxItemList.size())
        markRows(m_ToolBoxItemList.at(category), category == 4 ? index + 1 : index);

    // An invalid category or index hides the counter, sets risk level 3 and leaves m_StuScanInfo
    // unchanged.
    if (category < 0 || category >= int(m_ErrorInfoList.size()) || index < 0
        || index >= m_ErrorInfoList.at(std::size_t(category)).size()) {
        m_pLablePageNum->hide();
        ui->riskTitle->setLevel(3);
        return;
    }
    m_StuScanInfo = m_ErrorInfoList.at(std::size_t(category)).at(index);
    const StuScanInfo &item = m_StuScanInfo;

    // An item without any images shows the empty-state widgets instead of a page.
    if (item.m_ocrImagePaths.isEmpty() && item.m_imagePaths.isEmpty()) {
        showPicture(QString(), -1);
        ui->label_9->show();
        ui->widget_7->show();
        return;
    }

    // Categories 4 and 5 use the exception panel in place of the detail panel.
    const bool panel = category == 4 || category == 5;
    ui->exceptionPanel->setVisible(panel);
    ui->widget_DetailInfo->setVisible(!panel);
    if (panel) {
        showNormalPanelItem(category, previous);
        return;
    }

    ui->riskTitle->setLevel(0);
    showNormalCategory(category);

    m_strCurImagePath = m_CurImageList.value(0);
    m_iExceptionImageIndex = 0;
    m_iCurImageIndex = 0;
    showPicture(m_strCurImagePath, m_iHandToolIndex);
    // Category 3 places the rectangles on the first page and, when there is a second page, on it
    // with the flag set.
    if (category == 3) {
        resetRectsPos(m_CurImageList.value(0), false);
        if (m_CurImageList.size() > 1)
            resetRectsPos(m_CurImageList.at(1), true);
    }
    // With a single image both step buttons end up disabled; the view always opens on the first
    // page.
    m_pBtnImageNext->setEnabled(m_CurImageList.size() != 1);
    m_pBtnImagePre->setEnabled(false);
    showImagePageCounter();
}

// Normal mode's panel item: the objective or optional-question exceptions
// beside their cut-outs.
void JVMainWindows::showNormalPanelItem(int category, int previous)
{
    const StuScanInfo &item = m_StuScanInfo;
    // The OCR pages joined into one string, from which the cut-outs are generated.
    const QString pages = ReviewLoader::joinPaths(item.m_ocrImagePaths);
    loadTemplateStudent(m_dataManager, item);
    ui->exceptionPanel->setGeometry(width() - 200, 0, 200, 640);
    m_pBtnImageNext->setGeometry(845, 232, 26, 150);
    m_pImageView->setGeometry(260, 20, 600, 450);
    ui->exceptionPanel->setExamNumber(item.m_sysid);
    RWStudentInfo *student = currentStudentInfo();
    // Category 5 shows panel page 0 with the optional-question exceptions; category 4 shows page 1
    // with the objective ones.
    if (category == 5) {
        ui->exceptionPanel->setPage(0);
        ui->exceptionPanel->setOptionalExceptions(
            student->genChooseTopicExceptInfos(item.m_chooseTopicExcept, pages));
        m_ExceptionImages = student->getChooseTopicExceptImages();
    } else {
        ui->exceptionPanel->setPage(1);
        const QVector<ObjectInfo> objects = student->setObjectExcept(item.m_objectExcept.toUtf8());
        m_ExceptionImages = student->genObjectExceptImages(pages);
        ui->exceptionPanel->setObjectExceptions(objects);
    }
    // The last argument is true only when the same panel category was already shown before this
    // item.
    showExceptionImage(category, 0, (previous == 4 || previous == 5) && previous == category);
}

// Normal mode: the item's images, number and controls for its category.
void JVMainWindows::showNormalCategory(int category)
{
    const StuScanInfo &item = m_StuScanInfo;
    // Category 3 shows the raw image paths with the detail panel disabled; answer sheet types 0 to
    // 2 also enable position checking and hide the submit button.
    if (category == 3) {
        if (GlobalData::g_iAnswerSheetType >= 0 && GlobalData::g_iAnswerSheetType <= 2) {
            m_pImageView->setPosCheckEnabled(true);
            GlobalData::g_pReRecBlock->guid = item.m_guid.toUtf8();
            ui->btn_ChageSysid->hide();
        }
        m_CurImageList = item.m_imagePaths;
        ui->lineEdit_2->setText(item.m_sysid);
        ui->widget_DetailInfo->setEnabled(false);
        // Beside the page, where the handled category's wider page moved it from.
        m_pBtnImageNext->setGeometry(879, 232, 26, 150);
    } else if (category == 6) {
        // Error code 4 shows the lack-reset button; codes 6 and 9 show the reset button.
        if (item.m_errorCode == 4) {
            m_pBtnLackReset->show();
        } else if (item.m_errorCode == 6 || item.m_errorCode == 9) {
            m_pBtnReset->show();
            m_pBtnReset->raise();
        }
        m_CurImageList = item.m_ocrImagePaths;
        m_pBtnImageNext->setGeometry(1040, 232, 26, 150);
        ui->widget_DetailInfo->setEnabled(false);
        ui->widget_DetailInfo->hide();
    } else {
        m_CurImageList = item.m_ocrImagePaths;
        ui->lineEdit_2->setText(item.m_sysid);
        // Category 2 leaves the detail panel and its submit button disabled.
        ui->widget_DetailInfo->setEnabled(category != 2);
        if (category != 2)
            ui->btn_ChageSysid->setEnabled(true);
        m_pBtnImageNext->setGeometry(879, 232, 26, 150);
    }
}

void JVMainWindows::ShowHandErrorItem(int category, int index)
{
    showMultiErrorItem(Mode::Hand, category, index);
}

void JVMainWindows::ShowSheetErrorItem(int category, int index)
{
    showMultiErrorItem(Mode::Sheet, category, index);
}

void JVMainWindows::showMultiErrorItem(Mode mode, int category, int index)
{
    const bool hand = mode == Mode::Hand;
    // Unsaved scores are dealt with before the shown item is replaced.
    onDealUnsavedScore();
    m_bShowNormalStu = false;

    m_CurImageList.clear();
    hideItemControls(mode);
    // Default image width; the handled category and panel categories widen it later.
    ui->imageWidget->setFixedWidth(650);

    if (category != m_iHandToolIndex)
        ui->imageView->resetTransform();
    m_iHandToolIndex = category;

    GlobalData::g_pReRecBlock->guid.clear();
    // Sheet mode turns position checking off here; Hand mode leaves it as it was.
    if (!hand)
        ui->imageView->setPosCheckEnabled(false);

    const QList<TNToolBoxItem *> &groups = reviewGroups(mode);
    if (category >= 0 && category < groups.size())
        markRows(groups.at(category), category == objectiveCategory(mode) ? index + 1 : index);

    RiskTitle *risk = hand ? ui->riskTitle_2 : ui->riskTitleMulti;
    // An invalid category or index hides the sheet exception panel, sets risk level 3 and leaves
    // m_StuScanInfo unchanged.
    if (category < 0 || category >= ReviewLoader::categoryCount(mode) || index < 0
        || index >= reviewList(mode, category).size()) {
        if (!hand)
            ui->exceptionPanelMulti->hide();
        risk->setLevel(3);
        return;
    }
    m_StuScanInfo = reviewList(mode, category).at(index);
    const StuScanInfo &item = m_StuScanInfo;

    if (item.m_ocrImagePaths.isEmpty() && item.m_imagePaths.isEmpty()) {
        showNoItemImages(mode);
        return;
    }

    // Loaded only for items with images, and before the panel branch, which reads the template
    // student.
    loadItemStudent(mode, item);

    // Panel categories are 4 to 6 in Hand and 6 to 8 in Sheet: the first objective, the next
    // optional, the last subjective.
    const int firstPanel = hand ? 4 : 6;
    const bool panel = category >= firstPanel && category <= firstPanel + 2;
    RWExceptionPanel *exceptionPanel = hand ? ui->exceptionHandPanel : ui->exceptionPanelMulti;
    QWidget *detail = hand ? ui->widget_DetailInfo_3 : ui->widget_DetailInfo_2;
    exceptionPanel->setVisible(panel);
    detail->setVisible(!panel);
    if (panel) {
        showPanelItem(mode, category);
        return;
    }

    risk->setLevel(0);
    m_CurImageList = item.m_ocrImagePaths;
    // The handled category hides the detail panel and widens the image to the window width minus
    // 245.
    if (category == ExceptionItemName::handledCategory(mode)) {
        detail->setEnabled(false);
        detail->hide();
        ui->imageWidget->setFixedWidth(width() - 245);
    }
    if (hand)
        showHandCategory(category);
    else
        showSheetCategory(category);

    m_strCurImagePath = m_CurImageList.value(0);
    m_iExceptionImageIndex = 0;
    m_iCurImageIndex = 0;
    ui->imageWidget->show();
    setPageImages(m_CurImageList);
    // Hand category 3 places the rectangles on the first page and, when present, the second.
    if (hand && category == 3) {
        resetRectsPos(m_CurImageList.value(0), false);
        if (m_CurImageList.size() > 1)
            resetRectsPos(m_CurImageList.at(1), true);
    }
    OnStuNumChage(QString());
}

// The controls of the mode's item view that only some items show.
void JVMainWindows::hideItemControls(Mode mode)
{
    if (mode == Mode::Hand) {
        ui->exceptionHandPanel->hide();
        ui->btn_ChageSysid_2->show();
        ui->btnHandReRec->hide();
        ui->labelReRecTip->hide();
        ui->btnReHandle->hide();
    } else {
        for (QWidget *widget : {static_cast<QWidget *>(ui->label_11), ui->widget_13,
                                static_cast<QWidget *>(m_pBtnSheetLackReset), static_cast<QWidget *>(m_pBtnSheetReset),
                                static_cast<QWidget *>(ui->btnReHandle), static_cast<QWidget *>(ui->btn_ReRec_2),
                                static_cast<QWidget *>(ui->label_ReRec_2), static_cast<QWidget *>(ui->btn_ChageSysid_4),
                                static_cast<QWidget *>(m_pSheetTipLabel)})
            widget->hide();
    }
}

// An item without images: no page of the previous item stays in view.
void JVMainWindows::showNoItemImages(Mode mode)
{
    if (mode == Mode::Hand) {
        // Not the previous student's pages beside this student's number.
        setPageImages(QStringList());
        ui->imageView->setPixmap(QPixmap(), false);
    } else {
        showPicture(QString(), -1);
        ui->label_11->show();
        ui->widget_13->show();
    }
}

// The item's student made the template student, the page scores cleared.
void JVMainWindows::loadItemStudent(Mode mode, const StuScanInfo &item)
{
    RWStudentInfo *student = currentStudentInfo();
    // The number is set before the answers load; Hand mode also fills the choose topics and
    // objects first.
    student->stuSysId = item.m_sysid;
    if (mode == Mode::Hand) {
        subjectInfo().fillStudentChooseTopics();
        subjectInfo().fillStudentObjects();
    }
    loadTemplateStudent(m_dataManager, item);

    // Page scores and the exception lists are cleared because showPanelItem appends to them for
    // the new item.
    for (RWPageItem *page : qAsConst(m_HandPageItems))
        page->resetScores();
    m_UnsavedScoreInfo.clear();
    m_ExceptionTitles.clear();
    m_ExceptionScores.clear();
    m_labelPageScore->setText(QString());
}

// The item's number into a search edit; blocked, the edit's search is not run.
void JVMainWindows::writeItemNumber(QLineEdit *number, bool blocked)
{
    // With a null object the blocker blocks nothing, so the edit's signals run.
    const QSignalBlocker blocker(blocked ? number : nullptr);
    number->setText(m_StuScanInfo.m_sysid);
}

// Hand mode: the item's number, controls and page score for its category.
void JVMainWindows::showHandCategory(int category)
{
    const StuScanInfo &item = m_StuScanInfo;
    const int handled = ExceptionItemName::handledCategory(Mode::Hand);
    // Categories 0 and 1 enable number editing and the submit button; category 2 shows the number
    // only.
    if (category == 0 || category == 1) {
        writeItemNumber(ui->editStuNo, true);
        ui->widget_DetailInfo_3->setEnabled(true);
        ui->btn_ChageSysid_2->setEnabled(true);
    } else if (category == 2) {
        writeItemNumber(ui->editStuNo, true);
        ui->widget_DetailInfo_3->setEnabled(false);
    } else if (category == 3) {
        // Category 3 shows the raw image paths and sets the re-recognition guid with its button
        // and tip.
        m_CurImageList = item.m_imagePaths;
        writeItemNumber(ui->editStuNo, false);
        ui->widget_DetailInfo_3->setEnabled(false);
        GlobalData::g_pReRecBlock->guid = item.m_guid.toUtf8();
        ui->btnHandReRec->show();
        ui->labelReRecTip->show();
    } else if (category == handled) {
        const int code = item.m_errorCode;
        // The re-handle button shows for error codes 4, 6, 9 and 10 only.
        ui->btnReHandle->setVisible(code == 4 || code == 6 || code == 9 || code == 10);
    }
    setPageScoreLabelVisible(category);
}

// Sheet mode: the item's number and the controls of its category.
void JVMainWindows::showSheetCategory(int category)
{
    const StuScanInfo &item = m_StuScanInfo;
    const int handled = ExceptionItemName::handledCategory(Mode::Sheet);
    // Category 0 shows the raw image paths; answer sheet types 0 to 2, or hand marking, turn on
    // position checking and re-recognition in place of the submit button.
    if (category == 0) {
        m_CurImageList = item.m_imagePaths;
        writeItemNumber(ui->lineEdit_9, false);
        ui->widget_DetailInfo_2->setEnabled(false);
        const int type = GlobalData::g_iAnswerSheetType;
        if ((type >= 0 && type <= 2) || DeskGlobalData::handMarking()) {
            ui->imageView->setPosCheckEnabled(true);
            GlobalData::g_pReRecBlock->guid = item.m_guid.toUtf8();
            ui->btn_ChageSysid_4->hide();
            ui->btn_ReRec_2->show();
            ui->label_ReRec_2->setText(QStringLiteral("请移动红色识别框至答题卡正反面的定位块上再重新识别"));
            ui->label_ReRec_2->show();
            centreReRecHint();
            ui->label_ReRec_2->raise();
        }
    } else if (category == 1) {
        // Category 1 keeps both number edits disabled, so the correction takes only the paper
        // choice.
        m_CurImageList = item.m_imagePaths;
        writeItemNumber(ui->lineEdit_9, false);
        ui->widget_DetailInfo_2->setEnabled(true);
        ui->btn_ChageSysid_4->show();
        ui->btn_ChageSysid_4->setEnabled(true);
        ui->lineEdit_9->setEnabled(false);
        ui->lineEdit_8->setEnabled(false);
    } else if (category == 2 || category == 3) {
        // Categories 2 and 3 enable both number edits and the submit button; the number is written
        // without running the search.
        writeItemNumber(ui->lineEdit_9, true);
        ui->widget_DetailInfo_2->setEnabled(true);
        ui->btn_ChageSysid_4->setEnabled(true);
        ui->lineEdit_9->setEnabled(true);
        ui->lineEdit_8->setEnabled(true);
        ui->btn_ChageSysid_4->show();
        ui->btn_ChageSysid_4->raise();
    } else if (category == 4 || category == 5) {
        writeItemNumber(ui->lineEdit_9, true);
        ui->widget_DetailInfo_2->setEnabled(false);
        if (category == 4) {
            // Sheet 1 shows the first-sheet text; any other sheet the second.
            m_pSheetTipLabel->setText(item.m_sheet == 1 ? QStringLiteral("第一张") : QStringLiteral("第二张"));
            m_pSheetTipLabel->show();
            // Above the image area, which joins the tab after the label.
            m_pSheetTipLabel->raise();
        } else {
            ui->label_ReRec_2->hide();
        }
    } else if (category == handled) {
        // Error code 4 shows the sheet lack-reset button and its hint; codes 6, 9 and 10 show the
        // re-handle button; any other code blanks the hint.
        if (item.m_errorCode == 4) {
            m_pBtnSheetLackReset->show();
            m_pBtnSheetLackReset->setEnabled(true);
            m_pBtnSheetLackReset->raise();
            ui->label_ReRec_2->setText(
                QStringLiteral("如果存在缺考误处理现象，请通过右上角缺考重新处理按钮对误处理的考生试卷进行重新处理"));
            ui->label_ReRec_2->show();
            centreReRecHint();
        } else if (item.m_errorCode == 6 || item.m_errorCode == 9 || item.m_errorCode == 10) {
            ui->btnReHandle->show();
            ui->btnReHandle->raise();
        } else {
            ui->label_ReRec_2->setText(QString());
        }
    }
}

void JVMainWindows::showPanelItem(Mode mode, int category)
{
    const bool hand = mode == Mode::Hand;
    const StuScanInfo &item = m_StuScanInfo;
    RWExceptionPanel *panel = hand ? ui->exceptionHandPanel : ui->exceptionPanelMulti;
    const QString pages = ReviewLoader::joinPaths(item.m_ocrImagePaths);
    panel->setExamNumber(item.m_sysid);
    // Default panel size; the optional-question category widens it below.
    panel->setGeometry(width() - 190, 0, 190, 640);
    RWStudentInfo *student = currentStudentInfo();
    const int firstPanel = hand ? 4 : 6;

    if (category == firstPanel + 1) {
        panel->setPage(0);
        if (hand)
            panel->setGeometry(width() - 210, 0, 205, 640);
        else
            panel->setGeometry(width() - 230, 0, 230, 640);
        // Sheet mode's optional category fixes the image width at 595 and keeps it, as the width
        // update at the end skips this case.
        if (!hand)
            ui->imageWidget->setFixedWidth(595);
        QVector<RWChooseTopicRet> records = student->genChooseTopicExceptInfos(item.m_chooseTopicExcept, pages);
        // In Hand mode or hand marking each optional question's score is copied from the student's
        // answers into its record and m_ExceptionScores.
        if (hand || DeskGlobalData::handMarking()) {
            for (RWChooseTopicRet &record : records) {
                for (int ix : qAsConst(record.ixList)) {
                    const QString key = getTopicKey(ix, QStringLiteral("0"));
                    const float score = student->answerQuestions.value(key).score;
                    record.scores.insert(key, double(score));
                    m_ExceptionScores.append(score);
                }
            }
            panel->setHandChooseExceptions(records);
        } else {
            panel->setOptionalExceptions(records);
        }
        m_ExceptionImages = student->getChooseTopicExceptImages();
    } else if (category == firstPanel) {
        panel->setPage(1);
        const QVector<ObjectInfo> objects = student->setObjectExcept(item.m_objectExcept.toUtf8());
        m_ExceptionImages = student->genObjectExceptImages(pages);
        panel->setObjectExceptions(objects);
        // Hand mode adds a title and an objective score per object, in the panel's order.
        if (hand) {
            for (const ObjectInfo &object : objects) {
                m_ExceptionTitles.append(QStringLiteral("第%1题").arg(object.num));
                m_ExceptionScores.append(float(subjectInfo().scoreUtil.getObjectScore(object.ix, QString(), object.val)));
            }
        }
    } else {
        const QVector<AnswerQuestionInfo> records = student->genSubjectExceptInfos(item.m_errorData, pages);
        m_ExceptionImages.clear();
        // Only records with an image add an image and a score, so both lists stay aligned by
        // index.
        for (const AnswerQuestionInfo &record : records) {
            if (!record.image.isNull()) {
                m_ExceptionImages.append(QPixmap::fromImage(record.image));
                m_ExceptionScores.append(record.score);
            }
        }
        panel->setSubjectExceptions(records);
        panel->setPage(2);
    }
    // The image area fills what the panel leaves, e.g. window 1280 and panel 205 give 815.
    if (hand || category != firstPanel + 1)
        ui->imageWidget->setFixedWidth(width() - panel->width() - 260);
    setPageScoreLabelVisible(category);
    setPageImages(m_ExceptionImages);
}
