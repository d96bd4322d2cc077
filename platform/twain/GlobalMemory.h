#pragma once

#include <cstddef>

// Movable global memory, the way images and capability containers pass
// between an application and the source manager. Both sides link this one
// implementation; a handle allocated on one side is locked and freed on the
// other.

constexpr unsigned GMEM_FIXED = 0x0000;
constexpr unsigned GMEM_MOVEABLE = 0x0002;
constexpr unsigned GMEM_ZEROINIT = 0x0040;

typedef void *HGLOBAL;

// A new block of `bytes` bytes (zeroed with GMEM_ZEROINIT); null when out of memory.
HGLOBAL GlobalAlloc(unsigned flags, size_t bytes);
// The block's address, counting one more lock; null for an invalid handle.
void *GlobalLock(HGLOBAL handle);
// Counts one lock less; true while the block is still locked.
bool GlobalUnlock(HGLOBAL handle);
// The size given at allocation; 0 for an invalid handle.
size_t GlobalSize(HGLOBAL handle);
// Null when freed; the handle itself when it is not a valid handle.
HGLOBAL GlobalFree(HGLOBAL handle);
