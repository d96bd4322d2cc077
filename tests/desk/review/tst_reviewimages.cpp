/*
 * Exercises the main window's picture and page views: scaling a scan into its box, placing and
 * keeping recognition frames per page, the placeholder for unreadable paths, paging through
 * cut-out images and their scores, hand-mode score boxes, page rectangles, and clearing fields and
 * prompts. Each test builds a fresh window over a DeskDb, and many first set the global sheet
 * count and answer-sheet type through setMode. These are process-wide values, so cleanup restores
 * them after every test and also drops any modal handler a test installed. Images come from
 * fixture helpers that save files of a given size or build grey pixmaps in memory.
 */
#include "CustomItem.h"
#include "DeskModal.h"
#include "DeskTest.h"
#include "JVMainWindows.h"
#include "JVPopUpWindows.h"
#include "JVWait.h"
#include "LogFiles.h"
#include "PageFixture.h"
#include "RWGraphicsView.h"
#include "RWPageItem.h"
#include "RWPageRectItem.h"
#include "RWSpinBoxItem.h"
#include "RWSubjectInfo.h"
#include "ReviewFixture.h"
#include "SheetImages.h"
#include "ui_MainWindows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>

using namespace ReviewFixture;
using PageFixture::savedImage;

namespace {

QVector<QPixmap> pixmaps(int count)
{
    // Widths grow by 10 per pixmap (200, 210, 220…), so each page can be told apart by size. The
    // third page is 220 wide, which the cut-out test reads back from the scene.
    QVector<QPixmap> out;
    for (int i = 0; i < count; ++i) {
        QPixmap pixmap(200 + 10 * i, 100);
        pixmap.fill(Qt::gray);
        out << pixmap;
    }
    return out;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void pictureFitsItsBox_data();
    void pictureFitsItsBox();
    void framesFollowTheirPages();
    void pictureWithoutSizeShowsThePlaceholder_data();
    void pictureWithoutSizeShowsThePlaceholder();
    void cutOutBrowser();
    void pageScoreTexts();
    void studentScoresOnThePageItems();
    void pageViewRectangles();
    void emptyPageView();
    void openingACategoryEmptiesTheFields();
    void promptLeavesNoBackdrop_data();
    void promptLeavesNoBackdrop();
    void screenshot();

private:
    static void setMode(int sheetCount, int answerSheetType);
};

void MainWindowTest::cleanup()
{
    // Runs after every test function. A handler or mode left by one test would otherwise carry
    // over into the next one.
    DeskModal::setHandler({});
    setMode(1, 1);
}

void MainWindowTest::setMode(int sheetCount, int answerSheetType)
{
    // These globals are set before the window is constructed in each test that needs a mode.
    GlobalData::g_iSheetCount = sheetCount;
    GlobalData::g_iAnswerSheetType = answerSheetType;
}

void MainWindowTest::pictureFitsItsBox_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("category"); // of the selection
    QTest::addColumn<int>("errorCode");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("view");
    QTest::addColumn<int>("labelX");

    // The longer side of the image is scaled to the box's limit and the shorter side follows,
    // truncated. For 2000x1500 at 624/2000 = 0.312, the height is 1500 × 0.312 = 468; for
    // 1500x2000 at 585/2000, the width is 438.75 → 438.
    QTest::newRow("wide, default box") << QSize(2000, 1500) << 0 << 0 << 624.0 / 2000 << QRect(255, 58, 624, 468)
                                       << 530;
    QTest::newRow("tall, default box") << QSize(1500, 2000) << 0 << 0 << 585.0 / 2000 << QRect(321, 10, 438, 585)
                                       << 530;
    QTest::newRow("wide, handled box") << QSize(2000, 1500) << 6 << 6 << 770.0 / 2000 << QRect(255, 3, 770, 577)
                                       << 605;
    QTest::newRow("tall, errorCode 6 box") << QSize(1500, 2000) << 3 << 6 << 624.0 / 2000
                                           << QRect(243, 10, 468, 624) << 500;
}

