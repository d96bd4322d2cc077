/*
 * Runs the whole update from the constructor: it reads the config, clears the database and the
 * image folder while the pop-up reports progress, then starts downloading velmo.zip into the
 * current folder. Progress signals drive the bar, and the finished signal either installs the
 * package and ends the process with code 0, or shows the failure pop-up. The config must be read
 * before the downloader is configured, and the pop-up must exist before freeDiskSpace connects to
 * it.
 */
#include "Updater.h"
#include "ui_Updater.h"

#include "DiskCleaner.h"
#include "PackageDownloader.h"
#include "PackageInstaller.h"
#include "PopUpWindow.h"
#include "ProcessExit.h"
#include "UpdateConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

Updater::Updater(QWidget *parent)
    : Updater(QCoreApplication::applicationDirPath(), parent)
{
}

Updater::Updater(const QString &programDir, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::UpdaterClass)
    , m_strProgramDir(programDir)
    , m_pDownloader(nullptr)
    , m_maxPackageSize(0)
    , m_downloadDeadlineSeconds(0)
    , m_pPopUpWindow(nullptr)
{
    ui->setupUi(this);
    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);

    readConfig();
    m_pPopUpWindow = new PopUpWindow(this);
    freeDiskSpace();

    m_pDownloader = new PackageDownloader(this);
    m_pDownloader->setMaxPackageSize(m_maxPackageSize);
    // Seconds become milliseconds; the config caps them at 604800, so the product of 604,800,000
    // fits in an int, and 0 stays 0.
    m_pDownloader->setDeadline(m_downloadDeadlineSeconds * 1000);
    connect(m_pDownloader, &PackageDownloader::finished, this, &Updater::onDownloadFinished);
    connect(m_pDownloader, &PackageDownloader::downloadProgress, this, &Updater::onDownloadProgress);
    ui->ProgressBar->setAlignment(Qt::AlignCenter);
    m_strPackagePath = QDir::current().filePath(QStringLiteral("velmo.zip"));
    m_pDownloader->start(QUrl(m_strVersionUrl), m_strPackagePath);

    setStyleSheet(QStringLiteral("border-radius: 4px;"));
    ui->ProgressBar->setStyleSheet(QStringLiteral(
        "QProgressBar {  border: 1px solid lightgrey;   border-radius: 4px;   background-color: #FFFFFF;}"
        "QProgressBar::chunk {   background-color: #FF51A7E6;   width: 20px;}"));
}

Updater::~Updater()
{
    delete ui;
}

void Updater::readConfig()
{
    const UpdateConfig config = UpdateConfig::read(QStringLiteral("./config.ini"));
    m_strVersionUrl = config.versionUrl;
    m_strVersionMD5 = config.versionMD5;
    m_maxPackageSize = config.maxPackageSize;
    m_downloadDeadlineSeconds = config.downloadDeadlineSeconds;
}

bool Updater::freeDiskSpace()
{
    DiskCleaner cleaner;
    cleaner.deleteDatabase(m_strProgramDir);
    const QString images = QDir(m_strProgramDir).filePath(QStringLiteral("ScanImage"));
    if (QFileInfo(images).isDir())
        deleteTree(images);
    // The results of both cleanups are ignored; the download goes ahead either way.
    return true;
}

bool Updater::deleteTree(const QString &path)
{
    DiskCleaner cleaner;
    // The cleaner is local, so these connections end when deleteTree returns; the pop-up as
    // context object also drops them if it is destroyed first.
    connect(&cleaner, &DiskCleaner::started, m_pPopUpWindow, [this] {
        m_pPopUpWindow->setMode(true);
        m_pPopUpWindow->show();
    });
    connect(&cleaner, &DiskCleaner::deleting, m_pPopUpWindow,
            [this] { m_pPopUpWindow->setActionText(QStringLiteral("正在删除")); });
    connect(&cleaner, &DiskCleaner::folderChanged, m_pPopUpWindow, &PopUpWindow::setDirText);
    connect(&cleaner, &DiskCleaner::nameChanged, m_pPopUpWindow, &PopUpWindow::setNameText);
    connect(&cleaner, &DiskCleaner::finished, m_pPopUpWindow, &PopUpWindow::close);
    return cleaner.deleteTree(path);
}

void Updater::onDownloadFinished(bool saved)
{
    // install is skipped when the file was not saved; either failure leads to the same pop-up.
    if (!saved || !PackageInstaller::install(m_strPackagePath, m_strVersionMD5, QDir::currentPath())) {
        showFailure();
        return;
    }
    ProcessExit::exit(0);
}

void Updater::onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    // A zero total becomes 1 to avoid dividing by zero. 512 of 2048 bytes gives 25; a value
    // outside the bar's range, as from a negative total, leaves the bar at its last value.
    if (bytesTotal == 0)
        bytesTotal = 1;
    QProgressBar *bar = ui->ProgressBar;
    const qint64 value = bytesReceived * 100 / bytesTotal;
    if (value >= bar->minimum() && value <= bar->maximum())
        bar->setValue(int(value));
    const int shown = int(double(bar->value() - bar->minimum()) * 100 / (bar->maximum() - bar->minimum()));
    bar->setFormat(QStringLiteral("当前进度为：%1%").arg(shown));
}

void Updater::showFailure()
{
    m_pPopUpWindow->setMode(false);
    // Only accepting through OK ends the process; if the pop-up is closed another way, the updater
    // stays open.
    if (m_pPopUpWindow->exec() == QDialog::Accepted)
        ProcessExit::exit(0);
}
