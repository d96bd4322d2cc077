#pragma once

#include <QDialog>
#include <QString>

namespace Ui {
class UpdaterClass;
}
class DiskCleaner;
class PackageDownloader;
class PopUpWindow;

// The updater's dialog. Its constructor frees the disk and sends the
// download request; the dialog then shows the download's progress, and the
// finished download is verified, unpacked and handed over, or the failure
// box is shown.
class Updater : public QDialog
{
    Q_OBJECT
public:
    explicit Updater(QWidget *parent = nullptr);
    // `programDir`: the folder holding the database and the image folder.
    explicit Updater(const QString &programDir, QWidget *parent = nullptr);
    ~Updater() override;

private slots:
    void onDownloadFinished(bool saved);
    void onDownloadProgress(qint64 bytesReceived, qint64 bytesTotal);

private:
    void readConfig();
    bool freeDiskSpace();
    bool deleteTree(const QString &path);
    void showFailure();

    Ui::UpdaterClass *ui;
    const QString m_strProgramDir;
    PackageDownloader *m_pDownloader;
    QString m_strVersionUrl;
    QString m_strVersionMD5;
    qint64 m_maxPackageSize;
    int m_downloadDeadlineSeconds;
    QString m_strPackagePath;
    PopUpWindow *m_pPopUpWindow;
};
