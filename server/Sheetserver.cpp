#include "Sheetserver.h"

#include "CTwainHelper.h"
#include "GlobalData.h"
#include "JVDealScanResult.h"
#include "JVScan.h"
#include "JVUploadImageFile.h"
#include "JVUploadStuInfo.h"
#include "LocalDatabase.h"
#include "Loggers.h"
#include "PrivateFiles.h"
#include "RWSubjectInfo.h"
#include "RWZadeVudiConf.h"
#include "ReRecBlock.h"
#include "RwOmr.h"
#include "ScanParam.h"
#include "ScanState.h"
#include "ScannerTurn.h"
#include "SecretMask.h"
#include "ServerData.h"
#include "ServerGlobalData.h"
#include "WindowMessage.h"
#include "WindowReceiver.h"
#include "auto_lock.h"
#include "ui_Sheetserver.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSqlError>
#include <QTimer>

using namespace WindowProtocol;

namespace {

// Messages 0, 1 and 10 may carry the session pair; it never reaches a log in
// the clear, and a huge payload adds no more than an excerpt to the log.
QByteArray loggedPayload(const QString &text)
{
    return logExcerpt(text.toUtf8(), {QStringLiteral("SessionKey"), QStringLiteral("SessionValue")});
}

void applyConfFile()
{
    RWZadeVudiConf *conf = RWZadeVudiConf::instance();
    const QByteArray content = conf->readConfFile();
    if (!content.isEmpty())
        conf->setScanConfig(content);
}

void logUploadCount()
{
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:GlobalData::g_iUploadStuInfoNum"
                     << GlobalData::g_iUploadStuInfoNum.load();
}

} // namespace

Sheetserver::Sheetserver(QWidget *parent)
    : QMainWindow(parent)
    , ui(new Ui::SheetserverClass)
{
    ui->setupUi(this);
    setWindowTitle(serverTitle());
    setWindowFlags(Qt::WindowStaysOnTopHint);
    init();

    m_sharedMemory.setKey(QStringLiteral("ZarorToInface"));
    if (m_sharedMemory.isAttached())
        m_sharedMemory.detach();
    if (m_sharedMemory.create(1024, QSharedMemory::ReadWrite))
        RwOmrInit(0, 0, nullptr);
    else
        qDebug() << m_sharedMemory.errorString();
}

Sheetserver::~Sheetserver()
{
    // The scanner interface goes while the program still runs, with nothing
    // served meanwhile: SANE ends in order, never among the exit handlers,
    // where a backend's own objects may be gone before it.
    ScannerTurn::setFreedHandler(nullptr);
    if (m_receiver)
        m_receiver->close();
    CTwainHelper::Release();
    // The workers outlive this object; they stop sending through its link.
    if (JVScan::Instance())
        JVScan::Instance()->SetConsoleLink(nullptr);
    JVDealScanResult::Instance()->SetConsoleLink(nullptr);
    JVDealScanResult::Instance()->StopThread();
    JVUploadStuInfo *batching = JVUploadStuInfo::Instance();
    batching->requestInterruption();
    batching->wait();
    delete ui;
}

void Sheetserver::init()
{
    // Only the file's existence matters: without it the server stays inert.
    QFile velmo(QCoreApplication::applicationDirPath() + QStringLiteral("/velmo.cfg"));
    if (!velmo.open(QIODevice::ReadOnly))
        return;
    velmo.close();

    m_bPostIdle = true;
    SyncEvent::Create(&GlobalData::g_hRecognitionEvent);
    SyncEvent::Create(&GlobalData::g_hUploadImageEvent);
    SyncEvent::Create(&GlobalData::g_hBatchingEvent);

    g_zarorLogger(0) << "[Sheetserver::init]databaseinit OK begin:";
    initDataBase();
    g_zarorLogger(0) << "[Sheetserver::init]databaseinit OK end:";

    JVUploadStuInfo *batching = JVUploadStuInfo::Instance();
    connect(batching, &JVUploadStuInfo::SendStuInfo, this, &Sheetserver::OnSendStuInfo, Qt::QueuedConnection);
    GlobalData::g_iUploadFlag = 0;
    batching->start(QThread::InheritPriority);

    // The native window: from here on the console and the scanner reach us.
    m_receiver = new WindowReceiver(this);
    m_receiver->setDispatch([this](const QByteArray &type, void *msg, long *result) {
        return nativeEvent(type, msg, result);
    });
    // Without its title no message reaches the server: a failed start.
    if (!m_receiver->listen(serverTitle())) {
        g_zarorLogger(3) << "[Sheetserver::init]:" << m_receiver->errorString();
        m_bStartFailed = true;
        return;
    }

    // Messages that waited for the scanner are handled once it is free.
    ScannerTurn::setFreedHandler([receiver = m_receiver] { receiver->dispatchHeld(); });
    JVScan::CreateInstance(m_receiver)->SetConsoleLink(&m_console);
    JVDealScanResult::Instance()->SetConsoleLink(&m_console);
    JVDealScanResult::Instance()->StartThread();
    JVUploadImageFile::Instance()->Start();

    m_curStuList.clear();
}

