#include "RememberedPassword.h"

#include <qt5keychain/keychain.h>

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace {
const QString kService = QStringLiteral("Sheetdesk");
}

RememberedPassword::RememberedPassword(int limitMs)
    : m_limitMs(limitMs)
{
}

bool RememberedPassword::store(const QString &account, const QString &password) const
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setKey(account);
    job->setTextData(password);
    return run(job);
}

bool RememberedPassword::read(const QString &account, QString &password) const
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setKey(account);
    // The job deletes itself once finished: take the text inside the signal.
    QString text;
    if (!run(job, false, [&text, job] { text = job->textData(); }))
        return false;
    password = text;
    return true;
}

bool RememberedPassword::remove(const QString &account) const
{
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setKey(account);
    return run(job, true);
}

bool RememberedPassword::run(QKeychain::Job *job, bool missingIsSuccess, const std::function<void()> &onSuccess) const
{
    // Never a plain-text copy when no secret service answers.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);

    QEventLoop loop;
    bool done = false;
    bool ok = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job *finished) {
        done = true;
        ok = finished->error() == QKeychain::NoError
            || (missingIsSuccess && finished->error() == QKeychain::EntryNotFound);
        if (ok && onSuccess)
            onSuccess();
        loop.quit();
    });
    QTimer::singleShot(m_limitMs, &loop, &QEventLoop::quit);
    job->start();
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // A job past the limit is left to finish and delete itself; the
    // connections above end with the loop.
    return done && ok;
}
