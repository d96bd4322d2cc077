#pragma once

#include "lock_i.h"

// Holds a lock for the life of a scope; does nothing for a missing lock.
class auto_lock
{
public:
    explicit auto_lock(lock_i *lock) : m_lock(lock) { if (m_lock) m_lock->lock(); }
    explicit auto_lock(lock_i &lock) : auto_lock(&lock) {}
    ~auto_lock() { if (m_lock) m_lock->unlock(); }
    auto_lock(const auto_lock &) = delete;
    auto_lock &operator=(const auto_lock &) = delete;

private:
    lock_i *m_lock;
};
