#pragma once

#include "MoniStartInfo.h"
#include "MoniStartScanInfo.h"
#include "ObjectSectionInfo.h"
#include "PageHandOver.h"
#include "RWDataManager.h"
#include "RememberedPassword.h"
#include "ReviewLoader.h"
#include "ScanItemInfo.h"
#include "ScanRecordInfo.h"
#include "SheetExportWriter.h"
#include "SheetTitleInfo.h"
#include "StuScanInfo.h"
#include "StudentItemInfo.h"
#include "UnsavedScoreInfo.h"

#include <QButtonGroup>
#include <QDialog>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>

#include <array>
#include <vector>

class CustomItem;
class ExportThread;
class JVFirstCheck;
class JVPopUpScanDriver;
class JVSelectPopForm;
class JVShowDetailImage;
class JVWait;
class QAbstractButton;
class QAction;
class QGraphicsItem;
class QLabel;
class QLineEdit;
class QMenu;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QScrollArea;
class RWGraphicsView;
class RWPageItem;
class RWPageRectItem;
class TNToolBox;
class TNToolBoxItem;

namespace Ui {
class MainWindows;
}

// The console's main work window: scanning, exception review and the scan
// records on one frameless dialog.
//
// Its signals and slots are reached by signature text (the form, the console
// object, the first-check dialog), so their order, names, parameter types
// and parameter names below are an interface: add new ones nowhere in
// these two lists, and keep every slot public without default arguments.
//
// Anchor frames have one order everywhere: corner k = 0 top-left,
// 1 top-right, 2 bottom-right, 3 bottom-left; page p = 0 for the first
// image of an item, 1 for the second. Frame 2k + p is m_RectItems[2k + p]
// and ReRecBlock::anchor(k, p) of a re-recognition request; the server
// hands the engine the same corner as its frame 4p + k.
class JVMainWindows : public QDialog
{
    Q_OBJECT

public:
    explicit JVMainWindows(QWidget *parent = nullptr);
    ~JVMainWindows() override;

signals:
    void SigLogin(int iErrorcode, const QString &zsResult);
    void SigGetExamInfo(int iErrorcode);
    void sing_ShowWaitForm(int x, int y, const QString &zsTitle, bool bShowPress);
    void sing_CloseWaitForm();
    void sing_Exit();
    void sing_ShowPopWindows(int iType, const QString &zsMsg);
    void sing_NetError();
    void showWaitForm(const QString &zsTitle, bool sShowPrss, int val);

public slots:
    void trigerMenu(QAction *act);
    void OnMainFromMsg(const QString &zsMsg);
    void OnMainTabChange();
    void OnTimeOut();
    void SendMessageToZaror(int Type, const QString &zsSendStr);
    void OnShowMsg(const QString &zsMsg);
    void OnChangeTitleInfo(const QString &zsPath);
    void OnChangeImageStorePath();
    void OnChageSubj();
    void OnBeginScan(bool IsFirstCheck);
    void OnStartScan();
    void OnRefreshZadeVudi();
    void ResetLackMiss();
    void OnDeleteItem();
    void OnSaveTips();
    void OnIngroTips();
    void OnIgnoreAll();
    void OnIgnoreAll(bool isShowWaitForm);
    void OnHandChageSysId();
    void OnChageSysId();
    void OnSheetChageSysId();
    void OnDealError();
    void OnSelectErrorItem();
    void OnShowPreImage();
    void OnShowNextImage();
    void nextExceptionImage(int iType);
    void preExceptionImage(int iType);
    void OnHandToolIndex(int index);
    void OnToolIndex(int index);
    void OnSheetToolIndex(int index);
    void OnTipsSingleChoseClicked(QAbstractButton *);
    void OnExport();
    void OnExportSearch();
    void OnShowSrcPage();
    void OnUploadStuInfo();
    void ShowWaitForm(const QString &zsTips, bool bShowPress, int val);
    void ChoseStu();
    void SlotLoginInfo(QNetworkReply *reply);
    void SlotExam(QNetworkReply *reply);
    void SlotGetScore(QNetworkReply *reply);
    void OnStuNumChage(const QString &zsText);
    void OnStuNameChage(const QString &zsText);
    void OnTipsCheckBoxStateChage(int state);
    void OnReScan();
    void OnExitProc();
    void OnShowExamInfo(const QString &zsExam, const QString &zsSubject);
    void OnMainMin();
    void onMyScrollMoved(int value);
    int GetStrAnsChosen(int val, QString &strAns, std::vector<int> &idxList);
    void onFirstCheckChanged();
    void onReRec();
    void onHandReRec();
    void resetState(bool success);
    void resetRectsPos(const QString &imagePath, bool page);
    void setRadioButtonState();
    void onRecRedMarkChanged(bool checked);
    void onUpdateSubjectException();
    void onUpdateChooseException();
    void onUpdateHandledChooseException();
    void onIgnoreObjectExceptions();
    void onUpdateObjectExceptions();
    void updateExceptionItems(int errorType);
    void onResetExceptionState();
    void onResetHandExceptionState();
    void onHandNormalStuClicked(StudentItemInfo &item);
    void onDeleteSudentItem(StudentItemInfo &item);
    void onCorrectionTabChanged(int);
    void onCorrectionTabClicked(int);
    void onPageItemScoreChanged(int ix, const QString &blockIndex, double score, const QString &type, int sectionIdx);
    void onDealUnsavedScore();
    void hideAllScoreBoxEdit();

public:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reject() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    // ---- Main window: construction, login, exam list, commands, menu ----
public:
    bool SetLogin(const QString &account, const QString &password, bool remember);
    void GetSchoolExam();
    // Asks the server for its scanner list; the answer comes as a message.
    bool GetZadeVudiList();
    // Time limits of the login request, the exam-list timer and the password
    // store; tests shorten them.
    void setTimeLimits(int loginMs, int examListMs, int passwordStoreMs);
    void GetTitleInfo(const QString &path);
    void ResetWindow(bool keepTab);
    void ResetWindow();

private:
    // Each test program of the window names its test class so; the tests
    // share their reads and fills of the window's state through the probe.
    friend class MainWindowTest;
    friend class MainWindowProbe;
    // The application object runs the exam choice around the window.
    friend class Sheetdesk;