// The box comes from the selection, not from the category argument.
void MainWindowTest::pictureFitsItsBox()
{
    QFETCH(QSize, image);
    QFETCH(int, category);
    QFETCH(int, errorCode);
    QFETCH(double, scale);
    QFETCH(QRect, view);
    QFETCH(int, labelX);

    DeskDb db;
    JVMainWindows w;
    // The selection flag starts true, so the last compare shows that showPicture clears it only
    // when the current tool index is 6.
    w.m_iCurToolIndex = category;
    w.m_StuScanInfo.m_errorCode = errorCode;
    w.m_bToolBoxSubItemSelect = true;
    w.showPicture(savedImage(QStringLiteral("page.png"), image.width(), image.height()), 0);

    QCOMPARE(w.m_imageSize, image);
    // An exact double compare works because the expected value is the same quotient.
    QCOMPARE(w.m_dImageScale, scale);
    QCOMPARE(w.m_pImageView->geometry(), view);
    QCOMPARE(w.m_pLablePageNum->geometry(), QRect(labelX, 600, 54, 12));
    QCOMPARE(w.m_bToolBoxSubItemSelect, category != 6);
}

// Default frames sit on their own corners (here without a card, 50 pixels
// in); the operator's front-page frames stay for the same page only;
// never-placed back frames are placed.
void MainWindowTest::framesFollowTheirPages()
{
    DeskDb db;
    subjectInfo().clear();
    JVMainWindows w;
    const QString front = savedImage(QStringLiteral("front.png"), 1000, 1400);
    const QString back = savedImage(QStringLiteral("back.png"), 1000, 1400);
    const QString other = savedImage(QStringLiteral("other.png"), 1000, 1400);
    const QList<QPointF> defaults{QPointF(50, 50), QPointF(870, 50), QPointF(870, 1270), QPointF(50, 1270)};
    // m_RectItems interleaves the pages: frame k of page p is at index 2k + p, so even indexes are
    // front frames and odd indexes are back frames.
    const auto framesAt = [&w](int page) {
        QList<QPointF> at;
        for (int k = 0; k < 4; ++k)
            at << w.m_RectItems[std::size_t(2 * k + page)]->pos();
        return at;
    };

    w.m_CurImageList = QStringList{front, back};
    // Mode 3 shows the frames, the re-recognise button and its prompt; mode 1 at the end hides
    // them and takes the frames out of the scene.
    w.showPicture(front, 3);
    QCOMPARE(framesAt(0), defaults);
    QVERIFY(!w.ui->btn_ReRec->isHidden());
    QCOMPARE(w.ui->label_ReRec->text(), QStringLiteral("请移动红色识别框至答题卡正反面的定位块上再重新识别"));
    QCOMPARE(w.m_RectItems[0]->scene(), w.m_pImageView->scene());

    w.m_RectItems[0]->setPos(200, 210);
    w.m_strLastFrontPage = front;
    // The moved frame survives because the page shown again equals m_strLastFrontPage. Showing a
    // different front page afterwards puts every front frame back on its default.
    w.showPicture(front, 3);
    QCOMPARE(w.m_RectItems[0]->pos(), QPointF(200, 210));
    w.m_CurImageList = QStringList{other, back};
    w.showPicture(other, 3);
    QCOMPARE(framesAt(0), defaults);

    w.m_strLastBackPage = back;
    // The back frames have never been placed, so they still sit at x 0 until the back page is
    // first shown.
    QCOMPARE(w.m_RectItems[5]->x(), 0.0);
    w.showPicture(back, 3);
    QCOMPARE(framesAt(1), defaults);
    w.m_RectItems[1]->setPos(300, 310);
    // A second showing of the same back page keeps the operator's move.
    w.showPicture(back, 3);
    QCOMPARE(w.m_RectItems[1]->pos(), QPointF(300, 310));

    w.showPicture(back, 1);
    QVERIFY(w.ui->btn_ReRec->isHidden());
    QVERIFY(w.ui->label_ReRec->isHidden());
    QCOMPARE(w.m_RectItems[1]->scene(), nullptr);
}

void MainWindowTest::pictureWithoutSizeShowsThePlaceholder_data()
{
    QTest::addColumn<int>("sheetCount");
    QTest::newRow("normal mode") << 1;
    QTest::newRow("sheet mode") << 2;
}

