/*
 * Checks the form class Ui::MainWindows as setupUi leaves it: object names and classes, parents
 * and geometry, size limits, style sheets, fonts, signal-slot connections, a few behaviours, and
 * screenshots of each main page. Most tests build a FormHost, which runs only setupUi and supplies
 * empty slots named as the form connects them. connectionsReachTheirSlots instead builds a real
 * JVMainWindows to find the connections on its own slots. Data-driven tests use the row tag as the
 * object name passed to FormWidgets::child. The formClasses table drives both the visibility check
 * and the class check.
 */
#include "DeskTest.h"
#include "FormWidgets.h"
#include "JVMainWindows.h"
#include "ui_MainWindows.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHash>
#include <QLayout>
#include <QLineEdit>
#include <QMetaMethod>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

using FormWidgets::child;
using FormWidgets::formObjects;

// Every named object of the form, by class.
const QList<QPair<const char *, const char *>> &formClasses()
{
    // Maps each class name to the space-separated names of its objects. Each name must occur once
    // in the form with exactly this class, because the check compares the most-derived class name.
    static const QList<QPair<const char *, const char *>> table = {
        {"QTabWidget",
         "tabWidget tabWidgetScan tabCorrection"},
        {"QWidget",
         "tab tab_4 widget widget_10 widget_4 widget_2 tab_2 widget_DetailInfo widget_14 widget_6 widget_tips "
         "widgetChose widget_7 widget_8 tab_5 widget_tips_2 widgetChose_4 widget_9 widget_DetailInfo_2 "
         "widget_11 widget_12 widget_13 tabCorrectionMulti widgetBtnBg pageExceptionMulti pageNormalMulti "
         "pageListMulti pageEmptyMulti tab_6 widget_DetailInfo_3 widget_15 widget_16 widgetNoException tab_7 "
         "tabNormalStus page page_2 imageWidget widget_17 tab_3 widget_3 widget_5"},
        {"QLabel",
         "label_scan label_BathScan label_totalscan label_totalscanNum label_alreadScan label_alreadScanNum "
         "label_batchScanNum label_13 label_SID_ERROR label_SID_ERRORNum label_SID_REPETITION "
         "label_SID_REPETITIONNum label_AS_POSITION label_AS_POSITIONNum label_SID_LACK label_SID_LACKNum "
         "label_MainTips label_TipsNum labelChooseException labelChooseExceptionNum label_subject "
         "label_subjectNum label_scan_2 label_BathScan_2 label_totalscan_2 label_totalscanNum_2 "
         "label_alreadScan_2 label_alreadScanNum_2 label_14 label_SID_ERROR_2 label_SID_ERRORNum_2 "
         "label_SID_REPETITION_2 label_SID_REPETITIONNum_2 label_AS_POSITION_2 label_AS_POSITIONNum_2 "
         "label_AS_POSITION_4 label_AS_POSITIONNum_4 label_SID_LACK_2 label_SID_LACKNum_2 label_MainTips_2 "
         "label_TipsNum_2 label_AS_POSITION_3 label_AS_POSITIONNum_3 label_AS_POSITION_5 "
         "label_AS_POSITIONNum_5 label_SID_LACK_3 labelSubjecNumMulti label_4 label_5 LableStorePath "
         "label_PlanScanNum label_ScanSpace label_CanScanNum labelScanTips label_Scantips label_Text "
         "label_ExamName label_GradName label_Subject label_SubjectName label_SearchTips label_20 label_21 "
         "label_InfoConfirm label_stusysid_2 label_stusysid label_stuname_2 label_stuname label_school_2 "
         "label_classname label_classname_2 label_school label_deal label_18 label_SysNum label_tips "
         "label_dealred label_6 label_dealyellow label_7 label_9 label_10 label_ReRec label_11 label_SysNum_4 "
         "label_dealred_4 label_dealyellow_4 label_31 label_SearchTips_4 label_32 label_33 label_34 "
         "label_InfoConfirm_4 label_stusysid_8 label_stusysid_7 label_stuname_8 label_stuname_7 label_school_7 "
         "label_classname_7 label_classname_8 label_school_8 label_ReRec_2 label_deal_2 labelEmptyStuMulti "
         "lableNoException label_SearchTips_2 label_23 label_22 label_InfoConfirm_2 label_stusysid_4 "
         "label_stusysid_3 label_stuname_4 label_stuname_3 label_school_3 label_classname_3 label_classname_4 "
         "label_school_4 label_15 labelReRecTip labelEmptyStudent labelPageNum labelFullPoints label_16 "
         "label_Text_2 label_Subject_2 label_ExamName_2 label_Grade_2 label_SubjectName_2 label_ScanStu "
         "label_ScanStuNum label_ScanTotal label_ScanTotalNum label_ScanUpdate label_ScanUpdateNum "
         "label_ScanUnUpdate label_ScanUnUpdateNum label_ScanSuccess label_ScanSuccessNum label_ScanFail "
         "label_ScanFailNum label_ScanFail_2 label_ScanFailUnNum label_ScanFailNum_2 label_ScanMiss "
         "label_ScanMissNum label_17 label label_2 label_3 label_8 label_user label_userName label_line "
         "label_erroeNum"},
        {"QComboBox",
         "comBoxScanName ComBox_PageState"},
        {"QPushButton",
         "Btn_GetZadeVudis btnChaImgPath btnStartScan Btn_HandError Btn_ContinueScan Btn_ChangeSubj "
         "btn_ChageSysid Btn_SaveTips btn_ignore btn_ReRec Btn_SaveTips_4 btn_ignore_4 btn_ChageSysid_4 "
         "btn_ReRec_2 btnTabException btnTabNormal btn_ChageSysid_2 btnHandReRec btnReHandle btnSaveScore "
         "btnImgPre btnImgNext Btn_export btn_Search Btn_close Btn_Min Btn_More"},
        {"QCheckBox",
         "checkBox_FirstCheck cBtn_HandReading"},
        {"RiskTitle",
         "riskTitle riskTitleMulti riskTitle_2"},
        {"QLineEdit",
         "lineEdit_2 lineEdit_3 lineEdit_9 lineEdit_8 editStuNo editStuName lineEditKeyWord"},
        {"RWExceptionPanel",
         "exceptionPanel exceptionPanelMulti exceptionHandPanel"},
        {"QRadioButton",
         "radioButton radioButton_2"},
        {"QVBoxLayout",
         "verticalLayout_4 verticalLayout_5 verticalLayout_6 verticalLayout verticalLayout_2 verticalLayout_3"},
        {"QHBoxLayout",
         "horizontalLayout_3 horizontalLayout_2 horizontalLayout"},
        {"QStackedWidget",
         "stackedWidgetMulti stackedStuNormalMulti stackedStuNormal"},
        {"RWStudentList",
         "listStuNormalMulti listStuNormal"},
        {"RWLabel",
         "labelNoNormalMulti labelNoNormalData"},
        {"RWGraphicsView",
         "imageView"},
        {"QTableWidget",
         "tableScanInfo"},
        {"QToolButton",
         "Btn_UploadStuInfo"},
    };
    return table;
}

