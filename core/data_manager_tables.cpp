// DATA_MANAGER's curve-table builds: when the per-bin phase, magnitude and correlation tables, the
// bin positions on the curves' frequency axis and the per-slot copies are rebuilt, from what. The
// per-bin maths is engine/curve_tables.cpp's.

#include "core/data_manager.h"
#include "basics/numeric.h"
#include <algorithm>
#include <cstring>

namespace
{
constexpr int numSlots = kestrun_limits::slotCount;

int requestBits(int which)
{
    switch (which)
    {
    case DATA_MANAGER::allCurves:
        return CURVE_TABLES::ALL;
    case curve_role::phase:
        return CURVE_TABLES::PHASE | CURVE_TABLES::COMMON;
    case curve_role::freq:
        return CURVE_TABLES::MAG | CURVE_TABLES::COMMON;
    case curve_role::corr:
        return CURVE_TABLES::CORR | CURVE_TABLES::COMMON;
    default:
        return CURVE_TABLES::COMMON;
    }
}
} // namespace

float DATA_MANAGER::curveGainFromValue(float v) const
{
    return curveGainOfValue(v, fftSettings.eqMaxRoot.load(std::memory_order_relaxed));
}

void DATA_MANAGER::updateCurveTables(int which, int slot)
{
    auto& t = curveTables;
    t.requests.fetch_or(requestBits(which));
    // Someone else is building: it takes our request before it lets go. A slot's copy is not
    // deferred; the slot then simply stays as it was and the next load evaluates the curves.
    if (t.building.test_and_set(std::memory_order_acquire))
        return;

    for (;;)
    {
        const int bits = t.requests.exchange(0);
        if (bits != 0)
            buildCurveTables(bits, slot);
        slot = noSlot;
        t.building.clear(std::memory_order_release);
        if (t.requests.load() == 0 || t.building.test_and_set(std::memory_order_acquire))
            return;
    }
}

void DATA_MANAGER::buildCurveTables(int bits, int slot)
{
    auto& fs = fftSettings;
    auto& t = curveTables;
    const int fftSize =
        juce::jlimit(kestrun_limits::minFftSize, kestrun_limits::maxFftSize, stft.getFftSize());
    const int bins = fftSize / 2 + 1;
    const double rate = sampleRate.load(std::memory_order_relaxed);
    const float binWidth = (float)(rate / fftSize);
    fs.binWidth.store(binWidth, std::memory_order_relaxed);
    fs.updateDerivedGains();

    // Tables built for another bin count or rate are no use to a later slot switch.
    const bool layoutChanged = fftSize != t.builtFftSize || rate != t.builtSampleRate;
    const bool midiSwitching = switcher.useMidiIn.load(std::memory_order_relaxed);
    if (layoutChanged || !midiSwitching)
        for (auto& valid : slotTablesValid)
            valid.store(false, std::memory_order_relaxed);

    const bool validSlot = slot >= 0 && slot < numSlots;
    if (validSlot && midiSwitching && slotTablesValid[slot].load(std::memory_order_relaxed))
    {
        copyTablesFromSlot(slot, bins);
        return;
    }

    tablesFromSlot.store(false, std::memory_order_relaxed);
    const float eqMaxRoot = eqMaxRootOfDb(fs.eqMaxDb.load(std::memory_order_relaxed));
    fs.eqMaxRoot.store(eqMaxRoot, std::memory_order_relaxed);

    // Bin positions depend only on the rate and the FFT size.
    if (layoutChanged)
    {
        fillBinPositions(fs.xTable, bins, binWidth, fs.minFreq, fs.maxFreq);
        t.builtFftSize = fftSize;
        t.builtSampleRate = rate;
    }

    if ((bits & (CURVE_TABLES::PHASE | CURVE_TABLES::MAG | CURVE_TABLES::CORR)) != 0)
        evaluateCurveTables(bits, fftSize, bins, eqMaxRoot);
    if (validSlot)
        copyTablesToSlot(slot, bins);
}

void DATA_MANAGER::evaluateCurveTables(int bits, int fftSize, int bins, float eqMaxRoot)
{
    auto& fs = fftSettings;
    auto& t = curveTables;
    const float* x = fs.xTable;
    // Tables not asked for carry over from the live set; a curve that is off gives its neutral
    // table (no rotation, unity gain, no correlation).
    auto& out = t.beginWrite();
    // Each curve is read through its published copy: a load or an edit on another thread meanwhile
    // publishes a new one and leaves this one whole.
    if ((bits & CURVE_TABLES::PHASE) != 0)
    {
        const CV_CURVE& curve = curves[curve_role::phase];
        if (curve.isOn.load(std::memory_order_relaxed))
            fillPhaseTable(out.phase, *CV_SHAPE_READ(curve), x, bins, fs.pi);
        else
            std::fill(out.phase, out.phase + bins, 0.0f);
    }
    if ((bits & CURVE_TABLES::MAG) != 0)
    {
        const CV_CURVE& curve = curves[curve_role::freq];
        if (curve.isOn.load(std::memory_order_relaxed))
        {
            const float shift = takeCutoffShift(fftSize);
            fillMagTable(out.mag, *CV_SHAPE_READ(curve), x, bins, shift, eqMaxRoot);
        }
        else
            std::fill(out.mag, out.mag + bins, 1.0f);
    }
    if ((bits & CURVE_TABLES::CORR) != 0)
    {
        const CV_CURVE& curve = curves[curve_role::corr];
        if (curve.isOn.load(std::memory_order_relaxed))
            fillCorrTable(out.corr, *CV_SHAPE_READ(curve), x, bins);
        else
            std::fill(out.corr, out.corr + bins, 0.0f);
    }
    t.publish();
    t.curveBuilds.fetch_add(1, std::memory_order_relaxed);
}

float DATA_MANAGER::takeCutoffShift(int fftSize)
{
    auto& fs = fftSettings;
    // The sources' first sample of their last block, read from the copies they leave for other
    // threads: a build may run here while the audio thread rewrites their blocks.
    const float e = (float)(modMatrix.getFirstValue(MOD_CUTOFF) * 0.5);
    const int hop = juce::jmax(1, fftSize / juce::jmax(1, stft.getOverlap()));
    modHistory[MOD_CUTOFF].pushConstant(clamp01(e + 0.5f), hop);
    fs.cutoffShift.store(e, std::memory_order_relaxed);
    return (float)(-(e + fs.cutoffFader.load(std::memory_order_relaxed)) * 0.5);
}

void DATA_MANAGER::copyTablesFromSlot(int slot, int bins)
{
    auto& t = curveTables;
    const size_t bytes = sizeof(float) * (size_t)bins;
    auto& out = t.beginWrite();
    std::memcpy(out.phase, slotPhaseTables[slot], bytes);
    std::memcpy(out.mag, slotMagTables[slot], bytes);
    std::memcpy(out.corr, slotCorrTables[slot], bytes);
    t.publish();
    tablesFromSlot.store(true, std::memory_order_relaxed);
}

void DATA_MANAGER::copyTablesToSlot(int slot, int bins)
{
    const size_t bytes = sizeof(float) * (size_t)bins;
    const auto& live = curveTables.live();
    std::memcpy(slotPhaseTables[slot], live.phase, bytes);
    std::memcpy(slotMagTables[slot], live.mag, bytes);
    std::memcpy(slotCorrTables[slot], live.corr, bytes);
    slotTablesValid[slot].store(true, std::memory_order_relaxed);
    tablesFromSlot.store(true, std::memory_order_relaxed);
}
