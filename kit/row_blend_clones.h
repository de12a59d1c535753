#pragma once
// The row and column blends of the curve editor's layered view take the widest vectors the CPU
// offers, chosen once as the program loads. Under ThreadSanitizer the loader would run that
// choice before the sanitizer's runtime is up (and crash), so those builds keep the plain
// version.

#if defined(__SANITIZE_THREAD__)
#define ROW_BLEND_CLONES
#else
#define ROW_BLEND_CLONES __attribute__((target_clones("avx2", "ssse3", "default")))
#endif
