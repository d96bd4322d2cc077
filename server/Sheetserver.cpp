#include "Sheetserver.h"

#include "CTwainHelper.h"
#include "DbConnection.h"
#include "DbTransaction.h"
#include "GlobalData.h"
#include "JVDealScanResult.h"
#include "JVScan.h"
#include "LocalDatabase.h"
#include "Loggers.h"
#include "RWSubjectInfo.h"
#include "RWZadeVudiConf.h"
#include "RwOmr.h"
#include "ScanParam.h"
#include "SecretMask.h"
#include "ServerGlobalData.h"
#include "WindowMessage.h"
#include "WindowMessenger.h"
#include "WindowReceiver.h"
#include "auto_lock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

namespace {

enum ConsoleCommand {
    StartScan = 0,
    UploadStuInfo = 1,
    GetZadeVudiList = 2,
    InitZaror = 10,
    ReOCRFirstCheck = 11,
    CheckDiskSpace = 14,
    ReRec = 15,
    SetScanConfig = 16,
    ChageSysId = 17,
    UploadSheetsStuInfo = 18,
    ReRecSheets = 19,
    SetRightAnswer = 20,
};

// Messages 1 and 10 carry the session pair; it never reaches a log in the clear.
QByteArray maskedPayload(const QString &text)
{
    return maskJsonMembers(text.toUtf8(), {QStringLiteral("SessionKey"), QStringLiteral("SessionValue")});
}

void applyConfFile()
{
    RWZadeVudiConf *conf = RWZadeVudiConf::instance();
    const QByteArray content = conf->readConfFile();
    if (!content.isEmpty())
        conf->setScanConfig(content);
}

// The first column of the first row, or `previous` when the statement fails.
int countOr(QSqlQuery &query, int previous)
{
    if (!query.exec() || !query.next())
        return previous;
    return query.value(0).toInt();
}

} // namespace

const QString Sheetserver::kWindowTitle = QStringLiteral("Sheetserver");
const QString Sheetserver::kConsoleTitle = QStringLiteral("Marlune登录程序");

