#pragma once
// The two tempo-synced LFOs and their shared settings.

#include "engine/mod_matrix.h"
#include <array>

class TCLOCK;
class CV_CURVE;

class TLFOS
{
public:
    class Tlfo : public Tmods
    {
    public:
        TCLOCK* clock = nullptr;
        CV_CURVE* curve = nullptr;
    };

    // which: 0 first LFO, 1 second, 2 both.
    void save(juce::ValueTree node, juce::UndoManager* undo, int which) const; // [message]
    void load(const juce::ValueTree& node, int kind);                           // [any]
    void updateLookAhead(double sampleRate);

    std::array<Tlfo, 2> lfo;
    float lookAheadMs = 1.0f;
    int lookAheadSamples = 44;
};