// A path that gives no image: the placeholder, an empty view, no frames,
// the view's geometry as it was.
void MainWindowTest::pictureWithoutSizeShowsThePlaceholder()
{
    QFETCH(int, sheetCount);
    DeskDb db;
    setMode(sheetCount, 1);
    JVMainWindows w;
    // A valid image is shown first so the view has a real geometry for the missing path to leave
    // untouched.
    w.showPicture(savedImage(QStringLiteral("page.png"), 1500, 2000), 3);
    const QRect before = w.m_pImageView->geometry();
    w.m_CurImageList = QStringList{QStringLiteral("missing.png")};
    w.showPicture(QStringLiteral("missing.png"), 3);

    const bool sheet = sheetCount > 1;
    // With more than one sheet the placeholder uses label_11 and widget_13; otherwise it uses
    // label_9 and widget_7.
    QLabel *text = sheet ? w.ui->label_11 : w.ui->label_9;
    QVERIFY(!text->isHidden());
    QCOMPARE(text->text(), QStringLiteral("未获取完整图像，请将本条记录做删除处理"));
    QVERIFY(!(sheet ? w.ui->widget_13 : w.ui->widget_7)->isHidden());
    QCOMPARE(w.m_pImageView->geometry(), before);
    QCOMPARE(w.m_imageSize, QSize(0, 0));
    for (CustomItem *frame : w.m_RectItems)
        QCOMPARE(frame->scene(), nullptr);
    QVERIFY(w.ui->btn_ReRec->isHidden());
}

void MainWindowTest::cutOutBrowser()
{
    DeskDb db;
    JVMainWindows w;
    // Log lines are counted before the call, so only the one line added by an empty image list is
    // checked.
    const int errors = LogFiles::linesWith(QStringLiteral("exceptionImages.size() == 0")).size();
    w.showExceptionImage(4, 0, false);
    QCOMPARE(LogFiles::linesWith(QStringLiteral("exceptionImages.size() == 0")).size(), errors + 1);
    QVERIFY(w.m_pLablePageNum->isHidden());

    w.m_pImageView->setGeometry(260, 20, 600, 450);
    w.m_ExceptionImages = pixmaps(3);
    w.m_iExceptionImageIndex = 5;
    // With three images and index 5 the last page is shown: next is disabled and previous is
    // enabled, while the stored index stays 5.
    w.showExceptionImage(4, 5, false);
    QCOMPARE(w.m_iExceptionImageIndex, 5);
    QVERIFY(!w.m_pBtnImageNext->isEnabled());
    QVERIFY(w.m_pBtnImagePre->isEnabled());
    QCOMPARE(w.m_pLablePageNum->text(), QStringLiteral("第3页/共3页"));
    QCOMPARE(w.m_pLablePageNum->pos(), QPoint(560, 595));
    QCOMPARE(w.ui->label_ReRec->text(), QStringLiteral("请在右侧异常处理栏根据实际作答情况勾选客观题"));
    // The scene is as wide as the third pixmap, 200 + 10 × 2.
    QCOMPARE(w.m_pImageView->sceneRect().width(), 220.0);

    w.m_iExceptionImageIndex = 0;
    // From index 0 the next call lands on page 2 of 3, which enables both buttons and switches the
    // prompt text.
    w.nextExceptionImage(5);
    QCOMPARE(w.m_pLablePageNum->text(), QStringLiteral("第2页/共3页"));
    QVERIFY(w.m_pBtnImageNext->isEnabled());
    QVERIFY(w.m_pBtnImagePre->isEnabled());
    QCOMPARE(w.ui->label_ReRec->text(), QStringLiteral("请在右侧异常处理栏根据实际作答情况选择选做题"));
    w.preExceptionImage(5);
    QCOMPARE(w.m_pLablePageNum->text(), QStringLiteral("第1页/共3页"));
    QVERIFY(!w.m_pBtnImagePre->isEnabled());

    // With a single image both navigation buttons are disabled.
    w.m_ExceptionImages = pixmaps(1);
    w.showExceptionImage(4, 0, false);
    QVERIFY(!w.m_pBtnImagePre->isEnabled());
    QVERIFY(!w.m_pBtnImageNext->isEnabled());
}

