#pragma once

#include <QString>

#include <functional>

namespace QKeychain {
class Job;
}

// The operator's remembered password, kept by the desktop's secret service
// under the service name "Sheetdesk" and the account as key; never in the
// database or a file of ours. Each call waits at most the time limit, so a
// machine without a session bus or secret service stalls neither the login
// nor the start: the call then reports false and nothing is kept.
class RememberedPassword
{
public:
    static constexpr int kDefaultLimitMs = 2000;

    explicit RememberedPassword(int limitMs = kDefaultLimitMs);

    void setLimit(int limitMs) { m_limitMs = limitMs; }

    // Whether the secret service took the password.
    bool store(const QString &account, const QString &password) const;
    // Whether the secret service answered with a password for the account.
    bool read(const QString &account, QString &password) const;
    // Whether the secret service answered; an account without an entry
    // counts as removed.
    bool remove(const QString &account) const;

private:
    // Runs the job within the limit; whether it finished without error.
    // onSuccess runs inside the finished signal, while the job still lives.
    bool run(QKeychain::Job *job, bool missingIsSuccess = false,
             const std::function<void()> &onSuccess = {}) const;

    int m_limitMs;
};
