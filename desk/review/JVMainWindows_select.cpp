/*
 * Handles choosing a review category and an item in it, and the action buttons on each item row,
 * for the Normal, Hand and Sheet review modes. The three tool-index slots all lead to
 * openCategory, which clears the view, rebuilds the category's rows, sizes its group, restyles
 * every header and then shows the current item. OnSelectErrorItem and OnDeleteItem decode the
 * clicked button's object name through ExceptionItemName. A selection is shown once the click has
 * returned. An action deals with the row's item, reloads that mode's lists and reopens the
 * category. Setting m_bKeepItemIndex to 1 before a reload makes the next openCategory keep
 * m_iCurItemIndex instead of resetting it to 0.
 */
#include "JVMainWindows.h"

#include "DeskGlobalData.h"
#include "ExceptionItemName.h"
#include "RWGraphicsView.h"
#include "ScanErrorInfo.h"
#include "TNToolBox.h"
#include "TNToolBoxItem.h"
#include "ui_MainWindows.h"

#include <QDebug>
#include <QPushButton>

// Category and item selection and the item actions.

namespace {

using Mode = ReviewLoader::Mode;
using Role = ExceptionItemName::Role;

// Per-mode sizes of the category tool box: width of headers and rows, allowance added to the rows'
// total height before comparing it with height, and height as the container's fixed height.
struct BoxSize
{
    int width;
    int allowance;
    int height;
};

BoxSize boxSize(Mode mode)
{
    switch (mode) {
    case Mode::Normal: return {220, 192, 604};
    case Mode::Hand: return {240, 192, 564};
    case Mode::Sheet: return {240, 160, 604};
    }
    // Reached only for a mode outside the three cases, giving all-zero sizes.
    return {};
}

QString headerStyle(bool selected)
{
    // A selected header gets white text and the selection picture; every other header gets grey
    // text and the plain picture.
    const QString normal = selected ? QStringLiteral("color:rgb(255, 255, 255);"
                                                     "border-image:url(:/Sheetdesk/Resources/img/toolboxselect.png);")
                                    : QStringLiteral("color:rgb(102, 102, 102);"
                                                     "border-image:url(:/Sheetdesk/Resources/img/toolbox.png);");
    // The open header keeps its downward arrow under the mouse; the hover
    // picture's arrow points right, as on a closed header.
    const QString hover = selected ? QStringLiteral("url(:/Sheetdesk/Resources/img/toolboxselect.png)")
                                   : QStringLiteral("url(:/Sheetdesk/Resources/img/toolboxhover.png)");
    // Shared button settings come first, then the state's border image, then the hover and pressed
    // rules, which both use white text.
    return QStringLiteral("QPushButton{border-color:rgb(216, 216, 216);font-size:14px;"
                          "font-family:\"Microsoft YaHei\";text-align:left;padding-left:15px;")
        + normal + QStringLiteral("}QPushButton:hover{color:rgb(255, 255, 255);border-image:") + hover
        + QStringLiteral(";}QPushButton:pressed{color:rgb(255, 255, 255);"
                         "border-image:url(:/Sheetdesk/Resources/img/toolboxselect.png);}");
}

// Whether the actions of the mode include this button; absent is its flag.
bool isAction(Mode mode, const ExceptionItemName::Decoded &d, bool &absent)
{
    // Undecodable names and item rows are never actions.
    if (!d.isValid() || d.role == Role::Item)
        return false;
    // absent is written for every valid non-item decode and is true only for Role::Action, so the
    // caller's initial value never survives here.
    absent = d.role == Role::Action;
    // SecondAction is accepted in any category; Action only up to the mode's last action category,
    // e.g. an Action button in category 4 is refused in Normal but accepted in Hand.
    if (d.role == Role::SecondAction)
        return true;
    switch (mode) {
    case Mode::Normal: return d.category <= 3;
    case Mode::Hand: return d.category <= 4;
    case Mode::Sheet: return d.category <= 5;
    }
    return false;
}

// The item a button was built for: its guid, or its number and page.
bool isButtonItem(const QObject *button, const StuScanInfo &item)
{
    // A button carrying rowGuid matches only the item with that guid; a button without one matches
    // only items whose guid is empty.
    const QVariant guid = button->property("rowGuid");
    if (guid.isValid() && guid.toString() != item.m_guid)
        return false;
    if (!guid.isValid() && !item.m_guid.isEmpty())
        return false;
    // The error code is compared only when the button carries one, so a button without
    // rowErrorCode matches on number and page alone.
    const QVariant code = button->property("rowErrorCode");
    return button->property("rowStusysid").toString() == item.m_sysid
        && button->property("rowPage").toInt() == item.m_sheet && (!code.isValid() || code.toInt() == item.m_errorCode);
}

ScanErrorInfo presentRecord(const StuScanInfo &item)
{
    // Fills the record passed to m_dataManager.dealException; image path lists are joined into
    // single strings and the answer text is stored as UTF-8 bytes.
    ScanErrorInfo record;
    record.guid = item.m_guid;
    record.Stusysid = item.m_sysid;
    record.OcrImagepath = ReviewLoader::joinPaths(item.m_ocrImagePaths);
    record.UploadImagepath = item.m_uploadImagePath;
    record.AnswerInfo = item.m_answerInfo.toUtf8();
    record.ErrorData = item.m_errorData;
    record.Imagepath = ReviewLoader::joinPaths(item.m_imagePaths);
    record.Page = item.m_sheet;
    record.isAbsent = item.m_isAbsent;
    return record;
}

} // namespace

