#pragma once
// The spectrogram behind the spectral curves: one column per hop across one scope loop.
//
// The engine has no graphics: writeColumn [audio] computes each column's brightness values and
// pushes them, with their x position and the image width they belong to, into a lock-free
// queue. The editor pops them on the message thread and paints them into the image it owns
// (resizing it there when the width changes), so the image is never reallocated on the audio
// thread and never written while the editor draws it. A full queue drops the column: the audio
// thread never waits.

#include <juce_core/juce_core.h>
#include <atomic>
#include <cstdint>

class DATA_MANAGER;
class STFT_ENGINE;

struct SPECTRO_COLUMN
{
    static constexpr int rows = 1024;
    int x = 0;
    int width = 64;
    // Brightness F per row (row 0 at the top), >= 0; colourFor turns it into a pixel.
    float level[rows] = {};
};

class SPECTROGRAM
{
public:
    static constexpr int queueColumns = 64;

    explicit SPECTROGRAM(DATA_MANAGER& owner);

    // One column for the hop that just ran. Does nothing unless shown and a viewer is
    // attached. [audio]
    void writeColumn(const STFT_ENGINE& stft, int hopSize);
    // Takes the oldest queued column; false when none. [message]
    bool popColumn(SPECTRO_COLUMN& out);
    // The pixel of a brightness: hue 0.8 - 0.7 F (0.1..0.8), saturation 1, brightness F (up to
    // 1), opaque, blended 25 % toward 0xff303030. ARGB. [any]
    static uint32_t colourFor(float level);

    DATA_MANAGER& owner;
    std::atomic<bool> showSpectro{false};
    std::atomic<float> spectroGain{1.0f};
    // Set by the editor's curve area while it exists; the audio thread reads only this flag,
    // not the editor's component links.
    std::atomic<bool> viewerAttached{false};

private:
    juce::AbstractFifo fifo{queueColumns};
    SPECTRO_COLUMN columns[queueColumns];
    // Bin position of every row for the bin count it was made for.
    float rowBin[SPECTRO_COLUMN::rows];
    int rowBinsFor = 0;
};
