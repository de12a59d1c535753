#pragma once
// One step of a busy wait: tells the core it is spinning (frees the sibling hyperthread and
// saves power), or yields where there is no such instruction.

#include <thread>
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

inline void cpuRelax()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}
