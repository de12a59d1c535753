#pragma once
// Modulation sources and the matrix that sums them per destination.
//
// The audio thread reads the routes and the matrix's per-destination source lists while the
// message thread (grid edits, state loads) rewrites them, so every shared value is an atomic:
// a route's fields one by one, and each destination's source list packed into one word, which
// `refresh` publishes with a single store. Nothing here allocates after construction.

#include <juce_data_structures/juce_data_structures.h>
#include <array>
#include <atomic>
#include <cstdint>

// Destination order of the matrix, the grid and the destination histories.
enum MOD_DEST
{
    MOD_VOL,
    MOD_FREQ,
    MOD_SUB,
    MOD_MID,
    MOD_HI,
    MOD_CUTOFF,
    MOD_PHASE,
    MOD_CORR,
    MOD_SHAPER,
    MOD_DRIVE,
    MOD_DEST_COUNT
};

// Maps a source output s (0..1) into a destination's range: vmin + (vmax - vmin) s.
struct MOD_ROUTE
{
    MOD_ROUTE() = default;
    MOD_ROUTE(bool a, float lo, float hi) : affects(a), vmin(lo), vmax(hi) {}
    MOD_ROUTE(const MOD_ROUTE& o) { *this = o; }
    MOD_ROUTE& operator=(const MOD_ROUTE& o)
    {
        affects.store(o.affects.load(std::memory_order_relaxed), std::memory_order_relaxed);
        vmin.store(o.vmin.load(std::memory_order_relaxed), std::memory_order_relaxed);
        vmax.store(o.vmax.load(std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    float map(float s) const // [any]
    {
        const float lo = vmin.load(std::memory_order_relaxed);
        return lo + (vmax.load(std::memory_order_relaxed) - lo) * s;
    }

    std::atomic<bool> affects{false};
    std::atomic<float> vmin{-1.0f};
    std::atomic<float> vmax{1.0f};
};

// Display history: each ring entry averages 512 samples; the ring covers the last 32768.
struct MOD_HISTORY
{
    static constexpr int ringSize = 64;
    static constexpr int samplesPerEntry = 512;

    MOD_HISTORY() = default;
    MOD_HISTORY(const MOD_HISTORY& o) { *this = o; }
    MOD_HISTORY& operator=(const MOD_HISTORY& o);

    void pushConstant(float value, int n);      // [audio]
    void pushBlock(const float* values, int n); // [audio]
    // The full entry's average into the ring; the next entry starts empty. [audio]
    void storeEntry();
    // Fills `ordered` with the ring, oldest entry first. [message]
    void copyOrdered();
    void clearRing(); // [message]

    // Written by the one pushing thread only.
    int sampleCount = 0;
    float sum = 0.0f;
    std::atomic<int> writeIndex{0};
    std::array<std::atomic<float>, ringSize> ring{};
    float ordered[ringSize] = {};
    // The painter keeps its own path; the engine holds no graphics objects.
};

// Interface of a modulation source: ten routes, one per destination, and six operations.
class Tmods
{
  public:
    Tmods();
    Tmods(const Tmods& o);
    Tmods& operator=(const Tmods& o);
    virtual ~Tmods() = default;

    // The present output mapped through the route of dest (no on/off or affects test).
    virtual float getCurrentValue(int dest) const; // [any]
    // 0 when the route of dest does not affect it; else the output at sampleIndex of the current
    // block mapped through the route. delayed selects the source's delayed output. [audio]
    virtual float getSampleValue(int dest, int sampleIndex, bool delayed) const;
    // getSampleValue(dest, 0, false) as of the last block the source ran, from a copy its block
    // leaves at the end: what the curve tables read, from any thread, while the audio thread
    // rewrites the block's outputs. [any]
    virtual float getFirstSampleValue(int dest) const;
    // Tempo-sync rate as an index into the sync table, clamped into the table.
    virtual void setRate(int rateIndex);
    virtual int getRate() const;
    virtual bool isOn() const;
    // Flips the on state and returns the new one.
    virtual bool toggleOn();

    // Writes the 30 "MODS." properties into the "MODS" node. [message]
    void saveMods(juce::ValueTree modsNode, juce::UndoManager* undo) const;
    // Reads each present property into its route; absent or unreadable ones leave it. [any]
    void loadMods(const juce::ValueTree& modsNode);

    MOD_ROUTE& route(int dest) { return routes[(size_t)dest]; }
    const MOD_ROUTE& route(int dest) const { return routes[(size_t)dest]; }

    MOD_HISTORY history;
    std::array<MOD_ROUTE, MOD_DEST_COUNT> routes;
    // Entry d points at routes[d].
    MOD_ROUTE* routeTable[MOD_DEST_COUNT];

  private:
    void pointRouteTable();
};

// The per-destination sum of the routed sources.
class MOD_MATRIX
{
  public:
    static constexpr int maxSources = 4;

    // A destination's routed sources, in registration order.
    struct RouteList
    {
        int count = 0;
        int source[maxSources] = {};
    };

    // Registration order is fixed for the object's life: Lfo1, Lfo2, Rec, Env. [message]
    void addSource(Tmods* source);

    // Rebuilds every destination's list from the sources' on state and routes, publishing each
    // list with one store, so a reader sees the old list or the new one. [any]
    void refresh();

    // Sum of the routed sources at sampleIndex (sample 0 unless perSample), clamped to -1..1
    // (not a number gives -1). Never allocates. [any]
    float getValue(int dest, int sampleIndex, bool delayed) const;
    // getValue(dest, 0, false) from the sources' copies of their first sample: the same sum,
    // readable from any thread. [any]
    float getFirstValue(int dest) const;
    // getValue for samples 0..n-1 into out, with the list read once. [audio]
    void getBlock(int dest, float* out, int n, bool delayed) const;

    // True when some source is on and routes to dest; reads the sources, not the lists. [any]
    bool isDestinationActive(int dest) const;

    RouteList routeList(int dest) const; // [any]

    std::atomic<bool> perSample{false};
    std::array<Tmods*, maxSources> sources{};
    int numSources = 0;

  private:
    // Per destination: bits 0..2 the count, then 2 bits per source index.
    std::array<std::atomic<uint32_t>, MOD_DEST_COUNT> routeLists{};
};
