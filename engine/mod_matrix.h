#pragma once
// Modulation sources and the matrix that sums them per destination.

#include <juce_data_structures/juce_data_structures.h>
#include <array>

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

// Interface of a modulation source.
class Tmods
{
public:
    virtual ~Tmods() = default;
    virtual float getCurrentValue() const { return 0.0f; }
    virtual float getSampleValue(int /*sample*/) const { return 0.0f; }
    virtual void setRate(int /*syncIndex*/) {}
    virtual int getRate() const { return 0; }
    virtual bool isOn() const { return false; }
    virtual void toggleOn() {}

    std::array<MOD_ROUTE, MOD_DEST_COUNT> routes{};
};

// Display history of one destination.
struct MOD_HISTORY
{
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

    std::array<Tmods*, maxSources> sources{};
    int numSources = 0;
};