// The widgets of a layout, depth first, in layout order.
QStringList layoutWidgets(QLayout *layout)
{
    // Items that are neither a widget nor a layout, such as spacers, add nothing to the list.
    QStringList names;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem *item = layout->itemAt(i);
        if (item->widget())
            names << item->widget()->objectName();
        else if (item->layout())
            names << layoutWidgets(item->layout());
    }
    return names;
}

// The caption left of a value label: the sibling at x 5 on the same row.
QString captionBeside(QWidget *value)
{
    for (QLabel *sibling : value->parentWidget()->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly)) {
        // The first direct QLabel sibling at x 5 on the value's row wins; the result is empty text
        // when none matches.
        if (sibling->x() == 5 && sibling->y() == value->y())
            return sibling->text();
    }
    return QString();
}

// Share of the pixels of an image within a few steps of this colour.
double share(const QImage &image, QRgb colour)
{
    // Each colour channel may differ from the target by at most 24.
    const auto near = [](int a, int b) { return qAbs(a - b) <= 24; };
    int hits = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            hits += near(qRed(pixel), qRed(colour)) && near(qGreen(pixel), qGreen(colour))
                    && near(qBlue(pixel), qBlue(colour));
        }
    }
    // Fraction of matching pixels: 30 hits in a 10 by 10 image give 0.3.
    return double(hits) / (image.width() * image.height());
}

} // namespace

// The form as setupUi leaves it, before the window's constructor styles,
// places and hides its widgets: a dialog with the slots the form connects.
class FormHost : public QDialog
{
    Q_OBJECT
public:
    // Only setupUi runs, so every value seen is the form's own.
    FormHost() { m_form.setupUi(this); }

public slots:
    // Empty slots whose signatures match the form's connections, 17 in all, so setupUi finds a
    // receiver for each connection.
    void OnExitProc() {}
    void OnMainMin() {}
    void OnExport() {}
    void OnExportSearch() {}
    void OnStartScan() {}
    void OnChangeImageStorePath() {}
    void OnMainTabChange() {}
    void OnStuNumChage(const QString &) {}
    void OnUploadStuInfo() {}
    void OnSaveTips() {}
    void OnChageSysId() {}
    void OnDealError() {}
    void OnIngroTips() {}
    void OnStuNameChage(const QString &) {}
    void OnChageSubj() {}
    void OnRefreshZadeVudi() {}
    void OnReScan() {}

private:
    // Held as a member; the widgets it points to are children of the dialog.
    Ui::MainWindows m_form;
};

