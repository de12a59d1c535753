// The per-bin tables built from the three frequency curves, and their per-slot copies.

#include "support/alloc_counter.h"
#include "support/engine_fixture.h"
#include <gtest/gtest.h>
#include <cmath>
#include <utility>

namespace
{
// Position of a frequency on the curves' axis (11.6 Hz .. 22050 Hz, logarithmic).
double axisOf(double hz)
{
    // Maps log10(hz) linearly so that 11.6 Hz gives 0 and 22050 Hz gives 1. For example, bin 93 at
    // about 1001 Hz gives (3.001 - 1.065) / (4.343 - 1.065) ≈ 0.59. Frequencies below 11.6 Hz come
    // out negative, and frequencies above 22050 Hz come out above 1.
    return (std::log10(hz) - std::log10(11.6)) / (std::log10(22050.0) - std::log10(11.6));
}

// A straight line from (0, y0) to (1, y1).
void makeLine(CV_CURVE& c, float y0, float y1)
{
    // Clearing first means the four points below replace whatever shape the curve had.
    c.points.clear();
    for (int i = 0; i < 4; ++i)
    {
        // f takes the values 0, 1/3, 2/3 and 1, so the points are evenly spaced and each y lies on
        // the straight line.
        const float f = (float)i / 3.0f;
        c.points.push_back(CV_POINT{f, y0 + (y1 - y0) * f});
    }
    c.points[0].segType = CV_LINEAR;
    // refresh fires the curve's change callback, which rebuilds that curve's table. The tests rely
    // on this, and they bypass it by nulling onChange when a change must stay unseen.
    c.refresh();
}

struct Tables
{
    Tables()
    {
        for (int i = curve_role::phase; i <= curve_role::corr; ++i)
            d->curves[i].isOn = true;
        d->updateCurveTables(DATA_MANAGER::allCurves, DATA_MANAGER::noSlot);
    }
    const CURVE_TABLE_SET& live() const { return d->curveTables.live(); }
    float binHz() const { return d->fftSettings.binWidth.load(); }
    std::unique_ptr<DATA_MANAGER> d = makeEngine();
};
} // namespace

TEST(CurveTables, DefaultCurvesGiveNeutralPhaseAndGainAndALowCorrelationBand)
{
    Tables t;
    const auto& live = t.live();
    // 4096-point FFT at 44.1 kHz: each bin is about 10.77 Hz wide, so bin 2048 lands exactly on
    // 22050 Hz.
    EXPECT_FLOAT_EQ(t.binHz(), 44100.0f / 4096.0f);
    for (int bin : {0, 1, 100, 1000, 2048})
    {
        SCOPED_TRACE(bin);
        EXPECT_FLOAT_EQ(live.phase[bin], 0.0f);
        EXPECT_FLOAT_EQ(live.mag[bin], 1.0f);
    }
    // 43 Hz sits below the fall (x < 0.2, about 52 Hz), 248 Hz above its end (x = 0.4, 237 Hz).
    EXPECT_FLOAT_EQ(live.corr[4], 1.0f);
    // Bin 23 is about 247.7 Hz, just past the end of the fall at 237 Hz.
    EXPECT_FLOAT_EQ(live.corr[23], 0.0f);
    EXPECT_FLOAT_EQ(live.corr[0], 1.0f) << "bin 0 lies at minus infinity: the first y";
    EXPECT_NEAR(t.d->fftSettings.xTable[2048], 1.0f, 1e-6f)
        << "the bin at 22050 Hz sits at the axis' end";
    // xTable holds floats, so it can only match the double-precision axisOf to about 1e-5.
    EXPECT_NEAR(t.d->fftSettings.xTable[93], axisOf(93 * 44100.0 / 4096.0), 1e-5);
}

TEST(CurveTables, SwitchedOffCurvesGiveTheirNeutralValues)
{
    Tables t;
    // Each of these lines would give a non-neutral table if its curve were on: phase at the top,
    // magnitude at the bottom, correlation full.
    makeLine(t.d->curves[curve_role::phase], 1.0f, 1.0f);
    makeLine(t.d->curves[curve_role::freq], 0.0f, 0.0f);
    makeLine(t.d->curves[curve_role::corr], 1.0f, 1.0f);
    // A non-zero cutoff would shift the magnitude table if it were applied; the test checks that
    // switched-off curves ignore it.
    t.d->fftSettings.cutoffFader = 0.7f;
    for (int i = curve_role::phase; i <= curve_role::corr; ++i)
        t.d->curves[i].isOn = false;
    t.d->updateCurveTables(DATA_MANAGER::allCurves, DATA_MANAGER::noSlot);
    for (int bin : {0, 10, 2048})
    {
        SCOPED_TRACE(bin);
        EXPECT_FLOAT_EQ(t.live().phase[bin], 0.0f);
        EXPECT_FLOAT_EQ(t.live().mag[bin], 1.0f) << "gain 1 whatever the cutoff";
        EXPECT_FLOAT_EQ(t.live().corr[bin], 0.0f);
    }
}

