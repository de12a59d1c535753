#pragma once
// The curve recorder ("Rec", the third modulation source): a step curve of up to 512 values,
// played in a loop whose length is a tempo-sync value on the recorder's clock, and recorded live
// from the panel's level fader while it is held.
//
// The points are shared with the panel without a lock: each is a relaxed atomic, so a point
// written by both threads at once keeps whichever write came last.

#include "basics/constants.h"
#include "engine/clocks.h"
#include "engine/mod_matrix.h"
#include <juce_dsp/juce_dsp.h>
#include <array>
#include <atomic>

class TRECORDER : public Tmods
{
  public:
    static constexpr int maxPoints = 512;
    static constexpr int maxBlock = kestrun_limits::maxHostBlock;
    static constexpr int defaultSyncIndex = 14; // "bar", 4 beats

    void prepare(const juce::dsp::ProcessSpec& spec); // [audio] or [message]

    // Plays (and, while recording, writes) one block from its clock's positions. Runs while the
    // recorder is on and the host plays; values then holds the block's played values. [audio]
    void process(int numSamples);

    void save(juce::ValueTree node, juce::UndoManager* undo) const; // [message]
    // A malformed or oversized "DATAS" leaves the recorder exactly as it was. [any]
    void load(const juce::ValueTree& node);

    bool isOn() const override { return on.load(std::memory_order_relaxed); }
    bool toggleOn() override
    {
        on.store(!isOn(), std::memory_order_relaxed);
        return isOn();
    }
    // Loop length: also sets its clock's cycle and the number of points (32 per beat). [message]
    void setRate(int rateIndex) override;
    int getRate() const override { return syncIndex.load(std::memory_order_relaxed); }
    // The point played last, through the route of dest. [any]
    float getCurrentValue(int dest) const override;
    // Entry sampleIndex of values through the route of dest, smoothed by one pole (0.25 new,
    // 0.75 old) whose state every call shares; 0 when the route does not affect dest. There is
    // one output buffer, so delayed is not used. [audio], and [message] for the curve tables
    float getSampleValue(int dest, int sampleIndex, bool delayed) const override;
    // The same for entry 0 of the last block played, through the same smoothing. [any]
    float getFirstSampleValue(int dest) const override;

    // Points for a loop of the given sync choice: 32 per beat, 512 for "4 bars".
    static int pointsForSync(int syncIndex);
    // The point played at a loop position of 0..1: the last point at the very end of the loop.
    static int pointIndex(int count, float position);

    // "DATAS": the first count points as little-endian floats in the framework's base64 form
    // ("<bytes>.<text>").
    juce::String encodePoints() const;
    // Decodes "DATAS" into at most maxPoints floats; false when the text is not that form or
    // announces more than maxPoints floats. Non-finite floats read as 0.
    static bool decodePoints(const juce::String& text, std::array<float, maxPoints>& out,
                             int& floatsDecoded);

    std::atomic<bool> on{false};
    // Read by the panel: the points changed.
    BYTE_FLAG pathDirty{1};
    std::atomic<int> syncIndex{defaultSyncIndex};
    std::atomic<int> pointsCount{128};
    std::atomic<bool> recording{false};
    std::atomic<float> recordLevel{0.0f};
    std::atomic<float> currentValue{0.0f};
    std::atomic<float> playPos{0.0f};
    std::array<std::atomic<float>, maxPoints> points{};
    std::array<float, maxPoints> snapshot{};
    TCLOCK* clock = nullptr;
    float values[maxBlock] = {};

  protected:
    // An output v through the route of dest, smoothed; 0 when the route does not affect dest.
    float smoothedValue(int dest, float v) const;

    // The one-pole smoothing shared by every getSampleValue call.
    mutable std::atomic<float> smoothState{0.0f};
    // values[0] of the last block played, for readers off the audio thread.
    std::atomic<float> firstValue{0.0f};
};