    // The column titles of the scan-record table.
    static QStringList recordHeaders();
    // The constructor's steps, in the order it runs them.
    void createForm();
    void connectForm();
    void setUpWindowAndDialogs();
    void styleTabs();
    void initToolBoxes();
    void initNormalReviewView();
    void initScanRecordTab();
    void initReviewPanels();
    void styleButtons();
    void initMenu();
    void styleSwatches();
    void readDriverSetting();
    // "显示驱动": the driver choice over the dimmed window, saved on OK.
    void showScanDriverChoice();
    void initSheetPanel();
    void initHandPanel();
    void createRectItems();
    void initScoreWidgets();
    void initConnections();
    void resetCorrectionView();
    bool SaveLoginUser();
    void SaveSchoolInfo();
    void SaveExamInfoToDataBase();
    // Sends to the server's window; false when it was not delivered.
    bool deliverToZaror(int Type, const QString &zsSendStr);
    // For a sender that then waits for an answer: an undelivered message
    // closes the wait form and tells the operator the scan service is down.
    bool sendToZarorOrTell(int Type, const QString &zsSendStr);
    bool deliverBytesToZaror(int Type, const QByteArray &payload);
    bool sendBytesToZarorOrTell(int Type, const QByteArray &payload);
    // The same for a request that has the server store a sheet of the
    // review again; the sheet's stored message comes inside the send.
    bool sendStoreAgain(int Type, const QByteArray &payload);
    // Message 10: the exam context, the session, the chosen scanner and the
    // values of the card read last.
    void sendInitZaror();
    // The scan controls, tabs and statistics for the current card's values.
    void layoutForAnswerCard();
    // The tab bar: the scan page, the review page of the current review mode
    // and the records page, also before a card is read. With every page of
    // the form its 140 px tabs ran under the grey strip beside them, which
    // hid the records tab.
    void arrangeTabs();
    // The review page of the current review mode.
    QWidget *reviewPage() const;
    void requestSheetScore();
    void setSchoolUserInfo();

