#pragma once
// Numeric helpers shared by the engine, the state reader and the editor.

// Clamps value into lo..hi, and NaN to lo (std::clamp and jlimit would pass it through).
template <typename T> constexpr T clampSafe(T value, T lo, T hi)
{
    if (!(value >= lo))
        return lo;
    return value > hi ? hi : value;
}

// Clamps value into 0..1, and NaN to 0: the one unit clamp for amounts, positions and levels.
template <typename T> constexpr T clamp01(T value)
{
    return clampSafe(value, T(0), T(1));
}
