#include "JVMainWindows.h"

#include "ClassListGate.h"
#include "DeskGlobalData.h"
#include "DeskModal.h"
#include "DeskPayloads.h"
#include "DiskSpace.h"
#include "GlobalData.h"
#include "JVFirstCheck.h"
#include "JVPopUpWindows.h"
#include "Loggers.h"
#include "PrivateFiles.h"
#include "RWZadeVudiConf.h"
#include "WindowProtocol.h"
#include "ui_MainWindows.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>

#include <limits>

// Scan start: scanners, image store folder, disk capacity, the start of a
// first check or a normal scan, and the first-check dialog.

namespace {

constexpr int kFirstCheckWidth = 1080;
constexpr int kFirstCheckHeight = 710;
// How long a start waits for the class list still on its way.
constexpr int kClassListWaitMs = 15000;

// A sheet stored before the class list of the chosen exam would find no
// student: the start waits for the list on its way and is refused, with the
// operator told, while it is not stored.
bool classListReady(JVMainWindows &window)
{
    ClassListGate &gate = ClassListGate::instance();
    if (gate.state() == ClassListGate::State::Waiting) {
        emit window.sing_ShowWaitForm(window.x(), window.y(), QStringLiteral("请稍等，考生信息正在加载中..."), false);
        gate.waitStored(kClassListWaitMs);
        emit window.sing_CloseWaitForm();
    }
    if (gate.state() == ClassListGate::State::Stored)
        return true;
    g_dovavodarLogger(2) << "[JVMainWindows::OnBeginScan]:scan refused: the class list is not stored";
    emit window.sing_ShowPopWindows(5, QStringLiteral("获取考生名单失败，请重新选择考试"));
    return false;
}

// A new program folder has no image store yet: its default folder is made
// on first use. A folder the operator chose is never recreated (a removed
// drive would otherwise fill the system disk).
void createDefaultStoreFolder(const QString &path)
{
    if (path.isEmpty() || QFileInfo(path).isDir()
        || QDir::cleanPath(path) != QDir::cleanPath(GlobalData::programFolder() + QLatin1String("/ScanImage")))
        return;
    if (!PrivateFiles::makeFolder(path))
        g_dovavodarLogger(3) << "[JVMainWindows::UpdateDiskSpace]:cannot create the image folder " << path;
}

} // namespace

bool JVMainWindows::GetZadeVudiList()
{
    SendMessageToZaror(WindowProtocol::ToServer::GetZadeVudiList, QStringLiteral("Get Scan Tool List"));
    return true;
}

void JVMainWindows::AddZadeVudiList(const QString &names)
{
    ui->comBoxScanName->clear();
    // An empty reply leaves one empty name, so a start is refused.
    ui->comBoxScanName->addItems(names.split(QLatin1Char(',')));
}

void JVMainWindows::OnRefreshZadeVudi()
{
    GetZadeVudiList();
}

void JVMainWindows::OnChangeImageStorePath()
{
    const QString kept = ui->LableStorePath->text();
    GlobalData::g_strStorePath = DeskModal::chooseDirectory(this, QStringLiteral("图片存储文件夹"), QString());
    if (GlobalData::g_strStorePath.isEmpty()) {
        ui->LableStorePath->setText(kept);
        GlobalData::g_strStorePath = kept;
        return;
    }
    ui->LableStorePath->setText(GlobalData::g_strStorePath);
    QSqlQuery query;
    query.prepare(QStringLiteral("update Config set StorePath = ? where rowid = 1"));
    query.addBindValue(GlobalData::g_strStorePath);
    query.exec();
    UpdateDiskSpace();
}

qint64 JVMainWindows::getDiskFreeSpace(const QString &path)
{
    return DiskSpace::freeMB(path);
}

bool JVMainWindows::GetMaxScanNum(const QString &path)
{
    // The store folder itself: a drive letter means nothing here.
    m_iFreeSpaceMB = int(qMin<qint64>(getDiskFreeSpace(path), std::numeric_limits<int>::max()));
    DiskSpace::Estimate estimate{m_iMaxScanNumLow, m_iMaxScanNumHigh};
    if (!DiskSpace::estimate(m_iFreeSpaceMB, GlobalData::g_pZadeVudiConf->getDiskSpaceVal(), GlobalData::g_iPageType,
                             estimate))
        return false;
    m_iMaxScanNumLow = estimate.low;
    m_iMaxScanNumHigh = estimate.high;
    return true;
}

void JVMainWindows::ShowStorageInfo()
{
    ui->label_ScanSpace->setText(QStringLiteral("当前磁盘容量：%1 M").arg(m_iFreeSpaceMB));
    ui->label_CanScanNum->setText(QStringLiteral("当前最大可扫描：%1-%2人").arg(m_iMaxScanNumLow).arg(m_iMaxScanNumHigh));
    ui->label_PlanScanNum->setText(QStringLiteral("当前计划扫描人数：%1人").arg(GlobalData::g_examStuList.size()));
}

