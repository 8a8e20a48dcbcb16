// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace Platform {

void ReturnLargeBlocksWhenFreed()
{
#if defined(__GLIBC__)
    // glibc maps blocks of 128 KiB and more on their own, but raises that
    // limit whenever such a block is freed, up to 32 MiB: after the first
    // large list is freed the next ones come from the heap, and their space
    // cannot be given back while small blocks lie after it. A fixed limit
    // keeps every large block mapped on its own.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void ReturnFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace Platform