Sheetserver::Sheetserver(QWidget *parent)
    : QMainWindow(parent)
{
    ui.setupUi(this);
    setWindowTitle(kWindowTitle);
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

Sheetserver::~Sheetserver() = default;

void Sheetserver::init()
{
    // Only the file's existence matters: without it the server stays inert.
    QFile velmo(QCoreApplication::applicationDirPath() + QStringLiteral("/velmo.cfg"));
    if (!velmo.open(QIODevice::ReadOnly))
        return;
    velmo.readAll();
    velmo.close();

    m_bPostIdle = true;
    SyncEvent::Create(&GlobalData::g_hRecognitionEvent);
    SyncEvent::Create(&GlobalData::g_hUploadImageEvent);
    SyncEvent::Create(&GlobalData::g_hBatchingEvent);

    g_zarorLogger(0) << "[Sheetserver::init]databaseinit OK begin:";
    initDataBase();
    g_zarorLogger(0) << "[Sheetserver::init]databaseinit OK end:";

    GlobalData::g_iUploadFlag = 0;

    // The native window: from here on the console and the scanner reach us.
    m_receiver = new WindowReceiver(this);
    m_receiver->setDispatch([this](const QByteArray &type, void *msg, long *result) {
        return nativeEvent(type, msg, result);
    });
    if (!m_receiver->listen(kWindowTitle))
        g_zarorLogger(3) << "[Sheetserver::init]:" << m_receiver->errorString();

    JVScan::CreateInstance(m_receiver)->SetOwner(this);
    JVDealScanResult::Instance()->SetOwner(this);

    m_curStuList.clear();
}

void Sheetserver::initDataBase()
{
    LocalDatabase::initDataBase(QString::fromLatin1(LocalDatabase::kFileName),
                                [](const QSqlError &error) { qDebug() << error.text(); });
}

void Sheetserver::quitEventLoop()
{
    m_eventLoop.quit();
}

void Sheetserver::JVSendMessage(int type, const QString &text)
{
    // The send goes to the console its own look-up found; a console that
    // appears in between misses this message, as it would by window handle.
    const bool found = WindowMessenger::find(kConsoleTitle) || WindowMessenger::find(kConsoleTitle);
    if (!found)
        g_zarorLogger(3) << "尝试向客户端发送消息时，未找到窗口 hDuzeviduzWnd is Null";
    g_zarorLogger(0) << "[Sheetserver::JVSendMessage]:JVSendMessage: Type:" << type;
    if (found)
        WindowMessenger::send(kConsoleTitle, type, 0, text.toUtf8());
    g_zarorLogger(1) << "[Sheetserver::JVSendMessage]:JVSendMessage: Type:" << type << "OK";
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

    if (p.UserId)
        GlobalData::g_loginUser.account = *p.UserId;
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
    if (eventType != WindowMessage::eventType())
        return QMainWindow::nativeEvent(eventType, message, result);
    if (CTwainHelper::ProcessMessage(static_cast<WindowMessage *>(message)))
        return QMainWindow::nativeEvent(eventType, message, result);
    const auto *msg = static_cast<const WindowMessage *>(message);
    if (msg->kind != WindowMessage::CopyData)
        return QMainWindow::nativeEvent(eventType, message, result);

    switch (msg->number) {
    case StartScan:
        onStartScan(QString::fromUtf8(msg->data));
        break;
    case UploadStuInfo:
        onUploadStuInfo(QString::fromUtf8(msg->data));
        break;
    case GetZadeVudiList:
        onGetZadeVudiList();
        break;
    case InitZaror:
        onInitZaror(QString::fromUtf8(msg->data));
        break;
    case ReOCRFirstCheck:
        break;
    case CheckDiskSpace:
        break;
    case ReRec:
        onReRec(1);
        break;
    case SetScanConfig:
        onSetScanConfig(msg->data);
        break;
    case ChageSysId:
        onChageSysId(QString::fromUtf8(msg->data));
        break;
    case UploadSheetsStuInfo:
        onUploadSheetsStuInfo(QString::fromUtf8(msg->data));
        break;
    case ReRecSheets:
        onReRec(2);
        break;
    case SetRightAnswer:
        onSetRightAnswer(msg->data);
        break;
    default:
        return QMainWindow::nativeEvent(eventType, message, result);
    }
    return true;
}

void Sheetserver::onStartScan(const QString &text)
{
    g_zarorLogger(1) << "nativeEvent StartScan:" << text;
    const QString iniPath = QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini");
    if (QFile::exists(iniPath)) {
        QSettings ini(iniPath, QSettings::IniFormat);
        GlobalData::g_strShowScanDrive = ini.value(QStringLiteral("isShowScanDrive")).toString();
    }
    ParseScanParam(text);

    if (JVDealScanResult::Instance()->LoadAnswerCard() == -1) {
        JVSendMessage(-1, QStringLiteral("网络异常，获取考试失败，请重新选择考试!"));
        return;
    }
    JVScan::Instance()->SetScanImagePath(m_strScanImagePath);
    if (!QDir(m_strScanImagePath).exists())
        QDir().mkpath(m_strScanImagePath);
    JVScan::Instance()->Start(m_strZadeVudiName);
}

void Sheetserver::onUploadStuInfo(const QString &text)
{
    m_bUploadFailed = false;
    g_zarorLogger(1) << "nativeEvent UploadStuInfo:" << maskedPayload(text);
    ParseScanParam(text);

    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:initScanInfo.";
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:InitOCRResult";

    resetUploadingRows();
    g_zarorLogger(0) << "[Sheetserver::nativeEvent]:update";

    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    // The blank before "and" matters: Qt rewrites "?" to a named placeholder,
    // and "?and" would become one parameter, failing every count.
    query.prepare(QStringLiteral("select count(1) from ScanInfo where State in (?,?,?) and Examid = ? "
                                 "and SubJectid = ? and Schoolid = ? and errorCode in(?,?)"));
    query.addBindValue(1);
    query.addBindValue(3);
    query.addBindValue(4);
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    query.addBindValue(context.schoolId);
    query.addBindValue(0);
    query.addBindValue(4);
    GlobalData::g_iUploadStuInfoNum = countOr(query, GlobalData::g_iUploadStuInfoNum);
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:GlobalData::g_iUploadStuInfoNum"
                     << GlobalData::g_iUploadStuInfoNum.load();

    startUploadRun();
}

void Sheetserver::onUploadSheetsStuInfo(const QString &text)
{
    m_bUploadFailed = false;
    ParseScanParam(text);
    JVDealScanResult::Instance()->LoadAnswerCard();

    resetUploadingRows();

    const GlobalData::ExamContext context = GlobalData::examContext();
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral(
        "select count(1) from ScanInfo where Examid = ? and SubJectid = ? and Schoolid = ? and errorCode = 0 "
        "and State <> 5 and Stusysid not in (SELECT DISTINCT(Stusysid) FROM ScanInfo where isAbsent = 1 and  "
        "Examid = ? and SubJectid = ? and Schoolid = ? UNION ALL SELECT DISTINCT(Stusysid) FROM ScanInfoError "
        "where errorCode = 9 and State = 1 and Examid = ? and SubJectid = ? and Schoolid = ?)"));
    for (int i = 0; i < 3; ++i) {
        query.addBindValue(context.examId);
        query.addBindValue(context.subjectId);
        query.addBindValue(context.schoolId);
    }
    // Two page rows per student.
    if (query.exec() && query.next())
        GlobalData::g_iUploadStuInfoNum = query.value(0).toInt() / 2;
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:GlobalData::g_iUploadStuInfoNum"
                     << GlobalData::g_iUploadStuInfoNum.load();

    startUploadRun();
}

