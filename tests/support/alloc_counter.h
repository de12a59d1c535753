#pragma once
// Counts heap allocations (and frees) made by the current thread while a scope is open, so a test
// can show that the audio path allocates nothing.
//
// Every binary counts the C++ allocation functions. A binary built with KESTRUN_COUNT_MALLOC=1
// (the host tests, outside sanitizer builds) also replaces malloc, calloc, realloc, the aligned
// variants and free, so it sees the allocations of a loaded plug-in's JUCE buffers as well.

#include <cstddef>

namespace alloc_counter
{
void start();
// Allocations made by this thread since start().
std::size_t stop();
// Frees of non-null pointers made by this thread between the last start() and stop().
std::size_t frees();
// Bytes the C heap holds in use, all threads. The counter above sees operator new only; the
// framework's containers (juce::Array, juce::HeapBlock) take their storage from malloc, and this
// shows whether they grew. Allocator caches make it move by a few kilobytes on their own. Under a
// sanitizer, the bytes its allocator holds in use.
std::size_t heapInUse();

struct Scope
{
    Scope() { start(); }
    std::size_t count() const { return stop(); }
};
} // namespace alloc_counter
