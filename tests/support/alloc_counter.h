#pragma once
// Counts heap allocations made by the current thread while a scope is open, so a test can show
// that the audio path allocates nothing.

#include <cstddef>

namespace alloc_counter
{
void start();
// Allocations made by this thread since start().
std::size_t stop();
// Bytes the C heap holds in use, all threads. The counter above sees operator new only; the
// framework's containers (juce::Array, juce::HeapBlock) take their storage from malloc, and this
// shows whether they grew. Allocator caches make it move by a few kilobytes on their own.
std::size_t heapInUse();

struct Scope
{
    Scope() { start(); }
    std::size_t count() const { return stop(); }
};
} // namespace alloc_counter
