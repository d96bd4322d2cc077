/*
 * Lets the user pick an exam and subject and, for a joint exam, a scan mode and a school, then
 * loads that choice. InitExamList fills the combos from GlobalData's exam list. A login user
 * without a school id gets an editable school combo, whose text is matched against the school list
 * fetched for each exam; scan type index 1 stands for all schools, with id -1. School and answer
 * card requests are waited out in local event loops limited by m_iWaitTimeoutMs. OnGetInfo saves
 * the global exam context, writes the new one, and puts the old one back if the answer card does
 * not load; only after the card loads is the student list requested.
 */
#include "JVChoseExam.h"
#include "ui_ChoseExam.h"

#include "ClassListGate.h"
#include "DeskModal.h"
#include "ExamChoiceStore.h"
#include "HintLines.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"

#include <QCompleter>
#include <QDir>
#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

const QString kAllSchools = QStringLiteral("全部");
const QString kWrongSchool = QStringLiteral("您选择的学校有误，请重新选择学校");
const QString kNoExam = QStringLiteral("未找到考试或学科");

// Shared combo look; the down arrow comes from the application resources.
QString comboSheet()
{
    return QStringLiteral("QComboBox{min-height:25px;font-size:14px;font-family:'Microsoft YaHei';"
                          "background-color:white;border:1px solid rgba(177, 177, 177, 1);border-radius:4px;}"
                          "QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:top right;width:15px;"
                          "border-left-style:none;border-top-right-radius:3px;border-bottom-right-radius:3px;}"
                          "QComboBox::down-arrow{min-width:13px;image:url(:/Resources/img/dropdown_arrow.png);}");
}

// The exam combo also gets a styled vertical scroll bar for its drop-down list.
QString examComboSheet()
{
    return comboSheet()
        + QStringLiteral("QScrollBar:vertical{width:10px;background:rgba(240,240,240,120);margin:0px;}"
                         "QScrollBar::handle:vertical{background:#979797;min-height:30px;border-radius:4px;}"
                         "QScrollBar::handle:vertical:hover{background:#676767;}"
                         "QScrollBar::sub-line:vertical{image:url(:/Resources/img/up_normal.png);}"
                         "QScrollBar::sub-line:vertical:hover{image:url(:/Resources/img/up_hover.png);}"
                         "QScrollBar::add-line:vertical{image:url(:/Resources/img/down_normal.png);}"
                         "QScrollBar::add-line:vertical:hover{image:url(:/Resources/img/down_hover.png);}");
}

QString topSheet()
{
    return QStringLiteral("color:white;font-weight:bold;font-size:16px;font-family:'Microsoft YaHei';"
                          "background-color:rgb(56, 58, 66);padding-left:23px;"
                          "border-top-left-radius:6px;border-top-right-radius:6px;");
}

QString rowLabelSheet()
{
    return QStringLiteral(
        "color:rgba(85,85,85,1);font-weight:400;font-size:14px;font-family: 'Microsoft YaHei';border-width: 0px;");
}

QString tipsNormalSheet()
{
    return QStringLiteral("background:transparent;font-size:14px;font-weight:400;color:rgba(247,188,65,1);"
                          "font-family: 'Microsoft YaHei';border-width: 0px;");
}

QString tipsErrorSheet()
{
    return QStringLiteral("background:transparent;font-size:14px;font-weight:400;color:red;"
                          "font-family: 'Microsoft YaHei';border-width: 0px;");
}

QString okButtonSheet()
{
    return QStringLiteral("QPushButton{border:1px solid rgb(81, 167, 230);border-radius:4px;color:rgb(81, 167, 230);"
                          "font-size:14px;font-weight:400;font-family:'Microsoft YaHei';background:white;}"
                          "QPushButton:hover{background-color:rgb(81, 167, 230);color:white;}"
                          "QPushButton:pressed{background-color:rgb(81, 167, 230);color:white;}");
}

} // namespace

