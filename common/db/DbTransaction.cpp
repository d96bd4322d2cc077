/*
 * A scope guard over DbConnection's transaction calls. The constructor begins a transaction and
 * records the depth it reached, and the guard stays live only while that depth remains open.
 */
#include "DbTransaction.h"

#include "DbConnection.h"

DbTransaction::DbTransaction()
    : m_active(DbConnection::begin())
    , m_level(DbConnection::transactionDepth())
{
}

DbTransaction::~DbTransaction()
{
    if (isActive())
        DbConnection::rollback();
}

bool DbTransaction::isActive() const
{
    // If the depth is below m_level, an outside rollback has already ended this level.
    return m_active && DbConnection::transactionDepth() >= m_level;
}

bool DbTransaction::commit()
{
    if (!isActive()) {
        m_active = false;
        return false;
    }
    m_active = false;
    return DbConnection::commit();
}

bool DbTransaction::rollback()
{
    if (!isActive()) {
        m_active = false;
        return false;
    }
    m_active = false;
    return DbConnection::rollback();
}
