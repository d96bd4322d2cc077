#pragma once

#include "lock_i.h"

#include <mutex>

// A lock the holding thread may take again, like a critical section.
class mutex_lock : public lock_i
{
public:
    int lock() override { m_mutex.lock(); return 0; }
    int unlock() override { m_mutex.unlock(); return 0; }
    int query() const override { return m_value; }
    void *native() override { return &m_mutex; }

private:
    std::recursive_mutex m_mutex;
    int m_value = 0;
};