class TestMainForm : public QObject
{
    Q_OBJECT

private slots:
    void stateAfterConstruction();
    void existingObjectNameIsKept();
    void everyNamedObjectHasItsClass();
    void placesCodeReliesOn_data();
    void placesCodeReliesOn();
    void captionsOfTheStudentFields_data();
    void captionsOfTheStudentFields();
    void imageAreaLayout();
    void styleSheets_data();
    void styleSheets();
    void fonts_data();
    void fonts();
    void connectionsReachTheirSlots_data();
    void connectionsReachTheirSlots();
    void returnInKeywordClicksSearch();
    void typingSearchesOnEveryChange();
    void sheetRadioButtonsAreNotExclusive();
    void checkedTabSwitchTurnsBlue();
    void screenshots_data();
    void screenshots();
};

// Checks values setupUi sets: the dialog's name, size, title and size policy, the main pages and
// their titles, current indexes, check states and visibility.
void TestMainForm::stateAfterConstruction()
{
    FormHost window;
    QCOMPARE(window.objectName(), QStringLiteral("MainWindows"));
    QCOMPARE(window.size(), QSize(1080, 710));
    QCOMPARE(window.windowTitle(), QStringLiteral("Marlune"));
    QCOMPARE(window.sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    QCOMPARE(window.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);

    auto *tabs = child<QTabWidget>(&window, "tabWidget");
    // The form opens on the fourth page, tab_6.
    QCOMPARE(tabs->currentIndex(), 3);
    const QStringList pages{"tab", "tab_2", "tab_5", "tab_6", "tab_3"};
    const QStringList titles{"数据扫描", "校对数据", "校对数据", "校对数据", "扫描记录"};
    QCOMPARE(tabs->count(), 5);
    // Five pages in this order, three of which share one title.
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(tabs->widget(i)->objectName(), pages.at(i));
        QCOMPARE(tabs->tabText(i), titles.at(i));
    }
    for (const char *name : {"tabWidgetScan", "tabCorrection"})
        QCOMPARE(child<QTabWidget>(&window, name)->currentIndex(), 0);
    for (const char *name : {"stackedWidgetMulti", "stackedStuNormal", "stackedStuNormalMulti"})
        QCOMPARE(child<QStackedWidget>(&window, name)->currentIndex(), 0);
    auto *scanTabs = child<QTabWidget>(&window, "tabWidgetScan");
    QCOMPARE(scanTabs->count(), 1);
    QCOMPARE(scanTabs->tabText(0), QStringLiteral(" 扫描模式"));
    QCOMPARE(child<QTabWidget>(&window, "tabCorrection")->tabText(0), QStringLiteral("异常数据（1）"));

    QVERIFY(child<QPushButton>(&window, "btnTabException")->isChecked());
    QVERIFY(!child<QPushButton>(&window, "btnTabNormal")->isChecked());
    QVERIFY(!child(&window, "label_userName")->isEnabled());
    QCOMPARE(child<QLabel>(&window, "label_erroeNum")->text(), QStringLiteral("1"));
    QCOMPARE(child<QCheckBox>(&window, "checkBox_FirstCheck")->text(), QStringLiteral("我已校验过模板，不需要再次校验"));
    QVERIFY(!child<QCheckBox>(&window, "checkBox_FirstCheck")->isChecked());
    QVERIFY(!child<QCheckBox>(&window, "cBtn_HandReading")->isChecked());
    QVERIFY(child<QAbstractButton>(&window, "Btn_UploadStuInfo")->icon().isNull());
    // The form hides nothing but the pages not shown.
    for (const auto &group : formClasses()) {
        for (const QString &name : QString::fromLatin1(group.second).split(QLatin1Char(' '))) {
            QWidget *widget = child(&window, name);
            if (widget && !widget->parentWidget()->inherits("QStackedWidget"))
                QVERIFY2(!widget->isHidden(), qPrintable(name));
        }
    }

    // Title-bar widgets were made after the tab widget, so they lie above it.
    const QObjectList top = window.children();
    // children() lists the siblings in creation order, which is also their stacking order, so a
    // later index means drawn on top.
    QVERIFY(top.indexOf(tabs) < top.indexOf(child(&window, "Btn_close")));
    QVERIFY(top.indexOf(tabs) < top.indexOf(child(&window, "widget_5")));
}