void JVMainWindows::OnToolIndex(int index)
{
    openCategory(Mode::Normal, index);
}

void JVMainWindows::OnHandToolIndex(int index)
{
    openCategory(Mode::Hand, index);
}

void JVMainWindows::OnSheetToolIndex(int index)
{
    openCategory(Mode::Sheet, index);
}

void JVMainWindows::openCategory(Mode mode, int index)
{
    // The index is logged in Normal and Hand modes only.
    if (mode != Mode::Sheet)
        qDebug() << index;
    // Clearing comes first, so even a rejected index leaves an emptied item view.
    clearCategoryView(mode);

    TNToolBox *box = reviewToolBox(mode);
    const BoxSize size = boxSize(mode);
    const QList<TNToolBoxItem *> &groups = reviewGroups(mode);
    // An out-of-range index, such as -1, hides the reset button (and the page counter in Normal),
    // restores the container height and returns with m_iCurToolIndex unchanged; Hand mode does
    // nothing beyond the clearing.
    if (index < 0 || index >= groups.size()) {
        if (mode == Mode::Normal) {
            m_pBtnLackReset->hide();
            box->m_pContainer->setFixedHeight(size.height);
            m_pLablePageNum->hide();
        } else if (mode == Mode::Sheet) {
            m_pBtnSheetLackReset->hide();
            box->m_pContainer->setFixedHeight(size.height);
        }
        return;
    }

    // The paper choice is shown only for sheet categories 1 and 3.
    if (mode == Mode::Sheet)
        showSheetChoice(index == 1 || index == 3);
    const int handled = ExceptionItemName::handledCategory(mode);
    // The lack-reset button stays visible only when the opened category is the mode's handled
    // category and has items; Hand mode has no such button.
    if (mode != Mode::Hand && !(index == handled && !reviewList(mode, index).isEmpty()))
        (mode == Mode::Normal ? m_pBtnLackReset : m_pBtnSheetLackReset)->hide();

    buildErrorItems(mode, index);
    fitCategoryGroup(mode, index);

    m_iCurToolIndex = index;
    // Every header is restyled so that only the opened one looks selected.
    for (int i = 0; i < groups.size(); ++i)
        groups.at(i)->SetBtnStyle(headerStyle(i == index), 32, size.width);

    // m_bKeepItemIndex is read once: nonzero keeps the item index set before a reload, zero starts
    // at the first item.
    if (m_bKeepItemIndex == 0) {
        m_bToolBoxSubItemSelect = false;
        m_iCurItemIndex = 0;
    }
    // Cleared here so the next ordinary open starts at item 0.
    m_bKeepItemIndex = 0;
    showReviewItem(mode, m_iCurToolIndex, m_iCurItemIndex);
}