TEST(CurveTables, ValueToTableMappings)
{
    struct Row
    {
        const char* name;
        float level, eqMaxDb;
        // The expected phase is (2·level - 1)·π. The expected gain below the middle is (level /
        // 0.5) cubed, so 0.25 gives 0.125. At the top the gain is 10^(eqMaxDb/20): 7.943 for 18 dB
        // and 63.1 for 36 dB.
        float phase, mag;
    } rows[] = {
        {"bottom: -pi and silence", 0.0f, 18.0f, -3.14159265f, 0.0f},
        {"middle: no rotation, unity", 0.5f, 18.0f, 0.0f, 1.0f},
        {"top: +pi and +18 dB", 1.0f, 18.0f, 3.14159265f, 7.9432823f},
        {"top with 36 dB", 1.0f, 36.0f, 3.14159265f, 63.095734f},
        {"a quarter: half level cubed", 0.25f, 18.0f, -1.5707963f, 0.125f},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tables t;
        // eqMaxDb must be set before makeLine, because the refresh inside makeLine triggers the
        // rebuild that reads it.
        t.d->fftSettings.eqMaxDb = row.eqMaxDb;
        makeLine(t.d->curves[curve_role::phase], row.level, row.level);
        makeLine(t.d->curves[curve_role::freq], row.level, row.level);
        for (int bin : {1, 300, 2048})
        {
            // Float cube of a float cube root: a few ulps.
            EXPECT_NEAR(t.live().phase[bin], row.phase, 1e-6f);
            EXPECT_NEAR(t.live().mag[bin], row.mag, row.mag * 1e-5f + 1e-7f);
        }
        // curveGainFromValue applies the same value-to-gain mapping directly, so the table and the
        // function must agree.
        EXPECT_NEAR(t.d->curveGainFromValue(row.level), row.mag, row.mag * 1e-5f + 1e-7f);
    }
}

TEST(CurveTables, CutoffShiftsTheMagnitudeCurveAlongTheAxis)
{
    Tables t;
    // Magnitude curve y = x, so the table reads back the position it sampled.
    makeLine(t.d->curves[curve_role::freq], 0.0f, 1.0f);
    t.d->fftSettings.cutoffFader = 1.0f;
    // A fader change fires no callback, so the magnitude table is rebuilt explicitly.
    t.d->updateCurveTables(curve_role::freq, DATA_MANAGER::noSlot);
    for (int bin : {200, 800, 2048})
    {
        SCOPED_TRACE(bin);
        const float x = t.d->fftSettings.xTable[bin];
        // With the fader at 1, the table samples the curve at x - 0.5, floored at 0. For example,
        // bin 2048 (x = 1) reads 0.5 and gets gain 1.
        const float v = std::max(0.0f, x - 0.5f);
        EXPECT_NEAR(t.live().mag[bin], t.d->curveGainFromValue(v), 1e-5f);
    }
    EXPECT_FLOAT_EQ(t.d->fftSettings.cutoffShift.load(), 0.0f) << "no modulation";
}

TEST(CurveTables, CutoffModulationShiftsAndFeedsItsHistory)
{
    // A source that is on and outputs 1, standing in for the first LFO.
    struct Constant : Tmods
    {
        float getSampleValue(int dest, int, bool) const override
        {
            return routes[(size_t)dest].affects.load() ? routes[(size_t)dest].map(1.0f) : 0.0f;
        }
        float getFirstSampleValue(int dest) const override
        {
            return getSampleValue(dest, 0, false);
        }
        bool isOn() const override { return true; }
    } source;
    // Both route bounds are -0.6, so map(1) yields -0.6 and the cutoff modulation is constant.
    source.routes[MOD_CUTOFF] = MOD_ROUTE(true, -0.6f, -0.6f);

    Tables t;
    makeLine(t.d->curves[curve_role::freq], 0.0f, 1.0f);
    // The engine's first source is saved here and restored at the end, so the engine ends up
    // holding its own source again.
    Tmods* original = t.d->modMatrix.sources[0];
    t.d->modMatrix.sources[0] = &source;
    // refresh makes the matrix re-read the routes of the swapped-in source.
    t.d->modMatrix.refresh();
    const float c = t.d->modMatrix.getValue(MOD_CUTOFF, 0, false);
    ASSERT_FLOAT_EQ(c, -0.6f);
    // A running sample position in the cutoff history: sampleCount counts within the current
    // 512-sample entry, and writeIndex counts whole entries.
    const int before =
        t.d->modHistory[MOD_CUTOFF].sampleCount + 512 * t.d->modHistory[MOD_CUTOFF].writeIndex;
    t.d->updateCurveTables(curve_role::freq, DATA_MANAGER::noSlot);
    // The shift is half the modulation value: -0.6 × 0.5 = -0.3.
    EXPECT_FLOAT_EQ(t.d->fftSettings.cutoffShift.load(), c * 0.5f);
    const int after =
        t.d->modHistory[MOD_CUTOFF].sampleCount + 512 * t.d->modHistory[MOD_CUTOFF].writeIndex;
    EXPECT_EQ(after - before, 256) << "one hop of 4096 / 16 samples";
    const int bin = 1500;
    const float x = t.d->fftSettings.xTable[bin];
    // The table reads x - c·0.25, which is x + 0.15 here. For bin 1500 (about 16150 Hz, x ≈ 0.959)
    // that is 1.109, clamped to 1.
    EXPECT_NEAR(t.live().mag[bin], t.d->curveGainFromValue(juce::jlimit(0.0f, 1.0f, x - c * 0.25f)),
                1e-5f);
    // e is the shift, -0.3, so each sample adds clamp(-0.3 + 0.5) = 0.2 to the current entry's
    // sum.
    EXPECT_FLOAT_EQ(t.d->modHistory[MOD_CUTOFF].sum, 0.2f * (float)(after % 512))
        << "clamp(e + 0.5) per sample";
    t.d->modMatrix.sources[0] = original;
}