// The score of each cut-out page: one decimal for a whole score, the
// shortest form otherwise.
void MainWindowTest::pageScoreTexts()
{
    DeskDb db;
    setMode(1, 4);
    JVMainWindows w;
    // Three scores but two titles: the third page has no title, so its label shows only the score
    // part.
    w.m_ExceptionScores = {5.0f, 4.5f, 0.0f};
    w.m_ExceptionTitles = QStringList{QStringLiteral("第13题"), QStringLiteral("第14题")};
    w.setPageScoreLabelVisible(6);
    w.setPageImages(pixmaps(3));
    QCOMPARE(w.m_labelPageScore->text(), QStringLiteral("第13题得分: 5.0"));
    w.onNextPage();
    QCOMPARE(w.m_labelPageScore->text(), QStringLiteral("第14题得分: 4.5"));
    w.onNextPage();
    QCOMPARE(w.m_labelPageScore->text(), QStringLiteral("得分: 0"));
    w.onPrePage();
    // Going back from the third page leaves m_iHandPageIndex at 1.
    QCOMPARE(w.m_iHandPageIndex, 1);

    // Argument 6 showed the page score label; 3 hides it.
    w.setPageScoreLabelVisible(3);
    QVERIFY(w.m_labelPageScore->isHidden());
}

// A student's answers on the page items: the total in its label, a group
// member without a box of its own on its group's box.
void MainWindowTest::studentScoresOnThePageItems()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    JVMainWindows w;
    w.resetCorrectionView();
    // The installed hand-mode subject yields two page items.
    QCOMPARE(w.m_HandPageItems.size(), 2);

    // Searches every page item's score boxes for the AnswerQuestion box with the given ix, or
    // returns null.
    const auto boxOf = [&w](int ix) -> RWSpinBoxItem * {
        for (RWPageItem *item : qAsConst(w.m_HandPageItems)) {
            for (RWSpinBoxItem *box : qAsConst(item->scoreBoxes)) {
                if (box->type == QLatin1String("AnswerQuestion") && box->ix == ix)
                    return box;
            }
        }
        return nullptr;
    };
    QVERIFY(boxOf(15));
    QVERIFY(!boxOf(16));

    // Question 5 scores its 2 points whatever the answer; question 16 has no
    // box of its own and shares 15's; an unchosen member's 0 leaves it.
    const struct
    {
        // The first case gives 2 + 0 + 3 = 5 with box 15 showing 3. The second gives 2 + 2.5 + 0 =
        // 4.5 with box 15 keeping 2.5.
        double score15;
        double score16;
        QString total;
        double box15;
    } cases[] = {{0, 3, QStringLiteral("5"), 3}, {2.5, 0, QStringLiteral("4.5"), 2.5}};
    for (const auto &c : cases) {
        StudentItemInfo student;
        RWStudentInfo *answers = subjectInfo().currentStudentInfo();
        answers->reset();
        QVERIFY(answers->fromJson(DataFixture::answerInfo(1, {{13, 0}, {15, c.score15}, {16, c.score16}})));
        student.stuInfo = *answers;
        w.setHandStudentScore(student);
        QCOMPARE(w.m_labelTotalScore->text(),
                 QStringLiteral("<font style='font-size:24px;font:bold;'>%1</font>").arg(c.total));
        QCOMPARE(student.score, 2 + c.score15 + c.score16);
        QCOMPARE(boxOf(15)->score, c.box15);
        // The tips label is placed 20 pixels right of imageWidget's x, at y 50.
        QCOMPARE(w.m_labelScoreTips->pos(), QPoint(w.ui->imageWidget->x() + 20, 50));
    }
}