// The base QDialog gets no parent, so the dialog is a top-level window; the widget passed in is
// kept only in m_pParent. The network managers are children of the dialog and go with it, while ui
// is deleted by hand in the destructor.
JVChoseExam::JVChoseExam(QWidget *parent)
    : QDialog(nullptr)
    , m_pParent(parent)
    , ui(new Ui::ChoseExam)
    , m_pStuListManager(new QNetworkAccessManager(this))
    , m_pSchoolManager(new QNetworkAccessManager(this))
    , m_pAnswerCardManager(new QNetworkAccessManager(this))
{
    ui->setupUi(this);
    // Frameless and with a translucent background, the dialog shows only what paintEvent draws, a
    // white rounded rectangle.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    setAttribute(Qt::WA_TranslucentBackground);

    connect(m_pStuListManager, &QNetworkAccessManager::finished, this, &JVChoseExam::SlotExamStuList);
    connect(m_pAnswerCardManager, &QNetworkAccessManager::finished, this, &JVChoseExam::SlotAnswerCard);
    connect(m_pSchoolManager, &QNetworkAccessManager::finished, this, &JVChoseExam::SlotSchoolList);

    ui->ComBoxScanType->addItem(QStringLiteral("联考各校分开扫描"));
    ui->ComBoxScanType->addItem(QStringLiteral("联考各校混合扫描"));

    setStyleSheet(QStringLiteral("background-color: rgb(255,255,255);border: 1px solid #CCCCCC;"));
    ui->ComBoxExam->setStyleSheet(examComboSheet());
    for (QComboBox *combo : {ui->ComBoxSubject, ui->ComBoxSchool, ui->ComBoxScanType})
        combo->setStyleSheet(comboSheet());
    ui->label_top->setStyleSheet(topSheet());
    for (QLabel *label : {ui->label_ChoseExam, ui->label_ChoseSubj, ui->label_ChoseSChool, ui->label_ScanType})
        label->setStyleSheet(rowLabelSheet());
    ui->label_tips->setStyleSheet(tipsNormalSheet());
    ui->Btn_OK->setStyleSheet(okButtonSheet());
    // Each combo that has entries starts on its first one; for the scan type that is index 0, each
    // school scanned separately.
    for (QComboBox *combo : {ui->ComBoxExam, ui->ComBoxSubject, ui->ComBoxSchool, ui->ComBoxScanType})
        combo->setCurrentIndex(0);
    // In any of these three objects, Enter goes through eventFilter, which writes the full name of
    // the matched school into the combo first.
    ui->ComBoxSchool->installEventFilter(this);
    ui->Btn_OK->installEventFilter(this);
    installEventFilter(this);
    ui->label_tips->setWordWrap(true);
    ui->label_tips->setAlignment(Qt::AlignTop);
    // One delegate, so that the sheets reach the items of the drop-down lists.
    auto *delegate = new QStyledItemDelegate(this);
    for (QComboBox *combo : {ui->ComBoxExam, ui->ComBoxSubject, ui->ComBoxSchool, ui->ComBoxScanType})
        combo->setItemDelegate(delegate);

    // Clearing or filling the school combo also arrives here; a cleared combo reports index -1,
    // which OnSchoolChange ignores.
    connect(ui->ComBoxSchool, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &JVChoseExam::OnSchoolChange);
    // After the connection to SlotSchoolList: the reply is read before the wait ends.
    connect(m_pSchoolManager, &QNetworkAccessManager::finished, &m_schoolLoop, &QEventLoop::quit);
    connect(ui->ComBoxScanType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &JVChoseExam::OnScanTypeChange);
}

JVChoseExam::~JVChoseExam()
{
    delete ui;
}

void JVChoseExam::SetParentPos(QPoint pos)
{
    m_parentPos = pos;
}

