#include "DbTransaction.h"

#include "DbConnection.h"

DbTransaction::DbTransaction()
    : m_active(DbConnection::begin())
{
}

DbTransaction::~DbTransaction()
{
    if (m_active)
        DbConnection::rollback();
}

bool DbTransaction::commit()
{
    if (!m_active)
        return false;
    m_active = false;
    return DbConnection::commit();
}

bool DbTransaction::rollback()
{
    if (!m_active)
        return false;
    m_active = false;
    return DbConnection::rollback();
}