void TestMainForm::existingObjectNameIsKept()
{
    // setupUi names the host only when it has no name yet, so the preset name must survive.
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("preset"));
    Ui::MainWindows form;
    // A plain dialog lacks the window's slots: the form's connection
    // warnings of this one run are expected.
    static QStringList swallowed;
    swallowed.clear();
    // Every message of the setupUi run is captured, not only the connection warnings.
    QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        swallowed << text;
    });
    form.setupUi(&dialog);
    // The previous handler is restored before any comparison, so failures print normally.
    qInstallMessageHandler(previous);
    QCOMPARE(dialog.objectName(), QStringLiteral("preset"));
    // Seventeen warnings, one per slot the form connects, since a plain QDialog has none of them.
    QCOMPARE(swallowed.filter(QStringLiteral("QObject::connect: No such slot QDialog::")).size(), 17);
    // The failed connections do not stop setupUi: the main tab index is still set.
    QCOMPARE(form.tabWidget->currentIndex(), 3);
}

void TestMainForm::everyNamedObjectHasItsClass()
{
    FormHost window;
    // Objects by name with duplicates kept, so a name used twice shows up as two values and fails
    // the size check.
    const QMultiHash<QString, QObject *> objects = formObjects(&window);
    for (const auto &group : formClasses()) {
        for (const QString &name : QString::fromLatin1(group.second).split(QLatin1Char(' '))) {
            const QList<QObject *> found = objects.values(name);
            QVERIFY2(found.size() == 1, qPrintable(name));
            // QCOMPARE on two C strings compares their text, not their pointers.
            QCOMPARE(found.first()->metaObject()->className(), group.first);
        }
    }
}

// The row tag is the object's name; the parent MainWindows is the dialog itself.
void TestMainForm::placesCodeReliesOn_data()
{
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");

    // The three title-bar buttons are 26 px wide and step 35 px leftwards, leaving 9 px between
    // them.
    QTest::newRow("Btn_close") << "MainWindows" << QRect(1040, 7, 26, 26);
    QTest::newRow("Btn_Min") << "MainWindows" << QRect(1005, 7, 26, 26);
    QTest::newRow("Btn_More") << "MainWindows" << QRect(970, 7, 26, 26);
    QTest::newRow("label_erroeNum") << "MainWindows" << QRect(110, 20, 28, 16);
    QTest::newRow("widget_5") << "MainWindows" << QRect(360, 33, 721, 31);
    QTest::newRow("tabWidget") << "MainWindows" << QRect(0, 40, 1080, 671);
    QTest::newRow("tabWidgetScan") << "tab" << QRect(30, 60, 1020, 561);
    QTest::newRow("widget_2") << "tab_4" << QRect(330, 258, 421, 161);
    QTest::newRow("widget") << "tab_4" << QRect(60, 210, 899, 261);
    QTest::newRow("widget_10") << "tab_4" << QRect(48, 180, 891, 281);
    QTest::newRow("Btn_ContinueScan") << "tab_4" << QRect(346, 480, 100, 30);
    QTest::newRow("Btn_HandError") << "tab_4" << QRect(575, 480, 100, 30);
    QTest::newRow("checkBox_FirstCheck") << "widget_2" << QRect(67, 10, 250, 16);
    QTest::newRow("labelScanTips") << "widget_2" << QRect(20, 38, 391, 21);
    QTest::newRow("label_classname") << "widget_6" << QRect(40, 78, 99, 41);
    QTest::newRow("label_school") << "widget_6" << QRect(40, 120, 99, 25);
    QTest::newRow("label_classname_7") << "widget_12" << QRect(40, 80, 99, 40);
    QTest::newRow("label_school_8") << "widget_12" << QRect(40, 128, 99, 25);
    QTest::newRow("label_classname_3") << "widget_16" << QRect(40, 78, 99, 41);
    QTest::newRow("widget_DetailInfo") << "tab_2" << QRect(870, 0, 166, 631);
    // Shares x 870 in tab_2 with widget_DetailInfo and is 24 px wider.
    QTest::newRow("exceptionPanel") << "tab_2" << QRect(870, 0, 190, 631);
    QTest::newRow("exceptionPanelMulti") << "tab_5" << QRect(710, 0, 190, 631);
    QTest::newRow("exceptionHandPanel") << "tab_6" << QRect(890, 0, 190, 631);
    QTest::newRow("radioButton") << "widget_11" << QRect(60, 120, 89, 31);
    QTest::newRow("radioButton_2") << "widget_11" << QRect(60, 150, 89, 31);
    // Both correction lists are 240 wide, the same as listStuNormal's minimum width.
    QTest::newRow("tabCorrectionMulti") << "tab_5" << QRect(0, 0, 240, 615);
    QTest::newRow("tabCorrection") << "tab_6" << QRect(0, 0, 240, 615);
    QTest::newRow("imageWidget") << "tab_6" << QRect(241, 0, 621, 621);
    QTest::newRow("tableScanInfo") << "tab_3" << QRect(59, 270, 961, 330);
    QTest::newRow("widget_3") << "tab_3" << QRect(59, 80, 961, 135);
    QTest::newRow("label_ScanFail_2") << "widget_3" << QRect(573, 60, 121, 21);
    QTest::newRow("label_ScanFailUnNum") << "widget_3" << QRect(573, 80, 111, 20);
    QTest::newRow("Btn_UploadStuInfo") << "widget_3" << QRect(830, 50, 106, 45);
}