    Ui::MainWindows *ui = nullptr;
    QTimer m_timer;
    bool m_bSavePassword = false;
    QScrollArea *m_pChoseScrollArea = nullptr;
    JVWait *m_pWaitForm = nullptr;
    JVFirstCheck *m_pFirstCheck = nullptr;
    JVShowDetailImage *m_pShowDetailImage = nullptr;
    JVSelectPopForm *m_pSelectPopForm = nullptr;
    JVPopUpScanDriver *m_pPopUpScanDriver = nullptr;
    TNToolBox *m_pToolBox = nullptr;
    TNToolBox *m_pSheetToolBox = nullptr;
    TNToolBox *m_pHandToolBox = nullptr;
    QNetworkAccessManager *m_pLoginManager = nullptr;
    QNetworkAccessManager *m_pScoreManager = nullptr;
    QNetworkAccessManager *m_pExamManager = nullptr;
    RWGraphicsView *m_pImageView = nullptr;
    QPushButton *m_pBtnLackReset = nullptr;
    QPushButton *m_pBtnSheetLackReset = nullptr;
    QPushButton *m_pBtnReset = nullptr;
    QPushButton *m_pBtnSheetReset = nullptr;
    QPushButton *m_pBtnImagePre = nullptr;
    QPushButton *m_pBtnImageNext = nullptr;
    QLabel *m_pLablePageNum = nullptr;
    QLabel *m_pSheetTipLabel = nullptr;
    QMenu *m_pMenu = nullptr;
    MoniStartInfo m_moniStartInfo;
    MoniStartScanInfo m_moniStartScanInfo;
    // Whether the server's window was found at construction; every message
    // looks it up again.
    bool m_hZarorWnd = false;
    SheetTitleInfo m_sheetTitleInfo;
    // Element 2k + p: corner k of page p (see the class comment).
    std::array<CustomItem *, 8> m_RectItems{};
    RWDataManager m_dataManager{RWDataManager::Program::Console};
    QButtonGroup m_tabButtonGroup;
    // Children of tabWidget, made by initScoreWidgets.
    QLabel *m_labelTotalScore = nullptr;
    QLabel *m_labelScoreTips = nullptr;
    QLabel *m_labelPageScore = nullptr;
    QLabel *m_labelScoreLine = nullptr;
    QImage m_imgMarkWrong;
    QImage m_imgMarkRight;
    // True once an answer card was read as an object; scanning needs it.
    bool m_bAnswerCardRead = false;
    int m_iLoginTimeoutMs = 10000;
    RememberedPassword m_rememberedPassword;

    // ---- Scan workflow: scan start, statistics, upload, records, export ----
public:
    // Called by the console's handler of the server's messages.
    void AddZadeVudiList(const QString &names);
    bool UpdateDiskSpace();
    bool checkDiskSpace();
    void ShowFirstCheck(ScanItemInfo item);
    void ShowFirstCheckList(QList<ScanItemInfo> items);
    void SetScanNum(int n);
    void AddDealNum();
    void ShowThisBatchNum();
    void ShowSCanInfo();
    void ShowScanStuNum();
    void SwitchScanInfoPanel(bool show);
    // The batch line and counts as they were before the last scan start:
    // a start that failed, or found no paper, leaves the batch shown.
    void restoreBatchBeforeStart();
    void setUploadEnabled(bool enabled);
    // While the scanner runs, Escape leaves the wait form in place.
    void setScanRunning(bool running);
    void RefreshScanRecord();
    // Runs on the export thread.
    void exportData(QString path);

private:
    // ShowSCanInfo's labels, the records table left as it is.
    void showScanCounters();
    // The mode's panel without its batch line: planned and scanned students
    // and the category counts.
    void showScanFigures();
    int m_iThisBatchScanNum = 0;
    int m_iThisBatchDealNum = 0;
    // While the review has the server store one of its sheets again (a
    // re-recognition, a sheet-mode correction): that sheet's stored message
    // is no new sheet of the batch.
    bool m_bReviewStoresAgain = false;
    struct BatchFigures
    {
        QStringList labels; // the batch lines of the two panels
        int scanned = 0;
        int dealt = 0;
    };
    BatchFigures m_batchBeforeStart;
    int m_iFreeSpaceMB = 0;
    int m_iMaxScanNumLow = 0;
    int m_iMaxScanNumHigh = 0;
    ExportThread *m_pExportThread = nullptr;
    QList<ScanRecordInfo> m_ScanRecordList;
    // The rows shown after filter and search; the export writes these.
    QList<ScanRecordInfo> m_ShowRecordList;
    int m_nCurRecordPage = 0;
    int m_nRecordPageRows = 0;
    int m_nRecordPageCount = 0;
    // What the running export writes, copied before the thread starts.
    SheetExportWriter m_exportSheet;
    // Looks for the server while an answer upload runs: a server that died
    // sends no end, and the wait would never be left.
    QTimer m_uploadWatch;
    bool m_bScanRunning = false;
    // From the upload button's press to the end of the server's run: Escape
    // leaves the wait form in place.
    bool m_bUploadRunning = false;
    void watchUploadServer();