// Rectangles follow the number of page images: rebuilt hidden when it
// changes, kept when it does not.
void MainWindowTest::pageViewRectangles()
{
    DeskDb db;
    setMode(1, 4);
    JVMainWindows w;
    w.setPageImages(pixmaps(2));
    // QPointer nulls itself when its item is deleted, which shows that changing the image count
    // from two to three destroyed the old rectangles.
    QList<QPointer<RWPageRectItem>> two;
    for (RWPageRectItem *frame : qAsConst(w.m_HandPageRectItems))
        two << frame;
    w.setPageImages(pixmaps(3));
    QCOMPARE(w.m_HandPageRectItems.size(), 3);
    for (const QPointer<RWPageRectItem> &old : qAsConst(two))
        QVERIFY(old.isNull());
    const QList<RWPageRectItem *> three = w.m_HandPageRectItems;
    for (RWPageRectItem *frame : three) {
        QVERIFY(!frame->isVisible());
        QCOMPARE(frame->parentItem(), nullptr);
    }
    // These four paths come to three images, the same as the rectangle count, so the same
    // rectangles are kept and the view returns to page 0.
    w.setPageImages(QStringList{savedImage(QStringLiteral("a.png"), 300, 400), QString(),
                                savedImage(QStringLiteral("b.png"), 300, 400), QStringLiteral("missing.png")});
    QCOMPARE(w.m_HandPageImages.size(), 3);
    QCOMPARE(w.m_HandPageRectItems, three);
    QCOMPARE(w.m_iHandPageIndex, 0);
    // In the comma-separated form, empty pieces are skipped and only the one saved 300x400 image
    // is loaded.
    w.setPageImages(QStringLiteral(",%1,,").arg(savedImage(QStringLiteral("c.png"), 300, 400)));
    QCOMPARE(w.m_HandPageImages.size(), 1);
    QCOMPARE(w.m_HandPageImages.first().size(), QSize(300, 400));
}

void MainWindowTest::emptyPageView()
{
    DeskDb db;
    setMode(1, 4);
    JVMainWindows w;
    w.hideAllScoreBoxEdit();
    // The labels are forced visible first so the empty view can be seen hiding them.
    for (QLabel *label : {w.m_labelTotalScore, w.m_labelScoreTips, w.m_labelPageScore, w.m_labelScoreLine})
        label->show();
    w.setPageImages(pixmaps(2));
    QVERIFY(!w.ui->labelPageNum->text().isEmpty());
    // A list holding only a null pixmap counts as no images: the page number is emptied and the
    // no-exception label is shown.
    w.setPageImages(QVector<QPixmap>{QPixmap()});
    QVERIFY(w.m_HandPageImages.isEmpty());
    QVERIFY(w.ui->labelPageNum->text().isEmpty());
    QVERIFY(!w.ui->lableNoException->isHidden());
    for (QLabel *label : {w.m_labelTotalScore, w.m_labelScoreTips, w.m_labelPageScore, w.m_labelScoreLine})
        QVERIFY(label->isHidden());
}

// Opening a category empties the correction fields without a search.
void MainWindowTest::openingACategoryEmptiesTheFields()
{
    DeskDb db;
    JVMainWindows w;
    const QList<QLineEdit *> fields{w.ui->lineEdit_2, w.ui->lineEdit_3, w.ui->lineEdit_8,
                                    w.ui->lineEdit_9, w.ui->editStuName, w.ui->editStuNo};
    for (QLineEdit *field : fields)
        field->setText(QStringLiteral("2026"));
    w.ui->label_stuname_7->setText(QStringLiteral("张三"));
    w.ui->btnSaveScore->show();
    // The spies prove that editStuNo and editStuName are emptied without emitting textChanged.
    QSignalSpy numbers(w.ui->editStuNo, &QLineEdit::textChanged);
    QSignalSpy names(w.ui->editStuName, &QLineEdit::textChanged);

    w.clearStudentInfo();
    for (QLineEdit *field : fields)
        QVERIFY(field->text().isEmpty());
    QVERIFY(w.ui->label_stuname_7->text().isEmpty());
    QCOMPARE(numbers.size(), 0);
    QCOMPARE(names.size(), 0);
    QVERIFY(w.ui->btnSaveScore->isHidden());
}

void MainWindowTest::promptLeavesNoBackdrop_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("answer");
    QTest::newRow("close") << QStringLiteral("Btn_Close") << false;
    QTest::newRow("cancel") << QStringLiteral("Btn_Ccancle") << false;
    QTest::newRow("ok") << QStringLiteral("Btn_OK") << true;
}