void TestMainForm::placesCodeReliesOn()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    FormHost window;
    // The row tag is the object name looked up.
    QWidget *widget = child(&window, QTest::currentDataTag());
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
}

void TestMainForm::captionsOfTheStudentFields_data()
{
    QTest::addColumn<QString>("caption");

    // The value labels are named after the other caption: code fills them
    // by these names.
    QTest::newRow("label_stusysid") << "考号：";
    QTest::newRow("label_stuname") << "姓名：";
    QTest::newRow("label_classname") << "学校：";
    QTest::newRow("label_school") << "班级：";
    QTest::newRow("label_classname_7") << "学校：";
    QTest::newRow("label_school_8") << "班级：";
    QTest::newRow("label_stusysid_7") << "考号：";
    QTest::newRow("label_classname_3") << "学校：";
    QTest::newRow("label_school_4") << "班级：";
    QTest::newRow("label_stuname_3") << "姓名：";
}

// Each value label must start with empty text and have the listed caption at x 5 on its row.
void TestMainForm::captionsOfTheStudentFields()
{
    QFETCH(QString, caption);
    FormHost window;
    auto *value = child<QLabel>(&window, QTest::currentDataTag());
    QVERIFY(value);
    QVERIFY(value->text().isEmpty());
    QCOMPARE(captionBeside(value), caption);
}

// Checks the image area's layout order and the size limits that the form gives the panels.
void TestMainForm::imageAreaLayout()
{
    FormHost window;
    QWidget *area = child(&window, "imageWidget");
    QCOMPARE(area->layout()->objectName(), QStringLiteral("verticalLayout_3"));
    // Depth first, so widgets from nested layouts appear where their layout stands.
    QCOMPARE(layoutWidgets(area->layout()), QStringList({"btnReHandle", "btnSaveScore", "btnImgPre", "imageView",
                                                         "btnImgNext", "labelPageNum"}));

    // Both pairs are set in this order, the maximum after the minimum.
    QWidget *reHandle = child(&window, "btnReHandle");
    QCOMPARE(reHandle->minimumSize(), QSize(80, 27));
    QCOMPARE(reHandle->maximumSize(), QSize(75, 27));
    QWidget *list = child(&window, "listStuNormal");
    QCOMPARE(list->minimumWidth(), 240);
    QCOMPARE(list->maximumWidth(), 224);

    QCOMPARE(child(&window, "exceptionPanel")->minimumSize(), QSize(190, 631));
    QCOMPARE(child(&window, "exceptionPanel")->maximumSize(), QSize(300, 631));
    QCOMPARE(child(&window, "exceptionHandPanel")->maximumSize(), QSize(300, 631));
    QCOMPARE(child(&window, "exceptionPanelMulti")->maximumSize(), QSize(500, 631));
    QCOMPARE(child(&window, "riskTitleMulti")->minimumHeight(), 88);
    QCOMPARE(child(&window, "riskTitleMulti")->maximumHeight(), 88);
}

