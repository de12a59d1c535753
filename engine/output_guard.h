#pragma once
// The output's last guard: whatever a module let through, the host never sees NaN or infinity.

#include <cmath>

// Replaces every non-finite sample of x[0 .. n-1] with 0. [audio]
inline void zeroNonFinite(float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i]))
            x[i] = 0.0f;
}