void Sheetserver::initDataBase()
{
    LocalDatabase::initDataBase(QString::fromLatin1(LocalDatabase::kFileName),
                                [](const QSqlError &error) { qDebug() << error.text(); });
}

void Sheetserver::JVSendMessage(ToConsole::Message type, const QString &text)
{
    m_console.send(type, text);
}

void Sheetserver::ParseScanParam(const QString &text)
{
    ScanParam p;
    if (!ScanParam::parse(text.toUtf8(), p))
        return;

    // The ids change together under one lock, so a worker never reads a mix
    // of an old and a new exam context.
    GlobalData::ExamContext context = GlobalData::examContext();
    if (p.ExamId)
        context.examId = *p.ExamId;
    if (p.SchoolId)
        context.schoolId = *p.SchoolId;
    if (p.SheetId)
        context.sheetId = *p.SheetId;
    if (p.SubjectId)
        context.subjectId = *p.SubjectId;
    GlobalData::setExamContext(context);

    if (p.UserId) {
        LoginUserInfo user = GlobalData::loginUser();
        user.account = *p.UserId;
        GlobalData::setLoginUser(user);
    }
    if (p.ZadeVudiName)
        m_strZadeVudiName = *p.ZadeVudiName;
    if (p.ScanImagePath)
        m_strScanImagePath = *p.ScanImagePath;
    if (p.Type)
        GlobalData::g_iFirstCheck = *p.Type;
    if (p.SessionKey || p.SessionValue)
        GlobalData::setSession(p.SessionKey.value_or(GlobalData::sessionKey()),
                               p.SessionValue.value_or(GlobalData::sessionVal()));
    if (p.PageNum)
        GlobalData::g_iPageNum = *p.PageNum;
    if (p.PageType)
        GlobalData::g_iPageType = *p.PageType;
    if (p.answerSheetType)
        GlobalData::g_iAnswerSheetType = *p.answerSheetType;
    if (p.isReadRed)
        GlobalData::g_bReadRed = *p.isReadRed;
    if (p.Sheets)
        GlobalData::g_iSheetCount = *p.Sheets;
}

ScanErrorInfo Sheetserver::chageSysIdRecord(const QString &text)
{
    ScanErrorInfo record;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return record;
    const QJsonObject o = doc.object();
    if (o.value(QLatin1String("ErrorType")).isDouble())
        record.errorCode = o.value(QLatin1String("ErrorType")).toInt();
    if (o.value(QLatin1String("ScanImagePath")).isString())
        record.Imagepath = o.value(QLatin1String("ScanImagePath")).toString();
    if (o.value(QLatin1String("StuSysId")).isString())
        record.Stusysid = o.value(QLatin1String("StuSysId")).toString();
    if (o.value(QLatin1String("Sheets")).isDouble())
        record.Page = o.value(QLatin1String("Sheets")).toInt();
    return record;
}

bool Sheetserver::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
    WindowMessage *msg = WindowMessage::from(eventType, message);
    if (!msg)
        return QMainWindow::nativeEvent(eventType, message, result);
    // Posted messages are the scanner interface's events.
    if (msg->kind != WindowMessage::CopyData) {
        onScannerEvent(msg);
        return QMainWindow::nativeEvent(eventType, message, result);
    }

    // Every number is logged here, those the server does not know included.
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:nativeEvent Type:" << msg->number
                     << " strMessage:" << messageExcerpt(msg->data);
    switch (msg->number) {
    case ToServer::StartScan:
        if (waitsForScanner(msg))
            break;
        onStartScan(QString::fromUtf8(msg->data));
        break;
    case ToServer::UploadStuInfo:
        onUploadStuInfo(QString::fromUtf8(msg->data));
        break;
    case ToServer::GetZadeVudiList:
        onGetZadeVudiList();
        break;
    case ToServer::InitZaror:
        onInitZaror(QString::fromUtf8(msg->data));
        break;
    case ToServer::ReOCRFirstCheck:
        JVDealScanResult::Instance()->RequeueLastImages();
        break;
    case ToServer::CheckDiskSpace:
        break;
    case ToServer::ReRec:
        onReRec(ToServer::ReRec, msg->data);
        break;
    case ToServer::SetScanConfig:
        onSetScanConfig(msg->data);
        break;
    case ToServer::ChageSysId:
        onChageSysId(QString::fromUtf8(msg->data));
        break;
    case ToServer::UploadSheetsStuInfo:
        onUploadSheetsStuInfo(QString::fromUtf8(msg->data));
        break;
    case ToServer::ReRecSheets:
        onReRec(ToServer::ReRecSheets, msg->data);
        break;
    case ToServer::SetRightAnswer:
        onSetRightAnswer(msg->data);
        break;
    case ToServer::StopScan:
        onStopScan();
        break;
    default:
        return QMainWindow::nativeEvent(eventType, message, result);
    }
    return true;
}

