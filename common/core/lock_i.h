#pragma once

// A lock as the server's work lists use it.
class lock_i
{
public:
    virtual ~lock_i() = default;
    virtual int lock() = 0;
    virtual int unlock() = 0;
    virtual int query() const = 0;
    virtual void *native() = 0;
};