bool JVMainWindows::UpdateDiskSpace()
{
    createDefaultStoreFolder(GlobalData::g_strStorePath);
    const bool enough = GetMaxScanNum(GlobalData::g_strStorePath);
    ShowStorageInfo();
    return enough;
}

bool JVMainWindows::checkDiskSpace()
{
    const int minimum = GlobalData::g_pZadeVudiConf->getDiskSpaceVal();
    // A missing folder has no free space to measure: it is told as missing.
    const bool folderMissing = !QFileInfo(GlobalData::g_strStorePath).isDir();
    if (!folderMissing && minimum < m_iFreeSpaceMB)
        return true;
    emit sing_ShowWaitForm(x(), y(), QString(), false);
    JVPopUpWindows warning(this);
    warning.move(x() + (width() - warning.width()) / 2, y() + (height() - warning.height()) / 2);
    const QString text = folderMissing
                             ? QStringLiteral("图片存储文件夹不存在且无法创建，请更改存储路径")
                             : QStringLiteral("磁盘可用容量不足%1M，请及时更改存储路径或清理磁盘").arg(minimum);
    const int answer = warning.ShowMessageBox(text, QStringLiteral("警告"), QStringLiteral("更改存储路径"), true);
    emit sing_CloseWaitForm();
    if (answer == 1)
        OnChangeImageStorePath();
    return false;
}

void JVMainWindows::OnStartScan()
{
    UpdateDiskSpace();
    if (!checkDiskSpace())
        return;
    DeskGlobalData::g_iFirstCheckSheets = 0;
    OnBeginScan(!ui->checkBox_FirstCheck->isChecked());
}

void JVMainWindows::OnReScan()
{
    if (!checkDiskSpace())
        return;
    DeskGlobalData::g_iFirstCheckSheets = 0;
    OnBeginScan(false);
}

void JVMainWindows::OnBeginScan(bool IsFirstCheck)
{
    // Without the card the server cannot load the exam either.
    if (!m_bAnswerCardRead) {
        emit sing_ShowPopWindows(5, QStringLiteral("网络异常，获取考试失败，请重新选择考试!"));
        return;
    }
    if (!classListReady(*this))
        return;
    const QString folder = ui->LableStorePath->text().trimmed();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        emit sing_ShowPopWindows(5, QStringLiteral("当前图片存储目录不存在，请重新选择路径"));
        return;
    }
    if (ui->comBoxScanName->currentText().isEmpty()) {
        emit sing_ShowPopWindows(5, QStringLiteral("扫描仪连接出现异常，请检查扫描仪是否连接正常"));
        return;
    }

    m_batchBeforeStart = {{ui->label_BathScan->text(), ui->label_BathScan_2->text()},
                          m_iThisBatchScanNum,
                          m_iThisBatchDealNum};

    int carried = 0;
    if (DeskGlobalData::g_iFirstCheckSheets != 0)
        carried = DeskGlobalData::sheetMode() ? 2 : 1;
    ui->label_BathScan->setText(batchText(carried, carried));
    ui->label_BathScan_2->setText(batchText(carried, carried));

    const QByteArray request =
        DeskPayloads::startScan(ui->comBoxScanName->currentText(), IsFirstCheck, ui->cBtn_HandReading->isChecked());
    m_iThisBatchScanNum = IsFirstCheck ? 0 : DeskGlobalData::g_iFirstCheckSheets;
    m_iThisBatchDealNum = 0;
    emit sing_ShowWaitForm(x(), y(), QString(), false);
    if (!sendToZarorOrTell(WindowProtocol::ToServer::StartScan, QString::fromUtf8(request)))
        restoreBatchBeforeStart();
}

void JVMainWindows::restoreBatchBeforeStart()
{
    ui->label_BathScan->setText(m_batchBeforeStart.labels.value(0));
    ui->label_BathScan_2->setText(m_batchBeforeStart.labels.value(1));
    m_iThisBatchScanNum = m_batchBeforeStart.scanned;
    m_iThisBatchDealNum = m_batchBeforeStart.dealt;
}

void JVMainWindows::setScanRunning(bool running)
{
    m_bScanRunning = running;
}

void JVMainWindows::ShowFirstCheck(ScanItemInfo item)
{
    placeFirstCheck();
    m_pFirstCheck->setScanItem(item);
    runFirstCheck();
}

void JVMainWindows::ShowFirstCheckList(QList<ScanItemInfo> items)
{
    placeFirstCheck();
    m_pFirstCheck->setScanItemList(items);
    runFirstCheck();
}

void JVMainWindows::placeFirstCheck()
{
    m_pFirstCheck->move(x(), y());
    m_pFirstCheck->resize(kFirstCheckWidth, kFirstCheckHeight);
    m_pFirstCheck->ReadTemplate(GlobalData::g_strAnswerCardPath);
}

void JVMainWindows::runFirstCheck()
{
    m_pFirstCheck->ShowImage();
    emit sing_CloseWaitForm();
    DeskModal::exec(m_pFirstCheck);
}