void Sheetserver::onScannerEvent(WindowMessage *msg)
{
    // Served inside code that uses the scanner, the event waits for it.
    if (ScannerTurn::running()) {
        msg->held = true;
        return;
    }
    const ScannerTurn::Hold turn;
    CTwainHelper::ProcessMessage(msg);
}

bool Sheetserver::waitsForScanner(WindowMessage *msg)
{
    // Behind those that wait already, in the order they came.
    const bool othersWait = !msg->heldBefore && m_receiver && m_receiver->hasHeld();
    if (!ScannerTurn::taken() && !othersWait)
        return false;
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:nativeEvent Type:" << msg->number
                     << " waits for the scanner";
    msg->held = true;
    return true;
}

void Sheetserver::onStartScan(const QString &text)
{
    const ScannerTurn::Hold turn;
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:nativeEvent StartScan:" << loggedPayload(text);
    const QString iniPath = QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
    if (QFile::exists(iniPath)) {
        QSettings ini(iniPath, QSettings::IniFormat);
        GlobalData::setShowScanDrive(ini.value(QStringLiteral("isShowScanDrive")).toString());
    }
    ParseScanParam(text);

    if (JVDealScanResult::Instance()->LoadAnswerCard() == -1) {
        JVSendMessage(ToConsole::ShowErrorMsg, QStringLiteral("网络异常，获取考试失败，请重新选择考试!"));
        return;
    }
    JVScan::Instance()->SetScanImagePath(m_strScanImagePath);
    // Student pages: the folders made for them are private.
    PrivateFiles::makeFolder(m_strScanImagePath);
    JVScan::Instance()->Start(m_strZadeVudiName);
}

void Sheetserver::onUploadStuInfo(const QString &text)
{
    m_bUploadFailed = false;
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:nativeEvent UploadStuInfo:" << loggedPayload(text);
    ParseScanParam(text);

    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:initScanInfo.";
    JVDealScanResult::Instance()->InitScanInfo();
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:InitOCRResult";

    const GlobalData::ExamContext context = GlobalData::examContext();
    resetUploadingRows(context);
    g_zarorLogger(0) << "[Sheetserver::nativeEvent]:update";

    startUploadRun(ServerData::countUploadStudents(context));
}

void Sheetserver::onUploadSheetsStuInfo(const QString &text)
{
    m_bUploadFailed = false;
    ParseScanParam(text);
    JVDealScanResult::Instance()->InitScanInfo();
    JVDealScanResult::Instance()->LoadAnswerCard();

    const GlobalData::ExamContext context = GlobalData::examContext();
    resetUploadingRows(context);

    startUploadRun(ServerData::countUploadSheetsStudents(context));
}

void Sheetserver::startUploadRun(std::optional<int> students)
{
    {
        // All under the list's lock, where the batching thread ends a run:
        // it sees the old run or the new one, never a mix.
        auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
        if (students)
            GlobalData::g_iUploadStuInfoNum = *students;
        ++GlobalData::g_iUploadRunId;
        GlobalData::g_bStuInfoLeftOut = false;
        GlobalData::g_stuInfoBatchList.clear();
        GlobalData::g_iUploadFlag = 1;
        GlobalData::g_iUploadStuInfoNumComp = 0;
    }
    logUploadCount();
}

