#pragma once

#include "DeskDb.h"
#include "ExamServiceStandIn.h"
#include "FileLogger.h"
#include "GlobalData.h"
#include "JVMainWindows.h"
#include "PeerWindow.h"
#include "ProgramFolder.h"
#include "RWZadeVudiConf.h"
#include "WindowProtocol.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QVariant>
#include <QtTest>

#include <memory>

// What the window's web tests share: the exam-service stand-in named by the
// program folder's conf/conf.json, a fresh database, the server's window and
// a main window, all new for every test function but the stand-in and the
// peer, which are reset.
class WebFixture
{
public:
    static constexpr const char *kAccessKeyId = "AKID-conf-4711";
    static constexpr const char *kAccessKeySecret = "AKSECRET-conf-0815";

    bool startOnce()
    {
        FileLogger::createLogFolder();
        // No desktop secret service takes part in these tests.
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        return service.start() && peer.isListening();
    }

    // The conf.json of the program folder: the stand-in's address, a DPI
    // and the object store's access pair.
    QByteArray confJson() const
    {
        QJsonObject data{{QStringLiteral("ServiceUri"), service.baseUrl()},
                         {QStringLiteral("DPI"), QStringLiteral("200")},
                         {QStringLiteral("AccessKeyId"), QString::fromLatin1(kAccessKeyId)},
                         {QStringLiteral("AccessKeySecret"), QString::fromLatin1(kAccessKeySecret)}};
        return QJsonDocument(QJsonObject{{QStringLiteral("data"), data}}).toJson(QJsonDocument::Compact);
    }

    bool init()
    {
        window.reset();
        // One default connection at a time: the old database goes first.
        db.reset();
        db.reset(new DeskDb);
        folder.reset(new ProgramFolder);
        if (!db->isOpen() || !service.reset() || !folder->writeConf(confJson()))
            return false;
        GlobalData::setAppDir(folder->path());
        GlobalData::setBaseUrl(service.baseUrl());
        GlobalData::setLoginUser(LoginUserInfo());
        GlobalData::setSession(QString(), QString());
        GlobalData::g_examList.clear();
        GlobalData::g_pZadeVudiConf->setDefaults();
        framesBefore = peer.frames().size();
        window.reset(new JVMainWindows);
        return true;
    }

    void cleanup()
    {
        window.reset();
        GlobalData::setAppDir(QString());
    }

    // The frames of `number` the server's window received in this test.
    QList<PeerWindow::Frame> framesOf(int number) const
    {
        QList<PeerWindow::Frame> found;
        const QList<PeerWindow::Frame> all = peer.frames();
        for (int i = framesBefore; i < all.size(); ++i) {
            if (all.at(i).number == number)
                found << all.at(i);
        }
        return found;
    }

    static int count(const QString &sql)
    {
        QSqlQuery query;
        if (!query.exec(sql) || !query.next())
            return -1;
        return query.value(0).toInt();
    }

    // Every file below the folder, concatenated.
    static QByteArray filesBelow(const QString &folder)
    {
        QByteArray all;
        QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            if (file.open(QIODevice::ReadOnly))
                all += file.readAll();
        }
        return all;
    }

    static QByteArray sampleData(const QString &method)
    {
        QFile file(QStringLiteral(SHEET_SOURCE_DIR "/stand-ins/examservice/data/") + method
                   + QStringLiteral(".json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ExamServiceStandIn service;
    PeerWindow peer{WindowProtocol::serverTitle()};
    std::unique_ptr<DeskDb> db;
    std::unique_ptr<ProgramFolder> folder;
    std::unique_ptr<JVMainWindows> window;
    int framesBefore = 0;
};