// Moves the exam, subject and school rows so the layout fits whether the scan type row is shown or
// hidden: with the row, at y 60, 105 and 195; without it, at 70, 130 and 190.
void JVChoseExam::ShowScanTypeRow(bool show)
{
    ui->label_ScanType->setVisible(show);
    ui->ComBoxScanType->setVisible(show);
    const int examY = show ? 60 : 70;
    const int subjectY = show ? 105 : 130;
    const int schoolY = show ? 195 : 190;
    ui->label_ChoseExam->setGeometry(93, examY, 71, 34);
    ui->ComBoxExam->setGeometry(170, examY, 244, 34);
    ui->label_ChoseSubj->setGeometry(93, subjectY, 71, 34);
    ui->ComBoxSubject->setGeometry(170, subjectY, 244, 34);
    ui->label_ChoseSChool->setGeometry(93, schoolY, 71, 34);
    ui->ComBoxSchool->setGeometry(170, schoolY, 244, 34);
}

void JVChoseExam::InitExamList()
{
    // With no exams there is nothing to choose, so all three lists are emptied.
    if (GlobalData::g_examList.isEmpty()) {
        ui->ComBoxExam->clear();
        ui->ComBoxSubject->clear();
        ui->ComBoxSchool->clear();
        return;
    }
    ui->ComBoxExam->clear();
    // The first exam added becomes the current one, so e is 0 here unless a slot attached to the
    // exam combo changed it while the list was filled.
    for (const ExamItemInfo &exam : GlobalData::g_examList)
        ui->ComBoxExam->addItem(exam.name);
    const int e = ui->ComBoxExam->currentIndex();
    ui->ComBoxSubject->clear();
    if (validExamIndex(e)) {
        for (const SubjectItemInfo &subject : GlobalData::g_examList.at(e).subjects)
            ui->ComBoxSubject->addItem(subject.subject_name);
    }
    ui->ComBoxSchool->clear();

    // Dropped before it may be made again, so repeated calls never stack duplicate text-change
    // connections; in single-school mode it stays off.
    disconnect(ui->ComBoxSchool, &QComboBox::currentTextChanged, this, &JVChoseExam::OnSchoolChange);
    // A login user without a school id is treated as a joint exam: the scan type row is shown and
    // schools are fetched for the exam. Otherwise only the user's own school is offered, in a
    // combo that cannot be edited.
    if (GlobalData::loginUser().schoolId.trimmed().isEmpty()) {
        m_bJointExam = true;
        ShowScanTypeRow(true);
        connect(ui->ComBoxSchool, &QComboBox::currentTextChanged, this, &JVChoseExam::OnSchoolChange);
        ui->ComBoxSchool->setEditable(true);
        if (validExamIndex(e)) {
            loadSchoolList(GlobalData::g_examList.at(e).id);
            // The first school is made current before the combo is filled, so the login user
            // already holds a valid school when filling triggers the school change handler.
            if (!GlobalData::g_schoolList.isEmpty()) {
                const SchoolItemInfo first = GlobalData::g_schoolList.first();
                makeSchoolCurrent(first.id, first.name, first.addr);
                fillSchoolCombo();
            }
        }
        ui->ComBoxScanType->setCurrentIndex(0);
    } else {
        m_bJointExam = false;
        ShowScanTypeRow(false);
        ui->ComBoxSchool->setEditable(false);
        ui->ComBoxSchool->addItem(GlobalData::loginUser().schoolName);
    }
    ui->ComBoxSchool->setCurrentIndex(0);
}

