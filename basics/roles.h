#pragma once
// Names for the fixed roles the engine and the editor index by number: the seven curves, the five
// clocks, the fourteen scope-history channels, the LFO trigger modes and the fixed capacities.
// Plain enumerators in a namespace, so `curves[curve_role::lfo1]` reads as a word and still
// indexes.

namespace curve_role
{
enum : int
{
    phase = 0,
    freq = 1,
    corr = 2,
    dyna = 3,
    shaper = 4,
    lfo1 = 5,
    lfo2 = 6,
    count = 7
};

// The dynamics and shaper curves map an input level to an output level; their first point is
// pinned to the origin.
constexpr bool isTransfer(int index)
{
    return index == dyna || index == shaper;
}
// Curves whose shape the spectral engine reads through per-frequency tables.
constexpr bool isSpectral(int index)
{
    return index >= phase && index <= corr;
}
constexpr bool isLfo(int index)
{
    return index == lfo1 || index == lfo2;
}
} // namespace curve_role

namespace clock_role
{
enum : int
{
    host = 0,    // follows the host; the scope's clock unless the scope runs in Hz mode
    scopeHz = 1, // the scope's own clock in Hz mode, tuned to a note
    lfo1 = 2,
    lfo2 = 3,
    recorder = 4, // four beats per cycle
    count = 5
};
} // namespace clock_role

namespace scope_channel
{
enum : int
{
    sumLeft = 0, // main + side-chain
    sumRight = 1,
    sumMid = 2,
    sumSide = 3,
    mainLeft = 4,
    mainRight = 5,
    mainMid = 6,
    mainSide = 7,
    scLeft = 8, // side-chain, delayed by the total latency
    scRight = 9,
    scMid = 10,
    scSide = 11,
    triggerEnvelope = 12,
    dynaLevel = 13,
    count = 14
};
} // namespace scope_channel

// How an LFO restarts: freely looping, on a MIDI note on channel 2, or on an audio transient
// (every mode from `audio` on listens to audio).
namespace trig_mode
{
enum : int
{
    loop = 0,
    midi = 1,
    audio = 2,
    count = 3
};
} // namespace trig_mode

namespace kestrun_limits
{
constexpr int slotCount = 12;      // program slots
constexpr int maxHostBlock = 4096; // per-block arrays; longer host blocks are split
constexpr int minFftSize = 512;
constexpr int maxFftSize = 16384;
// Bins of the largest FFT: the length of every per-bin array.
constexpr int maxBins = maxFftSize / 2 + 1;
// Every delay line (the dry path's, the look-ahead's, the side-chain's) holds this much: the dry
// path lags one FFT size, and the look-ahead and the side-chain's latency are held within it.
constexpr int maxDelaySamples = maxFftSize;
constexpr int syncRateCount = 18;   // entries of the sync-rate table
constexpr int scopeLength = 352800; // samples per scope-history channel
} // namespace kestrun_limits
