#pragma once
// Modulation sources and the matrix that sums them per destination.

#include "core/keys.h"
#include "core/state_io.h"
#include <juce_data_structures/juce_data_structures.h>
#include <array>
#include <atomic>

// Destination order of the matrix, the grid and the "MODS" node.
enum MOD_DEST
{
    MOD_VOL, MOD_FREQ, MOD_SUB, MOD_MID, MOD_HI, MOD_CUTOFF, MOD_PHASE, MOD_CORR, MOD_SHAPER, MOD_DRIVE,
    MOD_DEST_COUNT
};

struct MOD_ROUTE
{
    bool affects = false;
    float vmin = 0.0f;
    float vmax = 1.0f;
};

// Display history of one destination or source: 64 averages of 512 samples.
struct MOD_HISTORY
{
    void pushConstant(float value, int n) // [audio]
    {
        for (int i = 0; i < n; ++i)
            push(value);
    }
    void pushBlock(const float* values, int n) // [audio]
    {
        for (int i = 0; i < n; ++i)
            push(values[i]);
    }
    void push(float v)
    {
        sum += v;
        if (++sampleCount >= 512)
        {
            ring[writeIndex] = sum / 512.0f;
            writeIndex = (writeIndex + 1) % 64;
            sum = 0.0f;
            sampleCount = 0;
        }
    }

    int sampleCount = 0;
    int writeIndex = 0;
    float sum = 0.0f;
    float ring[64] = {};
};

// Interface of a modulation source.
class Tmods
{
public:
    virtual ~Tmods() = default;
    virtual float getCurrentValue(int /*dest*/) const { return 0.0f; }
    // The output at sampleIndex of the current block mapped through the route of dest; delayed
    // selects the source's output aligned with the delayed signal. [audio]
    virtual float getSampleValue(int /*dest*/, int /*sampleIndex*/, bool /*delayed*/) { return 0.0f; }
    virtual void setRate(int /*syncIndex*/) {}
    virtual int getRate() const { return 0; }
    virtual bool isOn() const { return false; }
    virtual void toggleOn() {}

    // The 30 "MODS." properties of a source's "MODS" child. [message]
    void saveMods(juce::ValueTree modsNode, juce::UndoManager* undo) const
    {
        for (size_t d = 0; d < MOD_DEST_COUNT; ++d)
        {
            modsNode.setProperty(KEYS::mods[d * 3], routes[d].affects, undo);
            modsNode.setProperty(KEYS::mods[d * 3 + 1], (double)routes[d].vmin, undo);
            modsNode.setProperty(KEYS::mods[d * 3 + 2], (double)routes[d].vmax, undo);
        }
    }
    // Present properties only; the range of a route is -1..1. [any]
    void loadMods(const juce::ValueTree& modsNode)
    {
        for (size_t d = 0; d < MOD_DEST_COUNT; ++d)
        {
            stateio::readBool(modsNode, KEYS::mods[d * 3], routes[d].affects);
            stateio::readFloat(modsNode, KEYS::mods[d * 3 + 1], routes[d].vmin, -1.0f, 1.0f);
            stateio::readFloat(modsNode, KEYS::mods[d * 3 + 2], routes[d].vmax, -1.0f, 1.0f);
        }
    }

    MOD_HISTORY history;
    std::array<MOD_ROUTE, MOD_DEST_COUNT> routes{};
};

class MOD_MATRIX
{
public:
    static constexpr int maxSources = 4;

    void addSource(Tmods* source)
    {
        if (numSources < maxSources)
            sources[(size_t)numSources++] = source;
    }
    void refresh() {} // [message]

    // A source that is on and routes to dest. [any]
    bool isDestinationActive(int dest) const
    {
        for (int s = 0; s < numSources; ++s)
            if (sources[(size_t)s]->isOn() && sources[(size_t)s]->routes[(size_t)dest].affects)
                return true;
        return false;
    }
    // Sum of the routed sources at a sample, clamped to -1..1. [audio]
    float getValue(int dest, int sampleIndex, bool delayed)
    {
        const int idx = perSample.load(std::memory_order_relaxed) ? sampleIndex : 0;
        float sum = 0.0f;
        for (int s = 0; s < numSources; ++s)
            if (sources[(size_t)s]->isOn() && sources[(size_t)s]->routes[(size_t)dest].affects)
                sum += sources[(size_t)s]->getSampleValue(dest, idx, delayed);
        return sum < -1.0f ? -1.0f : (sum > 1.0f ? 1.0f : sum);
    }

    std::atomic<bool> perSample{false};

    std::array<Tmods*, maxSources> sources{};
    int numSources = 0;
};
