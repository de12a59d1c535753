#pragma once
// The two tempo-synced LFOs and their shared settings: trigger modes, look-ahead, smoothing.

#include "basics/constants.h"
#include "engine/curve.h"
#include "engine/delay_ring.h"
#include "engine/mod_matrix.h"
#include <array>
#include <atomic>

class TCLOCK;
class CV_CURVE;
struct TRANSIENT_DETECTOR;

// Where the LFOs' audio trigger listens ("Audio_Src_CHOICE", in the order of audioSrcNames).
namespace lfo_audio_src
{
enum : int
{
    sidechain = 0,
    self = 1,
    count = 2
};
} // namespace lfo_audio_src

// How the editor draws an LFO's transport ("SHOW_TRANSPORT", in the order of
// transportStyleNames): not at all, the play head, or the play head and its trail.
namespace lfo_transport
{
enum : int
{
    off = 0,
    simple = 1,
    fx = 2,
    count = 3
};
} // namespace lfo_transport

// Which LFOs TLFOS::save writes: one of them by its index, or both.
namespace lfo_pick
{
enum : int
{
    first = 0,
    second = 1,
    both = 2
};
} // namespace lfo_pick

class TLFOS
{
  public:
    static constexpr int maxBlock = kestrun_limits::maxHostBlock;
    static constexpr int numTrigModes = trig_mode::count, numAudioSrcs = lfo_audio_src::count;
    // An LFO restarted by audio ignores further transients for this many samples.
    static constexpr int64_t audioRetriggerHold = 256;

    class Tlfo : public Tmods
    {
      public:
        Tlfo();
        float getCurrentValue(int dest) const override;
        float getSampleValue(int dest, int sampleIndex, bool delayed) const override; // [audio]
        float getFirstSampleValue(int dest) const override;                           // [any]
        void setRate(int index) override;
        int getRate() const override { return syncIndex.load(std::memory_order_relaxed); }
        bool isOn() const override;
        bool toggleOn() override;
        // Restarts the phase from 0 (MIDI or audio trigger). [audio]
        void restart();
        // Sets trigMode, activeTrigMode and the clock's loop together. [message]
        void setTrigMode(int mode);

        // Read by the audio thread at every block; written by the rate menu and loads.
        std::atomic<int> syncIndex{defaultSyncIndex};
        std::atomic<int> activeTrigMode{0};
        // The stored mode; a MIDI slot switch loads it on the audio thread while the menu reads it.
        std::atomic<int> trigMode{0};
        BYTE_FLAG wrapped{0};
        uint8_t triggered = 0;
        CV_CURVE* curve = nullptr;
        TCLOCK* clock = nullptr;
        uint8_t marks[maxBlock] = {};
        float values[maxBlock] = {};
        // values[0] of the last block, for readers off the audio thread (the grid's live value,
        // the curve tables' Cutoff shift) while the audio thread rewrites values.
        std::atomic<float> firstValue{0.0f};
        DELAY_RING<uint8_t> markDelay;
        DELAY_RING<float> valueDelay;
        // The curve's published copy as evaluated sample by sample in the current block.
        CV_SHAPE_CURSOR shapeCursor;

        // One sample of the per-sample run: the phase from the clock position x (samples into
        // the cycle, or since a restart), the wrap mark and the curve's value. [audio]
        void runSample(int i, double x, double cycleSamples);

      private:
        // An output v through the route of dest at the LFO's depth; 0 while the LFO is off or
        // the route does not affect dest.
        float routedValue(int dest, float v) const;
    };

    TLFOS();

    // which: lfo_pick. [message]
    void save(juce::ValueTree node, juce::UndoManager* undo, int which) const;
    void load(const juce::ValueTree& node, int kind); // [any]
    // Look-ahead in samples and the smoothing coefficient, at LFO 1's clock rate. [any]
    void updateLookAhead(double sampleRate);
    void updateSmoothing(double sampleRate);
    double clockRate() const;

    // Loop flags, wrap positions, cycle lengths and ring lengths for a block. [audio]
    void updateBlock(int modDelay);
    // Each LFO clock's phase at the block start, counting back totalLatency samples. [audio]
    void updateBlockPhases(double totalLatency);
    // The per-sample run of both LFOs over n samples (n at most maxBlock): triggers from the
    // delayed MIDI notes (midi may be null) and the delayed detector envelope (detector may be
    // null), phases, marks, values, then the delay rings and the histories. [audio]
    void process(int n, int modDelay, const MIDI_EVENT* midi, TRANSIENT_DETECTOR* detector);

  private:
    // process for a block in which no trigger is listened to. [audio]
    static void runWithoutTriggers(Tlfo& l, int n, double cycleSamples, bool loop);

  public:
    const juce::StringArray trigModeNames{"Loop", "Midi (ch 2)", "Audio"};
    const juce::StringArray audioSrcNames{"Audio SC", "Audio Self"};
    const juce::StringArray transportStyleNames{"off", "simple", "fx"};
    std::array<Tlfo, 2> lfo;
    std::atomic<int> activeAudioSrc{lfo_audio_src::sidechain};
    // The stored source; a MIDI slot switch loads it on the audio thread while the menu reads it.
    std::atomic<int> audioSrc{lfo_audio_src::sidechain};
    int showTransport = lfo_transport::simple;
    std::atomic<bool> scListen{false};
    float lookAheadMs = 1.0f;
    float smoothMs = 1.0f;
    bool showScopeInBg = false;
    std::atomic<bool> visualizeEnv{false};
    std::atomic<int> lookAheadSamples{44};
    std::atomic<float> smoothCoeff{0.0f};
};
