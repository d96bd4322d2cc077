#pragma once

#include <QtGlobal>

// A transaction on the calling thread's connection, rolled back when the
// guard ends without commit(). Inside another open transaction it is a
// savepoint, so it nests:
//
//   DbTransaction transaction;
//   if (!transaction.isActive()) return false;
//   ... statements ...
//   return transaction.commit();
//
// Do not commit or roll back the same level through DbConnection meanwhile.
// When someone does all the same (a callee that rolls back the caller's open
// transaction on failure), the guard counts as ended: commit() fails and
// neither rollback() nor the destructor touches the levels around it.
class DbTransaction
{
public:
    DbTransaction();
    ~DbTransaction();

    // Begun, and neither ended by this guard nor rolled back from outside.
    bool isActive() const;
    bool commit();
    bool rollback();

private:
    Q_DISABLE_COPY(DbTransaction)
    bool m_active = false;
    int m_level = 0;
};