// Sheets are compared exactly, including case, spacing and line breaks; an empty string means the
// form sets no sheet.
void TestMainForm::styleSheets_data()
{
    QTest::addColumn<QString>("sheet");

    QTest::newRow("tabWidget")
        << "QTabWidget:pane{border:0px solid;border-color: rgb(81, 167, 230);background:  transparent; }";
    QTest::newRow("btnStartScan") << "Color: rgb(255, 255, 255)";
    QTest::newRow("checkBox_FirstCheck") << "Color:gray";
    QTest::newRow("label_SID_LACK_3") << "background:rgb(162, 0, 243);";
    QTest::newRow("riskTitle") << "border-left:1px solid #D8D8D8;";
    QTest::newRow("riskTitleMulti") << "border-left:1px solid #D8D8D8;";
    QTest::newRow("riskTitle_2") << "border-left:1px solid #D8D8D8;";
    QTest::newRow("widgetNoException") << "border-image:url(:/Sheetdesk/Resources/img/noPic1.png);";
    QTest::newRow("tabNormalStus") << "QWidget#tabNormal{background-color:#F8F8F8;}";
    QTest::newRow("page") << "QStackedWidget#stackedStuNormal{background:#F8F8F8;}";
    QTest::newRow("listStuNormal") << "RWStudentList{background:#F2F2F2;}";
    QTest::newRow("page_2") << "background:#F2F2F2;";
    QTest::newRow("labelFullPoints") << "color:red;font-family:'Microsoft YaHei';font-size:18px;";
    QTest::newRow("widget_17") << "background-color: rgb(248, 248, 248);";
    QTest::newRow("label_2") << "Color: rgb(26, 158, 255)";
    QTest::newRow("label_8") << "color:gray";
    QTest::newRow("widget_5") << "background-color: rgb(242, 242, 242);";
    QTest::newRow("Btn_close") << "font: 14pt \"微软雅黑\";";
    // The form gives these widgets no sheet of their own.
    for (const char *name : {"comBoxScanName", "Btn_GetZadeVudis", "label_SID_ERROR", "label_SID_REPETITION",
                             "label_AS_POSITION", "label_SID_LACK", "label_MainTips", "label_subject",
                             "labelChooseException", "label_SID_ERROR_2", "label_SID_REPETITION_2",
                             "label_AS_POSITION_2", "label_SID_LACK_2", "label_MainTips_2", "label_AS_POSITION_3",
                             "label_AS_POSITION_4", "label_AS_POSITION_5", "tab_5", "widget_DetailInfo_2",
                             "widget_11", "btnTabException", "exceptionHandPanel", "widget_3", "label_3"})
        QTest::newRow(name) << QString();
    // Presets: one declaration a line.
    QTest::newRow("label_4") << "font-size:14px;\nfont-family:'Microsoft YaHei';\nfont-weight:400;\n"
                                "color:rgba(51,51,51,1);";
    QTest::newRow("label_ScanUpdateNum") << "font-size:16px;\nfont-family:'Microsoft YaHei';\ncolor:#FF6EBA44;";
    QTest::newRow("label_ScanStuNum") << "Color:rgb(26, 158, 255);\nfont-size:18px;\n"
                                         "font-family:'Microsoft YaHei';\nfont-weight:500;";
}

void TestMainForm::styleSheets()
{
    QFETCH(QString, sheet);
    FormHost window;
    QWidget *widget = child(&window, QTest::currentDataTag());
    QVERIFY(widget);
    QCOMPARE(widget->styleSheet(), sheet);
}

// An empty family and a point size of -1 skip those checks, while weight and underline are always
// compared.
void TestMainForm::fonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<int>("kerning"); // -1: not set by the form

    const int plain = QFont::Normal;
    // The form gives the big counts weight 62, but their style sheet's
    // font-weight:500 governs: 500 / 8, rounded.
    const int semiBold = 63;
    const QString yahei = QStringLiteral("微软雅黑");
    const QString latin = QStringLiteral("Microsoft YaHei");
    // The family is set, but no point size is checked.
    for (const char *name : {"tabWidget", "comBoxScanName", "ComBox_PageState", "Btn_export", "btn_Search",
                             "Btn_UploadStuInfo", "label_userName"})
        QTest::newRow(name) << yahei << -1 << plain << false << -1;
    // Kerning is explicitly off on the scan tab widget.
    QTest::newRow("tabWidgetScan") << yahei << -1 << plain << false << 0;
    for (const char *name : {"btnChaImgPath", "checkBox_FirstCheck", "Btn_HandError", "Btn_ContinueScan",
                             "Btn_ChangeSubj", "label_8", "lineEditKeyWord"})
        QTest::newRow(name) << yahei << 10 << plain << false << -1;
    for (const char *name : {"btnStartScan", "label_2"})
        QTest::newRow(name) << yahei << 11 << plain << false << -1;
    for (const char *name : {"label_Text", "label_Subject", "label_GradName"})
        QTest::newRow(name) << yahei << 12 << plain << false << -1;
    // These widgets take the Latin spelling of the family name.
    for (const char *name :
         {"label_4", "label_5", "LableStorePath", "label_PlanScanNum", "label_ScanSpace", "label_CanScanNum",
          "labelScanTips", "label_totalscan", "label_alreadScan", "label_13", "label_batchScanNum",
          "label_totalscanNum", "label_alreadScanNum", "label_SID_ERRORNum", "label_SID_REPETITIONNum",
          "label_AS_POSITIONNum", "label_SID_LACKNum", "label_TipsNum", "label_BathScan", "labelChooseExceptionNum",
          "label_subjectNum", "label_totalscan_2", "label_alreadScan_2", "label_14", "label_totalscanNum_2",
          "label_alreadScanNum_2", "label_SID_ERRORNum_2", "label_SID_REPETITIONNum_2", "label_AS_POSITIONNum_2",
          "label_SID_LACKNum_2", "label_TipsNum_2", "label_BathScan_2", "label_AS_POSITIONNum_3",
          "label_AS_POSITIONNum_4", "label_AS_POSITIONNum_5", "labelSubjecNumMulti", "label_ExamName",
          "label_SubjectName", "label_16", "tableScanInfo", "label_ExamName_2", "label_SubjectName_2",
          "label_ScanFail_2", "label_ScanMiss", "label_ScanSuccess", "label_ScanFail", "label_ScanUnUpdate",
          "label_ScanUpdate", "label_17"})
        QTest::newRow(name) << latin << -1 << plain << false << -1;
    for (const char *name : {"label_ScanUpdateNum", "label_ScanSuccessNum", "label_ScanFailNum", "label_ScanFailUnNum",
                             "label_ScanUnUpdateNum", "label_ScanMissNum"})
        QTest::newRow(name) << latin << -1 << plain << false << -1;
    // Weight 63 comes from the style sheet, as the note above works out.
    for (const char *name : {"label_ScanTotalNum", "label_ScanStuNum"})
        QTest::newRow(name) << latin << -1 << semiBold << false << -1;
    // Weight QFont::Bold, set by the form.
    for (const char *name : {"label_ScanTotal", "label_ScanStu"})
        QTest::newRow(name) << latin << -1 << int(QFont::Bold) << false << -1;
    // The family is unchecked; the button is underlined with kerning off.
    QTest::newRow("Btn_GetZadeVudis") << QString() << -1 << plain << true << 0;
}