void JVChoseExam::OnExamChange()
{
    const int e = ui->ComBoxExam->currentIndex();
    if (!validExamIndex(e))
        return;
    const ExamItemInfo exam = GlobalData::g_examList.at(e);
    ui->ComBoxSubject->clear();
    for (const SubjectItemInfo &subject : exam.subjects)
        ui->ComBoxSubject->addItem(subject.subject_name);
    // Schools are reloaded only when a list is held. Mixed scanning empties the list, so its
    // single all-schools entry stays as it is.
    if (!GlobalData::g_schoolList.isEmpty()) {
        ui->ComBoxSchool->clear();
        loadSchoolList(exam.id);
        if (!GlobalData::g_schoolList.isEmpty()) {
            const QString id = GlobalData::g_schoolList.first().id;
            // Only the school id is copied into the login user and the exam context. The full id,
            // name and address are set when the filled combo's first entry passes through
            // OnSchoolChange.
            LoginUserInfo user = GlobalData::loginUser();
            user.schoolId = id;
            GlobalData::setLoginUser(user);
            GlobalData::ExamContext context = GlobalData::examContext();
            context.schoolId = id;
            GlobalData::setExamContext(context);
            fillSchoolCombo();
        }
    }
    showHintE();
}

void JVChoseExam::OnSubjChange()
{
    showHintS();
}

void JVChoseExam::OnScanTypeChange()
{
    ui->ComBoxSchool->clear();
    // Index 1 is mixed scanning: one fixed all-schools entry with id -1. The cleared g_schoolList
    // turns off the name checks in OnSchoolChange, eventFilter and OnGetInfo, and stops
    // OnExamChange from reloading schools.
    if (ui->ComBoxScanType->currentIndex() == 1) {
        ui->ComBoxSchool->setEditable(false);
        ui->ComBoxSchool->addItem(kAllSchools);
        GlobalData::g_schoolList.clear();
        makeSchoolCurrent(QStringLiteral("-1"), kAllSchools, QString());
        // Every school is a valid choice: an unmatched text typed before
        // must not keep OK disabled.
        setTipsNormal();
        ui->Btn_OK->setEnabled(true);
        return;
    }
    ui->ComBoxSchool->setEditable(true);
    const int e = ui->ComBoxExam->currentIndex();
    if (!validExamIndex(e))
        return;
    loadSchoolList(GlobalData::g_examList.at(e).id);
    if (GlobalData::g_schoolList.isEmpty())
        return;
    const SchoolItemInfo first = GlobalData::g_schoolList.first();
    makeSchoolCurrent(first.id, first.name, first.addr);
    fillSchoolCombo();
}

void JVChoseExam::OnSchoolChange()
{
    const int i = ui->ComBoxSchool->currentIndex();
    if (i == -1)
        return;
    const QString t = ui->ComBoxSchool->currentText();
    if (t == kAllSchools) {
        showHintM();
        return;
    }
    // Entries past the loaded names are texts the editable combo added on Enter, so they are
    // removed. Example: with 3 schools, typed text inserted at index 3 is removed. Index 0 is kept
    // because with an empty list the only entry sits there.
    if (i >= GlobalData::g_schoolList.size() && i != 0)
        ui->ComBoxSchool->removeItem(i);
    // With no list, as in single-school mode, the text is not checked and the hint is shown
    // straight away.
    if (!GlobalData::g_schoolList.isEmpty()) {
        const SchoolItemInfo *match = nullptr;
        for (const SchoolItemInfo &school : GlobalData::g_schoolList) {
            // A substring match where the first hit wins: typing part of a name picks the first
            // school that contains it. An empty text matches the first school.
            if (school.name.contains(t)) {
                match = &school;
                break;
            }
        }
        if (!match) {
            setTipsError(kWrongSchool);
            ui->Btn_OK->setEnabled(false);
            return;
        }
        setTipsNormal();
        ui->Btn_OK->setEnabled(true);
        makeSchoolCurrent(match->id, match->name, match->addr);
    }
    showHintS();
}

bool JVChoseExam::eventFilter(QObject *watched, QEvent *event)
{
    Q_UNUSED(watched)
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter replaces a partly typed name with the name of the school OnSchoolChange last made
        // current. The event is then passed on, so the exact-name check in OnGetInfo can pass.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !GlobalData::g_schoolList.isEmpty())
            ui->ComBoxSchool->setEditText(GlobalData::loginUser().schoolName);
    }
    // The key goes on: Enter completes the name, then confirms.
    return false;
}

