#pragma once
// Numeric helpers shared by the engine, the state reader and the editor.

// Clamps value into lo..hi, and NaN to lo (std::clamp and jlimit would pass it through).
template <typename T> constexpr T clampSafe(T value, T lo, T hi)
{
    if (!(value >= lo))
        return lo;
    return value > hi ? hi : value;
}