    void initRecordTable();
    void InitRecordPages();
    void RefreshRecordPage();
    void UploadStuInfo(bool continueWithAnomalies);
    qint64 getDiskFreeSpace(const QString &path);
    bool GetMaxScanNum(const QString &path);
    void ShowStorageInfo();
    // The first-check dialog at the window with the card read; then, with
    // its sheets set, shown and run.
    void placeFirstCheck();
    void runFirstCheck();
    // "本批次：已扫描<scanned>份，已处理<dealt>份"
    static QString batchText(int scanned, int dealt);

    // ---- Exception review and correction ----
public:
    void onPrePage();
    void onNextPage();
    void onSaveScore();
    void clearPageItems();
    void connectPageItems();
    void updatePageLabel();
    void onChoiceAnswerChanged(int ix, int val, int sectionIdx);
    void showSheetChoice(bool show);

private:
    bool GetErrorInfo();
    bool GetHandErrorInfo();
    bool GetSheetErrorInfo();
    void updateSubjectErrorData(QByteArray &errorData, const QByteArray &answerInfo);
    void updateTabCounts();
    void ToolBoxSetErrorItems(int category);
    void ToolBoxSetHandErrorItems(int category);
    void ToolBoxSetSheetErrorItems(int category);
    // The loaders' shared frame: guard, log lines, lists, map, counters, badge.
    void loadReviewLists(ReviewLoader::Mode mode);
    // A sheet of a normal scan was stored (its ScanInfo row for row type 0,
    // its ScanInfoError row by guid for 1): the review and the counters follow.
    void onSheetStored(const QString &sysid, const QString &guid, int rowType);
    // Puts the student's items, map entry and list row where a full load
    // would; false when that takes a full load.
    bool mergeStudent(ReviewLoader::Mode mode, const QString &sysid, const QString &guid);
    void applyCounters(const ReviewCounters &c);
    // updateTabCounts for one student's change: the student's list row only.
    void updateStudentTab(const QString &sysid);
    void showErrorBadge(int openItems);
    void buildErrorItems(ReviewLoader::Mode mode, int category);
    // One row of a category's tool-box group, made when it comes into view.
    QWidget *makeIgnoreAllRow(ReviewLoader::Mode mode, QWidget *content);
    QWidget *makeErrorRow(ReviewLoader::Mode mode, int category, int index, const StuScanInfo &info,
                          QWidget *content);
    void ShowErrorList();
    bool RefreshErrorTitles();
    void updateExceptionView();
    void updateStuAnswerInfo(const QString &stusysid, const QByteArray &answerInfo);
    void ShowErrorItem(int toolIndex, int itemIndex);
    void showNormalPanelItem(int category, int previous);
    void showNormalCategory(int category);
    void ShowHandErrorItem(int toolIndex, int itemIndex);
    void ShowSheetErrorItem(int toolIndex, int itemIndex);
    // The mode's tool box, its groups and category lists.
    TNToolBox *reviewToolBox(ReviewLoader::Mode mode) const;
    const QList<TNToolBoxItem *> &reviewGroups(ReviewLoader::Mode mode) const;
    QList<StuScanInfo> &reviewList(ReviewLoader::Mode mode, int category);
    // The opening of a category, shared by the three slots.
    void openCategory(ReviewLoader::Mode mode, int index);
    // Its steps: the student, panel and image of the last category cleared,
    // and the opened group sized to its rows within the tool box.
    void clearCategoryView(ReviewLoader::Mode mode);
    void fitCategoryGroup(ReviewLoader::Mode mode, int index);
    // The mode's group made the open one, then its slot.
    void reopenCategory(ReviewLoader::Mode mode, int index);
    void showReviewItem(ReviewLoader::Mode mode, int category, int index);
    // After a reload that kept the item index: an index past the open
    // category's rows shows its first item, an emptied category the first
    // item of the next category with items.
    void showItemAfterReload(ReviewLoader::Mode mode);
    // The shared show of hand and sheet mode.
    void showMultiErrorItem(ReviewLoader::Mode mode, int category, int index);
    // Its steps: the controls some items show hidden, an item without
    // images, the item's student loaded, and the mode's controls for the
    // item's category.
    void hideItemControls(ReviewLoader::Mode mode);
    void showNoItemImages(ReviewLoader::Mode mode);
    void loadItemStudent(ReviewLoader::Mode mode, const StuScanInfo &item);
    void showHandCategory(int category);
    void showSheetCategory(int category);
    void writeItemNumber(QLineEdit *number, bool blocked);
    void showPanelItem(ReviewLoader::Mode mode, int category);
    void showImagePageCounter();
    void centreReRecHint();
    bool pageRecordsByWheel(QEvent *event);
    void hoverExceptionRow(QObject *watched, QEvent *event);
    void clearStudentInfo();
    void hidePageItems();
    void showPicture(const QString &path, int category);
    void showExceptionImage(int category, int startPage, bool keep);
    void setPageImages(const QStringList &paths);
    void setPageImages(const QVector<QPixmap> &pixmaps);
    void setPageImages(const QString &paths);
    void setPageScoreLabelVisible(int category);
    void DealErrorData(int category, StuScanInfo item, bool absent);
    void DealHandErrorData(int category, StuScanInfo item, bool absent);
    void DealSheetErrorData(int category, StuScanInfo item, bool absent);
    void showHandPage(bool keepScale);
    void setHandStudentScore(StudentItemInfo &student);
    void setObjectItemAnswer(int questionNumber, int answerMask);
    void setSubjectItemScore(int questionNumber, const QString &blockIndex, double score, int type);
    void setPageItemsVisible(bool visible);
    bool showPopMessage(const QString &title, const QString &message, bool withCancel, const QString &okText);
    void resetPageView();
    QVector<int> groupIndexesOf(int ix, const QString &blockIndex);
    // The score edit's answers into the student's page and exception rows,
    // all or nothing: 0 on failure, else what saveAnswerInfo gave.
    int saveEditedAnswers(const QString &sysId, const QByteArray &json);
    double studentTotalScore(RWStudentInfo &info);
    // The total score label's text: one decimal only when there is a fraction.
    static QString totalScoreText(double score);
    // Page p's frames were never placed: its bottom-right frame lies left of 50.
    bool framesNeverPlaced(int page) const;
    void showNoPicture(bool sheet);
    void showReRecFrames(const QString &path, int category);
    // The pop-up centred on the window; 1 for OK, else 0.
    int runPopUp(const QString &title, const QString &message, bool withCancel, const QString &okText);
    // False, with the buttons' wait over, when the server did not get it.
    bool sendReRecBlock();
    // What a failed re-recognition tells the operator.
    QString reRecFailedText() const;
    // The review page of the current mode: load, then select a category.
    void showReviewPage();
    // Its steps: the mode's lists loaded into a page with its hints hidden,
    // the category and item to open, and the empty-review hint.
    void loadReviewPage(ReviewLoader::Mode mode);
    void pickReviewItem(ReviewLoader::Mode mode);
    void showEmptyReviewHint(ReviewLoader::Mode mode);
    // Whether the category's group holds rows; the first category with items.
    bool groupHasRows(ReviewLoader::Mode mode, int category) const;
    int firstCategoryWithItems(ReviewLoader::Mode mode) const;
    // The records page: its table for the mode, the lists, the query, the counters.
    void showRecordsPage();
    // The three resolutions share this: false, with the notice shown, when it failed.
    bool resolveItem(ReviewLoader::Mode mode, int category, StuScanInfo &item, bool absent);
    // Rewrites page m_StuScanInfo.m_sheet of stusysid from m_StuScanInfo
    // inside the caller's transaction; may set m_StuScanInfo.m_errorCode to 4.
    void UpdateScanInfoPage(const QString &stusysid, int openCount);
    // Files item as an open exception row; opens no transaction.
    bool ErrorDataToDataBase(const StuScanInfo &item);
    // The panel saves' shared steps.
    bool saveSheetPages(const QByteArray &json);
    void refreshAfterSave();
    void tellSaveFailed(const char *text);
    // Admission-number correction: the guid of the student's last row on
    // the item's page, the open rows of a guid (0 when unreadable), and the
    // sheet-mode page writes.
    QString GetErrorGuid(const QString &stusysid);
    int GetErrorNum(const QString &guid);
    bool NoOtherPageScanned(const QString &stusysid, int page);
    void UpdateSheetScanInfoPage(const QString &stusysid, int page);
    void ClearOtherPagesErrorCode(const QString &stusysid, int page);
    // The normal- and hand-mode correction of the item shown.
    void changeSysId(ReviewLoader::Mode mode);
    // Ends a correction that failed: the notice and the button enabled.
    void correctionFailed(QWidget *button);
    // The sheet-mode view after a correction, the selection moved on when
    // the current category ran out of items.
    void refreshSheetCorrection();
    // Sheet mode: hands the item's page to the server (message 17) once its
    // rows are deleted; false, the rows back and the operator told, unless
    // the server stored the page.
    bool handPageOver(int category, const StuScanInfo &item, const QString &chosen);