TEST(CurveTables, SmallFftRebuildsOnlyItsBins)
{
    Tables t;
    // A 512-point FFT has 257 bins (0..256), each about 86.1 Hz wide.
    t.d->stft.configure(512, 16, 2);
    makeLine(t.d->curves[curve_role::phase], 1.0f, 1.0f); // the edit rebuilds the phase table
    EXPECT_FLOAT_EQ(t.live().phase[256], t.d->fftSettings.pi);
    // Only the 257 live bins are rewritten; entry 257 still holds the 0 from the 4096-point build.
    EXPECT_FLOAT_EQ(t.live().phase[257], 0.0f) << "entries beyond the bins keep older values";
    EXPECT_FLOAT_EQ(t.d->fftSettings.binWidth.load(), 44100.0f / 512.0f);
    EXPECT_NEAR(t.d->fftSettings.xTable[256], 1.0f, 1e-6f);
}

TEST(CurveTables, OtherCurvesRefreshOnlyTheDerivedSettings)
{
    Tables t;
    // The rebuild fired here fills the correlation table with 0.3.
    makeLine(t.d->curves[curve_role::corr], 0.3f, 0.3f); // fires the change callback: rebuilt
    EXPECT_FLOAT_EQ(t.live().corr[100], 0.3f);
    t.d->curves[curve_role::corr].points[0].y = 0.9f; // edited without its callback
    // cachePoints updates the curve's points without a rebuild, so the table still holds 0.3 while
    // the curve now says 0.9.
    t.d->curves[curve_role::corr].cachePoints();
    t.d->fftSettings.eqMaxDb = 6.0f;
    const int builds = t.d->curveTables.curveBuilds.load();
    // shaper has no per-bin table. The call refreshes derived settings such as eqMaxRoot, but the
    // unchanged build counter and the correlation value show that no table was rebuilt.
    t.d->updateCurveTables(curve_role::shaper, DATA_MANAGER::noSlot);
    EXPECT_EQ(t.d->curveTables.curveBuilds.load(), builds);
    EXPECT_FLOAT_EQ(t.live().corr[100], 0.3f);
    // cbrt(10^(6/20)) = cbrt(1.995) ≈ 1.26.
    EXPECT_NEAR(t.d->fftSettings.eqMaxRoot.load(), std::cbrt(std::pow(10.0f, 6.0f / 20.0f)), 1e-6f);
}

TEST(CurveTables, HigherRatesPlaceBinsBeyondTheAxis)
{
    Tables t;
    makeLine(t.d->curves[curve_role::corr], 0.0f, 1.0f);
    // At 96 kHz each bin is 23.4 Hz wide, so bin 2048 sits at 48 kHz. Its axis position is about
    // (4.681 - 1.065) / 3.278 ≈ 1.10, past the end of the curve.
    t.d->prepare({96000.0, 256, 2});
    EXPECT_FLOAT_EQ(t.binHz(), 96000.0f / 4096.0f);
    EXPECT_GT(t.d->fftSettings.xTable[2048], 1.0f);
    EXPECT_FLOAT_EQ(t.live().corr[2048], 1.0f) << "beyond the axis: the curve's last y";
}