void TestMainForm::fonts()
{
    QFETCH(QString, family);
    QFETCH(int, pointSize);
    QFETCH(int, weight);
    QFETCH(bool, underline);
    QFETCH(int, kerning);
    FormHost window;
    QWidget *widget = child(&window, QTest::currentDataTag());
    QVERIFY(widget);
    const QFont font = widget->font();
    // The sentinels from the table skip the family, point size and kerning checks.
    if (!family.isEmpty())
        QCOMPARE(font.family(), family);
    if (pointSize > 0)
        QCOMPARE(font.pointSize(), pointSize);
    QCOMPARE(font.weight(), weight);
    QCOMPARE(font.underline(), underline);
    if (kerning >= 0)
        QCOMPARE(font.kerning(), bool(kerning));
}

void TestMainForm::connectionsReachTheirSlots_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("slot");

    QTest::newRow("Btn_close") << QByteArray("clicked()") << QByteArray("OnExitProc()");
    QTest::newRow("Btn_Min") << QByteArray("clicked()") << QByteArray("OnMainMin()");
    QTest::newRow("Btn_export") << QByteArray("clicked()") << QByteArray("OnExport()");
    QTest::newRow("btn_Search") << QByteArray("clicked()") << QByteArray("OnExportSearch()");
    QTest::newRow("btnStartScan") << QByteArray("clicked()") << QByteArray("OnStartScan()");
    QTest::newRow("btnChaImgPath") << QByteArray("clicked()") << QByteArray("OnChangeImageStorePath()");
    QTest::newRow("tabWidget") << QByteArray("currentChanged(int)") << QByteArray("OnMainTabChange()");
    QTest::newRow("lineEdit_2") << QByteArray("textChanged(QString)") << QByteArray("OnStuNumChage(QString)");
    QTest::newRow("Btn_UploadStuInfo") << QByteArray("clicked()") << QByteArray("OnUploadStuInfo()");
    QTest::newRow("Btn_SaveTips") << QByteArray("clicked()") << QByteArray("OnSaveTips()");
    QTest::newRow("btn_ChageSysid") << QByteArray("clicked()") << QByteArray("OnChageSysId()");
    QTest::newRow("Btn_HandError") << QByteArray("clicked()") << QByteArray("OnDealError()");
    QTest::newRow("btn_ignore") << QByteArray("clicked()") << QByteArray("OnIngroTips()");
    QTest::newRow("lineEdit_3") << QByteArray("textChanged(QString)") << QByteArray("OnStuNameChage(QString)");
    QTest::newRow("Btn_ChangeSubj") << QByteArray("clicked()") << QByteArray("OnChageSubj()");
    QTest::newRow("Btn_GetZadeVudis") << QByteArray("clicked()") << QByteArray("OnRefreshZadeVudi()");
    QTest::newRow("Btn_ContinueScan") << QByteArray("clicked()") << QByteArray("OnReScan()");
}

// Uses the real JVMainWindows, so the slots found are the window's own rather than FormHost's
// empty ones.
void TestMainForm::connectionsReachTheirSlots()
{
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, slot);
    JVMainWindows window;
    QObject *sender = child<QObject>(&window, QTest::currentDataTag());
    QVERIFY(sender);
    // indexOfSignal takes a normalised signature such as "clicked()"; an unknown one gives -1,
    // whose method is invalid and fails the next check.
    const QMetaMethod signalMethod = sender->metaObject()->method(sender->metaObject()->indexOfSignal(signal));
    const QMetaMethod slotMethod = window.metaObject()->method(window.metaObject()->indexOfSlot(slot));
    QVERIFY(signalMethod.isValid() && slotMethod.isValid());
    // Disconnecting succeeds only where the form connected.
    QVERIFY(QObject::disconnect(sender, signalMethod, &window, slotMethod));
    QVERIFY(!QObject::disconnect(sender, signalMethod, &window, slotMethod));
}