    std::array<QList<StuScanInfo>, 7> m_ErrorInfoList;
    std::array<QList<StuScanInfo>, 8> m_HandErrorInfoList;
    std::array<QList<StuScanInfo>, 10> m_SheetErrorInfoList;
    StuScanInfo m_StuScanInfo;
    StuScanInfo m_SearchStuScanInfo;
    int m_iCurToolIndex = 0;
    int m_iCurItemIndex = -1;
    int m_bKeepItemIndex = 0;
    bool m_bToolBoxSubItemSelect = false;
    int m_iHandToolIndex = -1;
    int m_iExceptionImageIndex = 0;
    bool m_bCanGetErrorInfo = true;
    bool m_bCanDeleteItem = true;
    int m_nCurErrorCode = -1;
    QMap<QString, StudentItemInfo> m_NormalStuMap;
    // The mode whose lists a full load filled last; -1 after a reset.
    int m_iLoadedReviewMode = -1;
    QList<TNToolBoxItem *> m_ToolBoxItemList;
    QList<TNToolBoxItem *> m_SheetToolBoxItemList;
    QList<TNToolBoxItem *> m_HandToolBoxItemList;
    // Student counters of the current subject, recomputed by every loader.
    int m_iSuccessStuNum = 0;
    int m_iUploadedStuNum = 0;
    int m_iUnUploadStuNum = 0;
    int m_iNormalStuNum = 0;
    int m_iPlanStuNum = 0;
    int m_iHandledErrorStuNum = 0;
    int m_iUnhandledErrorStuNum = 0;
    int m_iUnscannedStuNum = 0;
    QStringList m_CurImageList;
    QString m_strCurImagePath;
    int m_iCurImageIndex = 0;
    QString m_strLastFrontPage;
    QString m_strLastBackPage;
    QGraphicsItem *m_pCurImageItem = nullptr;
    // The page image last fitted by showPicture and its scale.
    QSize m_imageSize;
    double m_dImageScale = 1.0;
    float m_fPageScale = 1.0f;
    QVector<QPixmap> m_ExceptionImages;
    QVector<float> m_ExceptionScores;
    QStringList m_ExceptionTitles;
    QList<RWPageItem *> m_HandPageItems;
    QList<RWPageRectItem *> m_HandPageRectItems;
    QList<QImage> m_HandPageImages;
    int m_iHandPageIndex = 0;
    StudentItemInfo m_CurNormalStu;
    bool m_bShowNormalStu = false;
    UnsavedScoreInfo m_UnsavedScoreInfo;
    QList<ObjectSectionInfo> m_objectPanelItems;
    QList<StuScanInfo> m_SearchStuList;
    // Sheet chosen in the sheet-mode correction: 1 first, 2 second, 0 none.
    int m_iSheet = 0;
    // Per page of the last re-recognition request: a frame stood where the
    // console put it.
    QVector<bool> m_ReRecUnmovedPages;
    // The page a sheet-mode correction handed to the server, until its
    // outcome is known; the application object passes on 12 and 17.
    PageHandOver m_pageHandOver;
    // Dragging the frameless window: set by a press, the press position
    // inside the window.
    bool m_bMoving = false;
    QPoint m_dragPos;
};