void JVMainWindows::clearCategoryView(Mode mode)
{
    // Normal and Hand forget the shown category (-1), so the next show always resets the view
    // transform; Sheet keeps it.
    if (mode != Mode::Sheet) {
        if (mode == Mode::Hand) {
            m_bShowNormalStu = false;
            hidePageItems();
            ui->imageView->setPixmap(QPixmap(), false);
        }
        m_iHandToolIndex = -1;
    }
    clearStudentInfo();

    // The stamp label is pinned to the top-right corner, 166 by 40 pixels.
    QLabel *stamp = mode == Mode::Normal ? ui->label_deal : mode == Mode::Sheet ? ui->label_deal_2 : nullptr;
    if (stamp) {
        stamp->setGeometry(width() - 166, 0, 166, 40);
        stamp->setStyleSheet(QStringLiteral("QLabel{border-image: url(:/Sheetdesk/Resources/img/pic1.png)}"));
    }

    QWidget *panel = mode == Mode::Normal ? ui->widget_DetailInfo
        : mode == Mode::Hand              ? ui->widget_DetailInfo_3
                                          : ui->widget_DetailInfo_2;
    QWidget *submit = mode == Mode::Normal ? ui->btn_ChageSysid
        : mode == Mode::Hand               ? ui->btn_ChageSysid_2
                                           : ui->btn_ChageSysid_4;
    // The detail panel stays visible but disabled, with its submit button, until an item show
    // enables what its category needs.
    panel->show();
    panel->setEnabled(false);
    submit->setEnabled(false);
    if (mode == Mode::Normal) {
        m_pBtnImagePre->setEnabled(false);
        m_pBtnImageNext->setEnabled(false);
    }

    m_strCurImagePath.clear();
    QWidget *imageArea = mode == Mode::Normal ? static_cast<QWidget *>(m_pImageView)
        : mode == Mode::Hand                  ? static_cast<QWidget *>(ui->exceptionHandPanel)
                                              : ui->imageWidget;
    imageArea->hide();
    if (mode == Mode::Normal)
        ui->label_deal->hide();
}

void JVMainWindows::fitCategoryGroup(Mode mode, int index)
{
    const BoxSize size = boxSize(mode);
    TNToolBoxItem *group = reviewGroups(mode).at(index);
    // Each row is 32 pixels high.
    const int rows = group->GetSubItemCount();
    group->SetSubItemsBackground(QColor(255, 255, 255, 255));

    group->SetItemSize(size.width, rows * 32);
    reviewToolBox(mode)->m_pContainer->setFixedHeight(size.height);
    // Example in Normal mode: 13 rows give 416 + 192 = 608 > 604, so the rows scroll in a 412-high
    // area; 12 rows give 576 and fit.
    if (rows * 32 + size.allowance > size.height)
        group->SetScrollAreaGeometry(0, 0, size.width, 412);
}

void JVMainWindows::OnSelectErrorItem()
{
    const Mode mode = DeskGlobalData::reviewMode();
    // Image indices restart so the new item opens on its first page.
    m_iCurImageIndex = 0;
    m_iExceptionImageIndex = 0;
    if (mode == Mode::Normal) {
        ui->lineEdit_3->clear();
        m_pBtnImageNext->setEnabled(true);
    } else if (mode == Mode::Sheet) {
        ui->lineEdit_8->clear();
    }

    // Without a sender the name is empty, decodes as invalid and nothing is shown.
    const QString name = sender() ? sender()->objectName() : QString();
    m_CurImageList.clear();
    const ExceptionItemName::Decoded d = ExceptionItemName::decode(mode, name);
    // Only item rows and the handled category's Action button select an item; other action buttons
    // go to OnDeleteItem.
    const bool handledAction = d.role == Role::Action && d.category == ExceptionItemName::handledCategory(mode);
    if (!d.isValid() || (d.role != Role::Item && !handledAction))
        return;
    // Sheet categories 1 and 3 need the paper chosen again, so m_iSheet and both radio buttons are
    // cleared.
    if (mode == Mode::Sheet && (d.category == 1 || d.category == 3)) {
        m_iSheet = 0;
        ui->radioButton->setChecked(false);
        ui->radioButton_2->setChecked(false);
    }
    // The show may save and reload, which rebuilds the rows and deletes the
    // clicked button: it runs once the click has returned.
    QMetaObject::invokeMethod(
        this,
        [this, mode, d]() {
            // d is captured by value because the button it came from may already be deleted.
            m_iCurItemIndex = d.index;
            showReviewItem(mode, d.category, d.index);
        },
        Qt::QueuedConnection);
}