// The prompt over its dimming backdrop; after either answer the backdrop is
// gone; a refusal drops the unsaved scores.
void MainWindowTest::promptLeavesNoBackdrop()
{
    QFETCH(QString, button);
    QFETCH(bool, answer);
    DeskDb db;
    JVMainWindows w;
    w.show();
    RightAnswerInfo changed;
    changed.ix = 13;
    changed.type = QStringLiteral("AnswerQuestion");
    changed.score = 4;
    RightAnswerInfo before = changed;
    before.score = 2;
    // One unsaved change, from 2 to 4 points on question 13, gives the prompt something to save or
    // drop.
    w.m_UnsavedScoreInfo.addModify(changed, before);

    PageFixture::PopUps popUps;
    popUps.press = button;
    bool backdropUp = false;
    // whileOpen runs while the prompt is open, so it samples whether the wait form is dimming the
    // window at that moment.
    popUps.whileOpen = [&] { backdropUp = w.m_pWaitForm->isVisible(); };
    popUps.install();
    // Only the OK button yields true; close and cancel both answer false.
    QCOMPARE(w.showPopMessage(QStringLiteral("提示"), QStringLiteral("是否保存?"), true, QStringLiteral("保存")), answer);

    QVERIFY(backdropUp);
    QVERIFY(popUps.saw(QStringLiteral("是否保存?")));
    QVERIFY(!w.m_pWaitForm->isVisible());
    // After a refusal the count of modified scores drops to 0; after OK it stays at 1.
    QCOMPARE(w.m_UnsavedScoreInfo.modifiedCount(), answer ? 1 : 0);
}

void MainWindowTest::screenshot()
{
    DeskDb db;
    QVERIFY(installSubject(Mode::Hand));
    SheetImages images;
    SheetSpec spec;
    // The rendered card carries the marks, a right fill on 11 and a score of 6 for "13-0", and it
    // must come out as two page images.
    spec.admissionNumber = QStringLiteral("20260003");
    spec.mark(1, 0);
    spec.mark(6, 1);
    spec.mark(6, 2);
    spec.rightFills.insert(11);
    spec.scores.insert(QStringLiteral("13-0"), 6);
    const SheetImages::Sheet sheet = images.render(spec, QDir::currentPath(), QStringLiteral("stu3"));
    QCOMPARE(sheet.paths.size(), 2);

    JVMainWindows w;
    w.resize(1080, 710);
    w.resetCorrectionView();
    {
        // The hand-mode review tab as the card's layout makes it.
        const QSignalBlocker blocker(w.ui->tabWidget);
        // The blocker keeps the tab widget from emitting signals while its tabs are rebuilt in the
        // order tab, tab_6, tab_3.
        w.ui->tabWidget->clear();
        for (QWidget *page : {w.ui->tab, w.ui->tab_6, w.ui->tab_3})
            w.ui->tabWidget->addTab(page, QString());
        w.ui->tabWidget->setCurrentWidget(w.ui->tab_6);
    }
    w.ui->tabCorrection->setCurrentIndex(0);
    w.ui->imageWidget->setFixedWidth(650);
    w.show();
    RWStudentInfo *answers = subjectInfo().currentStudentInfo();
    answers->reset();
    QVERIFY(answers->fromJson(PageFixture::answers({{1, 1}, {6, 6}}, {{13, 6}, {15, 4}})));
    StudentItemInfo student;
    student.stuInfo = *answers;
    // Sets m_bShowNormalStu before scoring so the student's scores are drawn on the page items in
    // the captured image.
    w.m_bShowNormalStu = true;
    w.setHandStudentScore(student);
    w.setPageImages(sheet.paths);
    // The whole window is captured under "review" as hand_item_scores.png, and the test fails if
    // the capture fails.
    QVERIFY(DeskTest::screenshot(&w, QStringLiteral("review"), QStringLiteral("hand_item_scores.png")));
}

DESK_TEST_MAIN(MainWindowTest)
#include "tst_reviewimages.moc"