void Sheetserver::onGetZadeVudiList()
{
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:GetZadeVudiList.";
    QList<TW_IDENTITY> sources;
    if (ScannerTurn::taken()) {
        // The list the scanner interface gave last is the answer.
        sources = CTwainHelper::LastSources();
    } else {
        const ScannerTurn::Hold turn;
        JVScan::Instance()->GetZadeVudiList(sources);
    }
    QStringList names;
    for (const TW_IDENTITY &source : qAsConst(sources))
        names << QString::fromUtf8(source.ProductName, int(strnlen(source.ProductName, sizeof source.ProductName)));
    JVSendMessage(ToConsole::ZadeVudiList, names.join(QLatin1Char(',')));
}

void Sheetserver::onInitZaror(const QString &text)
{
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:nativeEvent InitZaror:" << loggedPayload(text);
    ParseScanParam(text);
    // The card values 15, 17, 19 and the uploaders go by until the next start.
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:InitZaror card Sheets:" << GlobalData::g_iSheetCount.load()
                     << " PageNum:" << GlobalData::g_iPageNum.load() << " PageType:" << GlobalData::g_iPageType.load()
                     << " answerSheetType:" << GlobalData::g_iAnswerSheetType.load();
    JVDealScanResult::Instance()->InitScanInfo();
}

void Sheetserver::onReRec(ToServer::Message number, const QByteArray &payload)
{
    // A short block is refused before anything changes.
    ReRecBlock block;
    bool done = false;
    if (ReRecBlock::fromBytes(payload, block)) {
        // 19 comes for any card of several sheets: a larger count the card
        // gave stays, or a student would be complete with a page missing.
        if (number == ToServer::ReRec)
            GlobalData::g_iSheetCount = 1;
        else if (GlobalData::g_iSheetCount <= 1)
            GlobalData::g_iSheetCount = 2;
        GlobalData::g_iFirstCheck = 1;
        JVDealScanResult::Instance()->LoadAnswerCard();
        done = JVDealScanResult::Instance()->DealunqualifiedImage(block);
    }
    JVSendMessage(ToConsole::ReRecResult, done ? QStringLiteral("1") : QStringLiteral("0"));
}

void Sheetserver::onSetScanConfig(const QByteArray &payload)
{
    applyConfFile();
    RWZadeVudiConf::instance()->setScanConfig(payload);
    GlobalData::setBaseUrl(RWZadeVudiConf::instance()->getServiceUri());
}

void Sheetserver::onChageSysId(const QString &text)
{
    GlobalData::g_iFirstCheck = 1;
    JVDealScanResult::Instance()->LoadAnswerCard();
    if (JVDealScanResult::Instance()->DealAppointPage(chageSysIdRecord(text)) == 0)
        JVSendMessage(ToConsole::ChageSysIdDone, QString());
}

void Sheetserver::onSetRightAnswer(const QByteArray &payload)
{
    subjectInfo().scoreUtil.setRightAnswer(payload);
}

void Sheetserver::onStopScan()
{
    if (GlobalData::g_iScanState != 1 || !JVScan::Instance())
        return;
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:nativeEvent StopScan, pages stored:"
                     << int(GlobalData::g_iScanPageCount);
    stopJob();
}

void Sheetserver::stopJob()
{
    // The pending transfers are reset, then as when the scanner itself stops:
    // the source is disabled and closed, the pages stored so far are
    // recognised, and the job ends with 4 and 13. Inside the transfers the
    // job ends between two sheets, as the page callback finds the request;
    // otherwise on the next turn.
    JVScan::Instance()->RequestStop();
    QMetaObject::invokeMethod(
        this,
        [] {
            // Inside the transfers the page callback ends the job.
            if (GlobalData::g_iScanState != 1 || !JVScan::Instance() || ScannerTurn::running())
                return;
            const ScannerTurn::Hold turn;
            JVScan::Instance()->StopJob();
        },
        Qt::QueuedConnection);
}

void Sheetserver::endInOrder()
{
    if (m_endTimer)
        return;
    g_zarorLogger(1) << "[Sheetserver::endInOrder]:asked to end, scan state:" << int(GlobalData::g_iScanState);
    // A job under way is stopped as by the operator, and its end is awaited:
    // every page taken is stored and recognised before the program goes.
    if (GlobalData::g_iScanState == 1 && JVScan::Instance())
        stopJob();
    m_endTimer = new QTimer(this);
    connect(m_endTimer, &QTimer::timeout, this, [] {
        if (GlobalData::g_iScanState != 0)
            return;
        g_zarorLogger(1) << "[Sheetserver::endInOrder]:scan job ended, the server ends";
        QCoreApplication::quit();
    });
    m_endTimer->start(kEndPollMs);
}