void Sheetserver::resetUploadingRows()
{
    const GlobalData::ExamContext context = GlobalData::examContext();
    DbTransaction transaction;
    QSqlQuery query(GlobalData::g_db());
    query.prepare(QStringLiteral(" update ScanInfo set State = ?,UpdataTime = datetime('now','localtime') WHERE  "
                                 "Examid = ? and SubJectid = ? and Schoolid = ? and State = ?"));
    query.addBindValue(3);
    query.addBindValue(context.examId);
    query.addBindValue(context.subjectId);
    query.addBindValue(context.schoolId);
    query.addBindValue(4);
    // A failed update is rolled back by the guard, so no transaction stays open.
    if (transaction.isActive() && query.exec())
        transaction.commit();
}

void Sheetserver::startUploadRun()
{
    {
        auto_lock lock(GlobalData::m_hUploadstuInfoMutex);
        GlobalData::g_stuInfoBatchList.clear();
    }
    GlobalData::g_iUploadFlag = 1;
    GlobalData::g_iUploadStuInfoNumComp = 0;
}

void Sheetserver::onGetZadeVudiList()
{
    g_zarorLogger(1) << "[Sheetserver::nativeEvent]:GetZadeVudiList.";
    QList<TW_IDENTITY> sources;
    QStringList names;
    if (JVScan::Instance()->GetZadeVudiList(sources)) {
        for (const TW_IDENTITY &source : sources)
            names << QString::fromUtf8(source.ProductName, int(strnlen(source.ProductName, sizeof source.ProductName)));
    }
    JVSendMessage(2, names.join(QLatin1Char(',')));
}

void Sheetserver::onInitZaror(const QString &text)
{
    g_zarorLogger(1) << "nativeEvent InitZaror:" << maskedPayload(text);
    ParseScanParam(text);
}

void Sheetserver::onReRec(int sheets)
{
    GlobalData::g_iSheetCount = sheets;
    GlobalData::g_iFirstCheck = 1;
    JVDealScanResult::Instance()->LoadAnswerCard();
}

void Sheetserver::onSetScanConfig(const QByteArray &payload)
{
    applyConfFile();
    const QString text = QString::fromUtf8(payload);
    qDebug() << text;
    RWZadeVudiConf::instance()->setScanConfig(text.toUtf8());
    GlobalData::setBaseUrl(RWZadeVudiConf::instance()->getServiceUri());
}

void Sheetserver::onChageSysId(const QString &text)
{
    Q_UNUSED(text)
    GlobalData::g_iFirstCheck = 1;
    JVDealScanResult::Instance()->LoadAnswerCard();
}

void Sheetserver::onSetRightAnswer(const QByteArray &payload)
{
    subjectInfo().scoreUtil.setRightAnswer(payload);
}