void JVChoseExam::OnGetInfo()
{
    // Stays blocked while the school text matches no school.
    if (!ui->Btn_OK->isEnabled())
        return;
    // Here the school name must match exactly, unlike the substring match made while typing.
    if (!GlobalData::g_schoolList.isEmpty()) {
        const QString text = ui->ComBoxSchool->currentText();
        bool found = false;
        for (const SchoolItemInfo &school : GlobalData::g_schoolList)
            found = found || school.name == text;
        if (!found) {
            setTipsError(kWrongSchool);
            return;
        }
        setTipsNormal();
    }
    emit sing_ShowWaitForm(m_parentPos.x(), m_parentPos.y(), QStringLiteral("请稍等，考生信息正在加载中..."), false);
    hide();

    // Reset before any request is sent, so a flag left over from an earlier choice cannot count as
    // this choice's reply.
    m_bStuListLoaded = false;
    m_bAnswerCardLoaded = false;
    m_bLastChoiceFailed = false;
    m_strChoiceError.clear();

    // The list may have been replaced under the open dialog.
    m_iExamIndex = ui->ComBoxExam->currentIndex();
    m_iSubjectIndex = ui->ComBoxSubject->currentIndex();
    if (!validExamIndex(m_iExamIndex) || m_iSubjectIndex < 0
        || m_iSubjectIndex >= GlobalData::g_examList.at(m_iExamIndex).subjects.size()) {
        showBox(QMessageBox::Information, QStringLiteral("警告"), kNoExam, this);
        close();
        emit sing_CloseWaitForm();
        return;
    }

    // A copy of the current choice, taken before any global is overwritten, so that failChoice can
    // be preceded by restoreChoice.
    m_previous.context = GlobalData::examContext();
    m_previous.numberType = GlobalData::g_strNumberType;
    m_previous.answerCardPath = GlobalData::g_strAnswerCardPath;
    m_previous.answerCard = subjectInfo().answerCard();
    m_previous.examName = m_strShownExam;
    m_previous.subjectName = m_strShownSubject;

    const ExamItemInfo exam = GlobalData::g_examList.at(m_iExamIndex);
    const SubjectItemInfo subject = exam.subjects.at(m_iSubjectIndex);
    m_strChosenExamId = exam.id;
    m_strChosenSubjectId = subject.subject_id;
    GlobalData::ExamContext context;
    context.examId = exam.id;
    context.sheetId = subject.sheet_id;
    // The school id is the one makeSchoolCurrent stored; in mixed scanning that is -1.
    context.schoolId = GlobalData::loginUser().schoolId;
    context.subjectId = subject.subject_id;
    GlobalData::setExamContext(context);
    GlobalData::g_strNumberType = exam.number_type;

    m_strShownExam = ui->ComBoxExam->currentText();
    m_strShownSubject = ui->ComBoxSubject->currentText();
    emit sing_ShowExamInfo(m_strShownExam, m_strShownSubject);

    SaveSchoolInfoToDataBase();

    GetAnswerCard();
    // Limits the wait for the answer card: when m_iWaitTimeoutMs runs out, the pending reply is
    // aborted rather than the loop being left directly. The timer lives on the stack and is
    // stopped before the method goes on.
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [this] {
        if (m_pAnswerCardReply)
            m_pAnswerCardReply->abort();
    });
    limit.start(m_iWaitTimeoutMs);
    // A nested event loop: GUI events keep running while the hidden dialog waits.
    m_answerCardLoop.exec();
    limit.stop();

    if (!m_bAnswerCardLoaded) {
        restoreChoice();
        failChoice(m_strChoiceError);
        return;
    }
    // The chosen exam id is registered with ClassListGate before the student list is requested.
    ClassListGate::instance().expect(m_strChosenExamId);
    GetExamStuList();
}

