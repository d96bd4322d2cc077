#include "GlobalMemory.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The block's header; the data follow it at an alignment fit for any type.
// The layout and the allocator (malloc) are the contract between the copies
// of this file in the application and in the source manager.
struct alignas(std::max_align_t) Block
{
    uint32_t magic;
    uint32_t flags;
    size_t size;
    std::atomic<int> locks;
};

constexpr uint32_t kMagic = 0x474d454d; // "GMEM"

Block *blockOf(HGLOBAL handle)
{
    Block *block = static_cast<Block *>(handle);
    if (!block || block->magic != kMagic)
        return nullptr;
    return block;
}

} // namespace

HGLOBAL GlobalAlloc(unsigned flags, size_t bytes)
{
    if (bytes > SIZE_MAX - sizeof(Block))
        return nullptr;
    void *raw = std::malloc(sizeof(Block) + bytes);
    if (!raw)
        return nullptr;
    Block *block = new (raw) Block;
    block->magic = kMagic;
    block->flags = flags;
    block->size = bytes;
    block->locks = 0;
    if (flags & GMEM_ZEROINIT)
        std::memset(static_cast<unsigned char *>(raw) + sizeof(Block), 0, bytes);
    return block;
}

void *GlobalLock(HGLOBAL handle)
{
    Block *block = blockOf(handle);
    if (!block)
        return nullptr;
    ++block->locks;
    return block + 1;
}

bool GlobalUnlock(HGLOBAL handle)
{
    Block *block = blockOf(handle);
    if (!block)
        return false;
    int expected = block->locks.load();
    while (expected > 0 && !block->locks.compare_exchange_weak(expected, expected - 1)) {
    }
    return expected > 1;
}

size_t GlobalSize(HGLOBAL handle)
{
    Block *block = blockOf(handle);
    return block ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    Block *block = blockOf(handle);
    if (!block)
        return handle;
    block->magic = 0;
    block->~Block();
    std::free(block);
    return nullptr;
}
