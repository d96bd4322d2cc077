#include "JVMainWindows.h"

#include "AnswerCardMode.h"
#include "DeskGlobalData.h"
#include "GlobalData.h"
#include "Loggers.h"
#include "SheetScoreRequest.h"
#include "ui_MainWindows.h"

#include <QNetworkAccessManager>
#include <QSignalBlocker>

// Review mode from the answer-card layout.

namespace {

// The statistics labels of the one-sheet panel, laid out for hand mode
// (four categories in the first row, three in the second) or normal mode
// (three and three; the subjective pair hidden).
struct StatisticsPlace
{
    QLabel *Ui::MainWindows::*label;
    QRect hand;
    QRect normal; // empty: hidden in normal mode
};

const StatisticsPlace kStatisticsPlaces[] = {
    {&Ui::MainWindows::label_13, {40, 130, 181, 20}, {88, 130, 181, 20}},
    {&Ui::MainWindows::label_SID_ERROR, {48, 164, 12, 12}, {88, 164, 12, 12}},
    {&Ui::MainWindows::label_SID_ERRORNum, {70, 160, 191, 20}, {110, 160, 191, 20}},
    {&Ui::MainWindows::label_SID_REPETITION, {281, 164, 12, 12}, {336, 164, 12, 12}},
    {&Ui::MainWindows::label_SID_REPETITIONNum, {300, 160, 151, 20}, {355, 160, 191, 20}},
    {&Ui::MainWindows::label_AS_POSITION, {510, 164, 12, 12}, {600, 164, 12, 12}},
    {&Ui::MainWindows::label_AS_POSITIONNum, {529, 160, 161, 20}, {619, 160, 191, 20}},
    {&Ui::MainWindows::label_SID_LACK, {710, 164, 12, 12}, {88, 204, 12, 12}},
    {&Ui::MainWindows::label_SID_LACKNum, {729, 160, 161, 20}, {110, 200, 181, 20}},
    {&Ui::MainWindows::label_MainTips, {48, 204, 12, 12}, {336, 204, 12, 12}},
    {&Ui::MainWindows::label_TipsNum, {70, 200, 181, 20}, {355, 200, 191, 20}},
    {&Ui::MainWindows::labelChooseException, {281, 204, 12, 12}, {600, 204, 12, 12}},
    {&Ui::MainWindows::labelChooseExceptionNum, {300, 200, 161, 20}, {619, 200, 181, 20}},
    {&Ui::MainWindows::label_subject, {510, 204, 12, 12}, {}},
    {&Ui::MainWindows::label_subjectNum, {529, 200, 161, 20}, {}},
};

} // namespace

void JVMainWindows::GetTitleInfo(const QString &path)
{
    const AnswerCardMode card = AnswerCardMode::readFile(path);
    switch (card.status) {
    case AnswerCardMode::Status::Unreadable:
        g_dovavodarLogger(3) << "GetTitleInfo--> cannot open " << path;
        break;
    case AnswerCardMode::Status::InvalidJson:
        g_dovavodarLogger(3) << "GetTitleInfo--> " << card.errorText;
        break;
    case AnswerCardMode::Status::NotObject:
        g_dovavodarLogger(3) << "GetTitleInfo--> the answer card is not a JSON object";
        break;
    case AnswerCardMode::Status::Read:
        GlobalData::g_iSheetCount = card.sheetCount;
        GlobalData::g_iAnswerSheetType = card.answerSheetType;
        GlobalData::g_iPageType = card.paperType;
        break;
    }
    m_bAnswerCardRead = card.status == AnswerCardMode::Status::Read;
    if (!m_bAnswerCardRead)
        emit sing_ShowPopWindows(5, QStringLiteral("设置当前科目的答题卡信息失败！"));
    if (card.status == AnswerCardMode::Status::Unreadable)
        return;

    // A document that is not an object is laid out for the values it left.
    if (card.status != AnswerCardMode::Status::InvalidJson)
        layoutForAnswerCard();

    GlobalData::g_iPageNum = card.pageCount;
    m_iCurToolIndex = 0;
    m_iCurItemIndex = -1;
    m_sheetTitleInfo.list.clear();
}

void JVMainWindows::layoutForAnswerCard()
{
    ui->cBtn_HandReading->hide();
    ui->checkBox_FirstCheck->move(65, 10);
    ui->label_subject->hide();
    ui->label_subjectNum->hide();

    const DeskGlobalData::ReviewMode mode = DeskGlobalData::reviewMode();
    arrangeTabs();
    // The records table's columns depend on the mode too: laid out now, not
    // only when its tab opens, so refreshes before that find their columns.
    initRecordTable();
    OnMainTabChange();

    switch (mode) {
    case DeskGlobalData::ReviewMode::Sheet:
        ui->widget->hide();
        ui->labelScanTips->show();
        if (DeskGlobalData::handMarking()) {
            ui->cBtn_HandReading->show();
            ui->checkBox_FirstCheck->move(30, 10);
        }
        break;
    case DeskGlobalData::ReviewMode::Hand:
        ui->labelScanTips->hide();
        for (const StatisticsPlace &place : kStatisticsPlaces)
            (ui->*place.label)->setGeometry(place.hand);
        ui->cBtn_HandReading->show();
        ui->checkBox_FirstCheck->move(30, 10);
        ui->label_subject->show();
        ui->label_subjectNum->show();
        break;
    case DeskGlobalData::ReviewMode::Normal:
        ui->widget_10->hide();
        ui->labelScanTips->hide();
        for (const StatisticsPlace &place : kStatisticsPlaces) {
            if (!place.normal.isNull())
                (ui->*place.label)->setGeometry(place.normal);
        }
        break;
    }
    // Every card: the server scores fill-in answers only with the standard
    // answers of the subject.
    requestSheetScore();
}

void JVMainWindows::arrangeTabs()
{
    QWidget *const modePage = reviewPage();
    // Removing the pages one by one would make each of them current in turn
    // and load its data; the dispatcher runs once, for the result.
    const QSignalBlocker blocker(ui->tabWidget);
    ui->tabWidget->clear();
    for (QWidget *page : {ui->tab, modePage, ui->tab_3})
        ui->tabWidget->addTab(page, QString());
    ui->tabWidget->setTabText(ui->tabWidget->indexOf(ui->tab), QStringLiteral("数据扫描"));
    ui->tabWidget->setTabText(ui->tabWidget->indexOf(modePage), QStringLiteral("校对数据"));
    ui->tabWidget->setTabText(ui->tabWidget->indexOf(ui->tab_3), QStringLiteral("扫描记录"));
}

QWidget *JVMainWindows::reviewPage() const
{
    switch (DeskGlobalData::reviewMode()) {
    case DeskGlobalData::ReviewMode::Sheet:
        return ui->tab_5;
    case DeskGlobalData::ReviewMode::Hand:
        return ui->tab_6;
    case DeskGlobalData::ReviewMode::Normal:
        break;
    }
    return ui->tab_2;
}

void JVMainWindows::requestSheetScore()
{
    m_pScoreManager->get(SheetScoreRequest::build());
}

void JVMainWindows::OnChangeTitleInfo(const QString &zsPath)
{
    GetTitleInfo(zsPath);
}