void JVChoseExam::OnClose()
{
    close();
    // "close" with an empty subject is also what restoreChoice sends when no exam was shown
    // before.
    emit sing_ShowExamInfo(QStringLiteral("close"), QString());
}

// A cancel is not a failed choice, so the flag is cleared before the dialog closes.
void JVChoseExam::reject()
{
    m_bLastChoiceFailed = false;
    QDialog::reject();
}

void JVChoseExam::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QBrush(Qt::white));
    painter.setPen(Qt::transparent);
    // Shrunk by one pixel so the right and bottom edges stay inside the widget; the 6 px radius
    // matches the top label's corners.
    painter.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 6.0, 6.0, Qt::AbsoluteSize);
    painter.end();
    QDialog::paintEvent(event);
}

void JVChoseExam::showEvent(QShowEvent *)
{
    // Each time the dialog opens, the failure mark is cleared, and the dialog takes focus if it
    // does not already have it.
    m_bLastChoiceFailed = false;
    if (!hasFocus()) {
        setFocusPolicy(Qt::ClickFocus);
        activateWindow();
        setFocus();
    }
}

// Sends the school request and waits in m_schoolLoop; the loop ends when the reply finishes, even
// an aborted one. timedOut is captured by reference, which is valid because the timer is stopped
// and destroyed in this same scope. Only a timeout, not a failed reply, emits sing_NetError.
void JVChoseExam::loadSchoolList(const QString &examId)
{
    GetSchoolList(examId);
    bool timedOut = false;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [this, &timedOut] {
        timedOut = true;
        if (m_pSchoolReply)
            m_pSchoolReply->abort();
    });
    limit.start(m_iWaitTimeoutMs);
    m_schoolLoop.exec();
    limit.stop();
    if (timedOut)
        emit sing_NetError();
}

void JVChoseExam::makeSchoolCurrent(const QString &id, const QString &name, const QString &addr)
{
    // Edited as a local copy and written back; nothing changes until setLoginUser is called.
    LoginUserInfo user = GlobalData::loginUser();
    user.schoolId = id;
    user.schoolName = name;
    user.schoolAddr = addr;
    GlobalData::setLoginUser(user);
}

void JVChoseExam::fillSchoolCombo()
{
    // Replaces the previous completer. Adding names to the emptied combo makes the first one
    // current.
    delete m_pSchoolCompleter;
    QStringList names;
    for (const SchoolItemInfo &school : GlobalData::g_schoolList)
        names << school.name;
    ui->ComBoxSchool->addItems(names);
    m_pSchoolCompleter = new QCompleter(names, this);
    // Offers every school whose name contains the typed text, the same rule OnSchoolChange uses.
    m_pSchoolCompleter->setFilterMode(Qt::MatchContains);
    m_pSchoolCompleter->setCompletionMode(QCompleter::PopupCompletion);
    // An exam change while InitExamList fills the exams comes before the
    // combo is made editable; that run sets the completer again.
    if (ui->ComBoxSchool->isEditable())
        ui->ComBoxSchool->setCompleter(m_pSchoolCompleter);
}

bool JVChoseExam::validExamIndex(int e) const
{
    return e >= 0 && e < GlobalData::g_examList.size();
}

QString JVChoseExam::quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString JVChoseExam::examText() const
{
    const QString exam = ui->ComBoxExam->currentText();
    // Long exam names are cut to 18 characters plus "...". Example: a 25-character name becomes 21
    // characters.
    return exam.length() > 18 ? exam.left(18) + QStringLiteral("...") : exam;
}

void JVChoseExam::setToolTips()
{
    // The full names go into tooltips because the hint may show the exam name cut short.
    ui->ComBoxExam->setToolTip(ui->ComBoxExam->currentText());
    ui->label_ChoseExam->setToolTip(ui->ComBoxExam->currentText());
    ui->ComBoxSubject->setToolTip(ui->ComBoxSubject->currentText());
}

