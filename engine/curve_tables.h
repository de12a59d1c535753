#pragma once
// The per-frequency tables the spectral engine reads each hop, built from the phase, magnitude
// and correlation curves by DATA_MANAGER::updateCurveTables with the per-bin functions at the end
// of this header.
//
// Three sets are held by value. A rebuild writes a set that is neither published nor being read
// by a hop and publishes it with one atomic index store, so a hop that brackets its reads with
// beginRead/endRead sees one whole set even when two rebuilds land during the hop. Rebuilds
// can be asked for from the message thread, the audio thread and host-automation threads: one
// of them builds at a time, and a request that finds a build running is left for that builder
// to pick up before it finishes (nobody waits).

#include "basics/roles.h"
#include <atomic>
#include <cstring>

struct CV_CURVE_SHAPE;

struct CURVE_TABLE_SET
{
    static constexpr int numBins = kestrun_limits::maxBins;

    float phase[numBins]; // phase offset in radians, -pi..pi (0 when the curve is off)
    float mag[numBins];   // linear gain, 0..10^(EQ_max_db/20) (1 when off)
    float corr[numBins];  // correlation amount, 0..1 (0 when off)
};

class CURVE_TABLES
{
  public:
    static constexpr int numBins = CURVE_TABLE_SET::numBins;

    // Request bits of a rebuild.
    enum : int
    {
        PHASE = 1,
        MAG = 2,
        CORR = 4,
        COMMON = 8,
        ALL = PHASE | MAG | CORR | COMMON
    };

    CURVE_TABLES()
    {
        for (auto& s : sets)
            for (int i = 0; i < numBins; ++i)
            {
                s.phase[i] = 0.0f;
                s.mag[i] = 1.0f;
                s.corr[i] = 0.0f;
            }
    }

    // The published set, for the builder itself and single-threaded callers. [any]
    const CURVE_TABLE_SET& live() const { return sets[liveIndex.load(std::memory_order_acquire)]; }

    // The hop's reader: pins the published set until endRead, so no rebuild writes into it. The
    // pin is stored before the published index is checked again (both sequentially consistent),
    // so either the builder sees the pin or the reader sees the newer set. One reader. [audio]
    const CURVE_TABLE_SET& beginRead()
    {
        int index = liveIndex.load(std::memory_order_seq_cst);
        for (;;)
        {
            readerIndex.store(index, std::memory_order_seq_cst);
            const int again = liveIndex.load(std::memory_order_seq_cst);
            if (again == index)
                return sets[index];
            index = again;
        }
    }
    void endRead() { readerIndex.store(-1, std::memory_order_release); } // [audio]

    // ---- builder side (used by DATA_MANAGER::updateCurveTables; one builder at a time) ----
    // A set neither published nor pinned, filled with a copy of the live one so that tables not
    // rebuilt carry over.
    CURVE_TABLE_SET& beginWrite()
    {
        const int from = liveIndex.load(std::memory_order_seq_cst);
        const int pinned = readerIndex.load(std::memory_order_seq_cst);
        writeIndex = 0;
        while (writeIndex == from || writeIndex == pinned)
            ++writeIndex;
        std::memcpy(&sets[writeIndex], &sets[from], sizeof(CURVE_TABLE_SET));
        return sets[writeIndex];
    }
    void publish() { liveIndex.store(writeIndex, std::memory_order_seq_cst); }

    std::atomic<int> requests{0};
    std::atomic_flag building = ATOMIC_FLAG_INIT;
    // The FFT size and sample rate that xTable and the slot copies were built for.
    int builtFftSize = 0;
    double builtSampleRate = 0.0;
    // Counts finished builds, so tests and benches can tell a rebuild from a slot copy.
    std::atomic<int> curveBuilds{0};

  private:
    CURVE_TABLE_SET sets[3];
    std::atomic<int> liveIndex{0};
    std::atomic<int> readerIndex{-1};
    int writeIndex = 0;
};

// ---- per-bin table maths (engine/curve_tables.cpp), for bins 0 .. bins-1 ----

// The cube root of the linear gain of an EQ maximum in dB: what curveGainOfValue scales by.
float eqMaxRootOfDb(float eqMaxDb);
// Gain of the magnitude table for a curve value v: 0 silence, 0.5 unity, 1 the EQ maximum.
float curveGainOfValue(float v, float eqMaxRoot);
// Each bin's position on the curves' logarithmic frequency axis: 0 at minHz, 1 at maxHz.
void fillBinPositions(float* x, int bins, float binWidth, float minHz, float maxHz);
// The curve read at each bin's position x: as a phase offset in -pi..pi, as a gain with the curve
// shifted by `shift` along the axis, and as a correlation amount. The builder passes each curve's
// published copy (CV_SHAPE_READ).
void fillPhaseTable(float* out, const CV_CURVE_SHAPE& curve, const float* x, int bins, float pi);
void fillMagTable(float* out, const CV_CURVE_SHAPE& curve, const float* x, int bins, float shift,
                  float eqMaxRoot);
void fillCorrTable(float* out, const CV_CURVE_SHAPE& curve, const float* x, int bins);