// Return in the keyword field clicks the search button; typing alone does not.
void TestMainForm::returnInKeywordClicksSearch()
{
    FormHost window;
    auto *keyword = child<QLineEdit>(&window, "lineEditKeyWord");
    QSignalSpy clicked(child<QPushButton>(&window, "btn_Search"), &QPushButton::clicked);
    QTest::keyClicks(keyword, QStringLiteral("2026"));
    QCOMPARE(clicked.count(), 0);
    QTest::keyClick(keyword, Qt::Key_Return);
    QCOMPARE(clicked.count(), 1);
}

// Typing "20" and erasing it makes four changes, the last one leaving the field empty.
void TestMainForm::typingSearchesOnEveryChange()
{
    FormHost window;
    auto *number = child<QLineEdit>(&window, "lineEdit_2");
    QSignalSpy changed(number, &QLineEdit::textChanged);
    QTest::keyClicks(number, QStringLiteral("20"));
    QTest::keyClick(number, Qt::Key_Backspace);
    QTest::keyClick(number, Qt::Key_Backspace);
    QCOMPARE(changed.count(), 4);
    QCOMPARE(changed.last().first().toString(), QString());

    // Each of those changes went to the search slot, through one connection.
    const QMetaMethod textChanged = QMetaMethod::fromSignal(&QLineEdit::textChanged);
    const QMetaMethod search = window.metaObject()->method(window.metaObject()->indexOfSlot("OnStuNumChage(QString)"));
    QVERIFY(QObject::disconnect(number, textChanged, &window, search));
    // A null QMetaMethod matches any method of the window, so false here means no other
    // textChanged connection to the window remained.
    QVERIFY(!QObject::disconnect(number, textChanged, &window, QMetaMethod()));
}

// Both buttons sit in widget_11, yet clicking the second leaves the first checked, so they do not
// exclude each other.
void TestMainForm::sheetRadioButtonsAreNotExclusive()
{
    FormHost window;
    auto *first = child<QRadioButton>(&window, "radioButton");
    auto *second = child<QRadioButton>(&window, "radioButton_2");
    QVERIFY(!first->isChecked() && !second->isChecked());
    first->click();
    second->click();
    QVERIFY(first->isChecked());
    QVERIFY(second->isChecked());
}

void TestMainForm::checkedTabSwitchTurnsBlue()
{
    FormHost window;
    // Page 2 holds btnTabNormal, and the window must be shown and exposed before grabs reflect the
    // style sheets.
    child<QTabWidget>(&window, "tabWidget")->setCurrentIndex(2);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *normal = child<QPushButton>(&window, "btnTabNormal");
    const QRgb blue = qRgb(0x51, 0xA7, 0xE6);
    // While unchecked, under a fifth of the button's pixels are near the blue.
    QVERIFY(share(normal->grab().toImage(), blue) < 0.2);

    normal->click();
    QVERIFY(normal->isChecked());
    const QImage checked = normal->grab().toImage();
    // Once checked, over 40% of the pixels are blue and over 1% white, from the :checked rule in
    // tabCorrectionMulti's sheet verified below.
    QVERIFY(share(checked, blue) > 0.4);
    QVERIFY(share(checked, qRgb(255, 255, 255)) > 0.01);
    const QString sheet = child(&window, "tabCorrectionMulti")->styleSheet();
    QVERIFY(sheet.contains(QLatin1String("QPushButton#btnTabNormal:checked")));
    QVERIFY(sheet.contains(QLatin1String("color:#FFFFFF;\nbackground:#51A7E6;")));
}

// Each row tag is the screenshot's file name, and its value is the main tab index to show.
void TestMainForm::screenshots_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("form_scan.png") << 0;
    QTest::newRow("form_review_normal.png") << 1;
    QTest::newRow("form_review_sheet.png") << 2;
    QTest::newRow("form_review_hand.png") << 3;
    QTest::newRow("form_records.png") << 4;
}

void TestMainForm::screenshots()
{
    QFETCH(int, index);
    FormHost window;
    child<QTabWidget>(&window, "tabWidget")->setCurrentIndex(index);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Saved in the mainwindow folder under the row tag.
    QVERIFY(DeskTest::screenshot(&window, QStringLiteral("mainwindow"), QString::fromLatin1(QTest::currentDataTag())));
}

DESK_TEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