TEST(CurveTables, SlotCopiesAreReusedOnlyWhileMidiSwitchingIsOn)
{
    Tables t;
    auto& d = *t.d;
    // Slot copies are kept and reused only while MIDI slot switching is on.
    d.switcher.useMidiIn = true;
    makeLine(d.curves[curve_role::phase], 0.75f, 0.75f);
    // The value 0.75 maps to phase (2·0.75 - 1)·π = π/2.
    d.updateCurveTables(DATA_MANAGER::allCurves, 3); // slot 3 loaded: evaluated, then copied
    EXPECT_TRUE(d.slotTablesValid[3].load());
    EXPECT_TRUE(d.tablesFromSlot.load());

    // The curve changes behind the slot's back (refreshed without its change callback);
    // loading slot 3 again copies, not evaluates.
    auto& phase = d.curves[curve_role::phase];
    // The callback is removed around the refresh so that the edit does not rebuild the tables,
    // then put back.
    const auto onChange = std::exchange(phase.onChange, nullptr);
    phase.points[0].y = 0.25f;
    phase.refresh();
    phase.onChange = onChange;
    const int builds = d.curveTables.curveBuilds.load();
    // Slot 3 is still valid, so its stored copy is loaded without a build; the tables therefore
    // keep π/2 rather than the edited curve.
    d.updateCurveTables(DATA_MANAGER::allCurves, 3);
    EXPECT_EQ(d.curveTables.curveBuilds.load(), builds);
    EXPECT_NEAR(t.live().phase[500], d.fftSettings.pi * 0.5f, 1e-6f);
    EXPECT_TRUE(d.tablesFromSlot.load());

    // With switching off every call invalidates, so a slot load evaluates the curves.
    d.switcher.useMidiIn = false;
    // With switching off, any update clears the slot copies, even one for an unrelated curve such
    // as lfo1.
    d.updateCurveTables(curve_role::lfo1, DATA_MANAGER::noSlot);
    EXPECT_FALSE(d.slotTablesValid[3].load());
    d.updateCurveTables(DATA_MANAGER::allCurves, 3);
    EXPECT_EQ(d.curveTables.curveBuilds.load(), builds + 1);
    // Only the first point moved, to 0.25, so bin 500 now reads a lower point on the edited line
    // instead of π/2.
    EXPECT_GT(std::abs(t.live().phase[500] - d.fftSettings.pi * 0.5f), 0.1f)
        << "the edited curve shows";
}

TEST(CurveTables, SlotCopiesAreDroppedWhenTheBinLayoutChanges)
{
    struct Row
    {
        const char* name;
        std::function<void(DATA_MANAGER&)> change;
    } rows[] = {
        {"FFT size", [](DATA_MANAGER& d) { d.stft.configure(8192, 16, 2); }},
        {"sample rate", [](DATA_MANAGER& d) { d.sampleRate = 48000.0; }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tables t;
        auto& d = *t.d;
        d.switcher.useMidiIn = true;
        // This first call evaluates the curves and stores the copy for slot 7.
        d.updateCurveTables(DATA_MANAGER::allCurves, 7);
        ASSERT_TRUE(d.slotTablesValid[7].load());
        // A new FFT size or sample rate changes the frequency of each bin, so the stored copy no
        // longer fits.
        row.change(d);
        const int builds = d.curveTables.curveBuilds.load();
        d.updateCurveTables(DATA_MANAGER::allCurves, 7);
        EXPECT_EQ(d.curveTables.curveBuilds.load(), builds + 1) << "evaluated for the new layout";
        EXPECT_TRUE(d.slotTablesValid[7].load()) << "and copied again";
    }
}

TEST(CurveTables, SlotSwitchCopyDoesNotAllocate)
{
    Tables t;
    auto& d = *t.d;
    d.switcher.useMidiIn = true;
    // The first load evaluates and stores the slot's tables before counting starts, so any
    // allocation it makes is not counted.
    d.updateCurveTables(DATA_MANAGER::allCurves, 2);
    alloc_counter::start();
    // The counted window covers loading the copy for an already valid slot and a plain rebuild of
    // one table; neither may allocate.
    d.updateCurveTables(DATA_MANAGER::allCurves, 2);
    d.updateCurveTables(curve_role::freq, DATA_MANAGER::noSlot);
    EXPECT_EQ(alloc_counter::stop(), 0u);
}

TEST(CurveTables, ARequestDuringABuildIsTakenByTheBuilder)
{
    Tables t;
    auto& d = *t.d;
    // Another thread is building: the edit's request is left for it and returns at once.
    d.curveTables.building.test_and_set();
    // The refresh's rebuild request only records itself and returns, so the phase table stays
    // unchanged.
    makeLine(d.curves[curve_role::phase], 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(t.live().phase[10], 0.0f);
    d.curveTables.building.clear();
    // The builder's next round picks it up.
    d.updateCurveTables(curve_role::lfo1, DATA_MANAGER::noSlot);
    EXPECT_FLOAT_EQ(t.live().phase[10], d.fftSettings.pi);
    EXPECT_EQ(d.curveTables.requests.load(), 0);
}
