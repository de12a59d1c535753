#pragma once
// Counts heap allocations made by the current thread while a scope is open, so a test can show
// that the audio path allocates nothing.

#include <cstddef>

namespace alloc_counter
{
void start();
// Allocations made by this thread since start().
std::size_t stop();

struct Scope
{
    Scope() { start(); }
    std::size_t count() const { return stop(); }
};
} // namespace alloc_counter
