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
class DbTransaction
{
public:
    DbTransaction();
    ~DbTransaction();

    bool isActive() const { return m_active; }
    bool commit();
    bool rollback();

private:
    Q_DISABLE_COPY(DbTransaction)
    bool m_active = false;
};