void JVMainWindows::OnDeleteItem()
{
    // An action while a reload runs would pick from lists being refilled.
    if (!m_bCanDeleteItem || !m_bCanGetErrorInfo)
        return;
    // Held false for the whole action so a second click during the synchronous reload is ignored;
    // every early return restores it.
    m_bCanDeleteItem = false;
    const Mode mode = DeskGlobalData::reviewMode();
    const QObject *button = sender();
    const ExceptionItemName::Decoded d =
        ExceptionItemName::decode(mode, button ? button->objectName() : QString());
    bool absent = true;
    if (!button || !isAction(mode, d, absent)) {
        m_bCanDeleteItem = true;
        return;
    }

    // The row's own item, wherever a reload has put it since the click.
    const QList<StuScanInfo> &list = reviewList(mode, d.category);
    // The item is found by the button's stored properties rather than d.index, since a reload can
    // reorder the list.
    int position = -1;
    for (int i = 0; i < list.size() && position < 0; ++i) {
        if (isButtonItem(button, list.at(i)))
            position = i;
    }
    if (position < 0) {
        m_bCanDeleteItem = true;
        return;
    }
    // m_StuScanInfo is set for the deal functions; item keeps a copy because later calls may
    // overwrite m_StuScanInfo.
    m_StuScanInfo = list.at(position);
    const StuScanInfo item = m_StuScanInfo;
    m_iCurItemIndex = position;

    switch (mode) {
    case Mode::Normal: DealErrorData(d.category, item, absent); break;
    case Mode::Hand: DealHandErrorData(d.category, item, absent); break;
    case Mode::Sheet: DealSheetErrorData(d.category, item, absent); break;
    }

    // Sheet mode always sends the record; other modes send it only for a SecondAction button,
    // where absent is false.
    if (mode == Mode::Sheet || !absent) {
        ScanErrorInfo record = presentRecord(item);
        // In Hand mode the record's error data and answer info go through updateSubjectErrorData
        // before the record is dealt.
        if (mode == Mode::Hand)
            updateSubjectErrorData(record.ErrorData, record.AnswerInfo);
        m_dataManager.dealException(record);
    }

    if (mode == Mode::Normal)
        m_pImageView->hide();
    else if (mode == Mode::Sheet)
        ui->imageWidget->hide();
    // Keeps the row position across the reopen below.
    m_bKeepItemIndex = 1;
    switch (mode) {
    case Mode::Normal: GetErrorInfo(); break;
    case Mode::Hand: GetHandErrorInfo(); break;
    case Mode::Sheet: GetSheetErrorInfo(); break;
    }
    reopenCategory(mode, m_iCurToolIndex);
    RefreshErrorTitles();
    if (mode != Mode::Sheet)
        m_pLablePageNum->setText(QString());
    // Moves to a valid item when the kept index no longer exists after the reload.
    showItemAfterReload(mode);
    m_bCanDeleteItem = true;
}

void JVMainWindows::showItemAfterReload(Mode mode)
{
    const QList<TNToolBoxItem *> &groups = reviewGroups(mode);
    // Row count of the current group, or 0 when no valid category is open.
    const int rows = m_iCurToolIndex >= 0 && m_iCurToolIndex < groups.size()
        ? groups.at(m_iCurToolIndex)->GetSubItemCount()
        : 0;
    // The kept index still has a row, so the view already shows the right item.
    if (rows >= m_iCurItemIndex + 1)
        return;
    // When the current category emptied, the first non-empty category from it onward is taken,
    // e.g. category 2 emptied and 3 empty while 4 has items gives category 4, item 0; with none
    // found the indices stay.
    if (rows == 0) {
        for (int c = qMax(m_iCurToolIndex, 0); c < ReviewLoader::categoryCount(mode); ++c) {
            if (!reviewList(mode, c).isEmpty()) {
                m_iCurToolIndex = c;
                m_iCurItemIndex = 0;
                break;
            }
        }
    }
    showReviewItem(mode, m_iCurToolIndex, m_iCurItemIndex);
    // Opened without a kept index: its first item.
    reopenCategory(mode, m_iCurToolIndex);
}

void JVMainWindows::showSheetChoice(bool show)
{
    ui->label_34->setVisible(show);
    ui->radioButton->setVisible(show);
    ui->radioButton_2->setVisible(show);
    // Hiding the paper choice moves the controls below it up 70 pixels, e.g. the submit button
    // from y 460 to 390.
    const int shift = show ? 0 : 70;
    ui->label_InfoConfirm_4->setGeometry(1, 236 - shift, 166, 30);
    ui->widget_12->setGeometry(14, 272 - shift, 140, 160);
    ui->btn_ChageSysid_4->setGeometry(40, 460 - shift, 90, 30);
}

void JVMainWindows::setRadioButtonState()
{
    // Keeps the two radio buttons exclusive by hand: checking the first unchecks the second, and
    // any other sender, or none, unchecks the first.
    if (sender() && sender()->objectName() == QLatin1String("radioButton"))
        ui->radioButton_2->setChecked(false);
    else
        ui->radioButton->setChecked(false);
}