void JVChoseExam::showHintE()
{
    const QStringList parts{QStringLiteral("提示:您将选择考试名称为："), examText() + QLatin1Char(','),
                            QStringLiteral("学科名称为："), ui->ComBoxSubject->currentText()};
    // setToolTips runs first, so the full hint text replaces the subject tooltip it set.
    setToolTips();
    ui->ComBoxSubject->setToolTip(parts.join(QString()));
    setHint(parts);
}

void JVChoseExam::showHintM()
{
    setToolTips();
    setHint({QStringLiteral("提示：您将选择考试名称为"), quoted(examText()) + QLatin1Char(','), QStringLiteral("学科为"),
             quoted(ui->ComBoxSubject->currentText()) + QLatin1Char(','), QStringLiteral("扫描模式为"),
             quoted(ui->ComBoxScanType->currentText() + QStringLiteral("模式")) + QLatin1Char(','),
             QStringLiteral("学校为"), quoted(QStringLiteral("全部"))});
}

void JVChoseExam::showHintS()
{
    setToolTips();
    QStringList parts{QStringLiteral("您将选择考试名称为"), quoted(examText()) + QLatin1Char(','), QStringLiteral("学科为"),
                      quoted(ui->ComBoxSubject->currentText()) + QLatin1Char(',')};
    // The scan mode appears in the hint only for a joint exam, where its row is shown.
    if (m_bJointExam)
        parts << QStringLiteral("扫描模式为")
              << quoted(ui->ComBoxScanType->currentText() + QStringLiteral("模式")) + QLatin1Char(',');
    parts << QStringLiteral("学校为") << quoted(ui->ComBoxSchool->currentText());
    setHint(parts);
}

void JVChoseExam::setHint(const QStringList &parts)
{
    QLabel *tips = ui->label_tips;
    // Polished first, so the font metrics and content width reflect the style sheet when
    // HintLines::join lays out the parts.
    tips->ensurePolished();
    tips->setText(HintLines::join(parts, tips->fontMetrics(), tips->contentsRect().width()));
}

void JVChoseExam::setTipsError(const QString &text)
{
    ui->label_tips->setStyleSheet(tipsErrorSheet());
    ui->label_tips->setText(text);
}

void JVChoseExam::setTipsNormal()
{
    // Only the colour changes back; the error text stays until the next hint replaces it.
    ui->label_tips->setStyleSheet(tipsNormalSheet());
}

void JVChoseExam::showBox(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *parent)
{
    QMessageBox box(icon, title, text, QMessageBox::Ok, parent);
    DeskModal::exec(&box);
}

void JVChoseExam::restoreChoice()
{
    GlobalData::setExamContext(m_previous.context);
    GlobalData::g_strNumberType = m_previous.numberType;
    GlobalData::g_strAnswerCardPath = m_previous.answerCardPath;
    // An empty saved answer card means none was loaded before, so the subject info is cleared
    // rather than set to an empty card.
    if (m_previous.answerCard.isEmpty())
        subjectInfo().clear();
    else
        subjectInfo().setAnswerCard(m_previous.answerCard);
    m_strShownExam = m_previous.examName;
    m_strShownSubject = m_previous.subjectName;
    if (m_strShownExam.isEmpty())
        emit sing_ShowExamInfo(QStringLiteral("close"), QString());
    else
        emit sing_ShowExamInfo(m_strShownExam, m_strShownSubject);
}

void JVChoseExam::failChoice(const QString &error)
{
    // The dialog stays hidden and the error is left in the tips label; m_bLastChoiceFailed marks
    // the result until the next show or cancel.
    m_bLastChoiceFailed = true;
    setTipsError(error);
    emit sing_CloseWaitForm();
}
