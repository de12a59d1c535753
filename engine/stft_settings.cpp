/*
 * Saves the spectral settings and band split into a ValueTree and loads them back, clamping every
 * value it reads to its range. The FFT size, hop and screen gains are derived from the stored
 * choices and dB values. load reads the fields a program-slot switch may change first. For every
 * other kind it then reads the FFT configuration, recomputes the gains, repairs a hop that does
 * not fit the FFT and passes size, overlap and window to the engine.
 */
#include "engine/stft_settings.h"
#include "basics/keys.h"
#include "basics/state_io.h"
#include "basics/state_kind.h"
#include "engine/stft.h"
#include <cmath>

// ---- BAND_SPLIT -------------------------------------------------------------------------------

void BAND_SPLIT::save(juce::ValueTree bandsNode, juce::UndoManager* undo) const
{
    // Each edge's frequency goes into its own band child, created when absent, so repeated saves
    // reuse the same children.
    bandsNode.setProperty(KEYS::cross_slope, (double)crossSlope.load(std::memory_order_relaxed),
                          undo);
    for (int i = 0; i < numEdges; ++i)
    {
        auto child = bandsNode.getOrCreateChildWithName(KEYS::band[(size_t)i], undo);
        child.setProperty(KEYS::Hz, (double)edges[(size_t)i].freq.load(std::memory_order_relaxed),
                          undo);
    }
}

void BAND_SPLIT::load(const juce::ValueTree& bandsNode)
{
    if (!bandsNode.isValid())
        return;
    stateio::readFloat(bandsNode, KEYS::cross_slope, crossSlope, 0.0f, 1.0f);
    for (int i = 0; i < numEdges; ++i)
        loadBands(bandsNode.getChildWithName(KEYS::band[(size_t)i]), i);
}

void BAND_SPLIT::loadBands(const juce::ValueTree& bandNode, int i)
{
    // Guards the index into edges, because loadBands can be called on its own.
    if (i < 0 || i >= numEdges)
        return;
    // Each edge is held within 10 Hz .. 48 kHz; load does not re-sort, so edges come back in their
    // stored order.
    stateio::readFloat(bandNode, KEYS::Hz, edges[(size_t)i].freq, minEdgeHz, maxEdgeHz);
}

void BAND_SPLIT::sortEdges()
{
    // Sorting moves edges through the copy assignment, so enabled and labelBounds travel with
    // their frequency.
    std::sort(edges.begin(), edges.end(),
              [](const BAND_EDGE& a, const BAND_EDGE& b) {
                  return a.freq.load(std::memory_order_relaxed) <
                         b.freq.load(std::memory_order_relaxed);
              });
}

// ---- STFT_SETTINGS ----------------------------------------------------------------------------

STFT_SETTINGS::STFT_SETTINGS()
{
    // Makes the screen gains match the default dB range from the start.
    updateDerivedGains();
}

int STFT_SETTINGS::fftSizeOfChoice(int choice)
{
    // The choice is clamped to 0..5, so 3 gives minFftSize << 3 and any choice above 5 gives
    // minFftSize << 5.
    return kestrun_limits::minFftSize << juce::jlimit(0, numFftSizes - 1, choice);
}

int STFT_SETTINGS::getHopSize() const
{
    // An out-of-range stored choice is clamped to the table: 3 gives 256, 9 gives 4096.
    return hopSizes[(size_t)juce::jlimit(0, numHopSizes - 1,
                                         hopSizeChoice.load(std::memory_order_relaxed))];
}

void STFT_SETTINGS::updateDerivedGains()
{
    // dB to amplitude: -80 dB gives 0.0001, 0 dB gives 1.
    minScreenGain.store(std::pow(10.0f, minScreenDb.load(std::memory_order_relaxed) / 20.0f),
                        std::memory_order_relaxed);
    maxScreenGain.store(std::pow(10.0f, maxScreenDb.load(std::memory_order_relaxed) / 20.0f),
                        std::memory_order_relaxed);
}

void STFT_SETTINGS::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    // Each atomic is read once, relaxed; floats are stored as doubles.
    auto number = [](const std::atomic<float>& v)
    { return (double)v.load(std::memory_order_relaxed); };
    auto choice = [](const std::atomic<int>& v) { return v.load(std::memory_order_relaxed); };
    node.setProperty(KEYS::EQ_max_db, number(eqMaxDb), undo);
    node.setProperty(KEYS::min_screen_db, number(minScreenDb), undo);
    node.setProperty(KEYS::max_screen_db, number(maxScreenDb), undo);
    node.setProperty(KEYS::tilt_factor, number(tiltFactor), undo);
    node.setProperty(KEYS::avg_mag_speed, number(avgMagSpeed), undo);
    node.setProperty(KEYS::FFT_SIZE_CHOICE, choice(fftSizeChoice), undo);
    node.setProperty(KEYS::HOP_SIZE_CHOICE, choice(hopSizeChoice), undo);
    node.setProperty(KEYS::WIN_CHOICE, choice(winChoice), undo);
    node.setProperty(KEYS::IS_MONO, isMono.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::cutoff_fader, number(cutoffFader), undo);
    bandSplit.save(node.getOrCreateChildWithName(KEYS::bands, undo), undo);
}

void STFT_SETTINGS::load(const juce::ValueTree& node, int kind)
{
    if (!node.isValid())
        return;
    // These fields are read for every kind, a program-slot switch included.
    stateio::readFloat(node, KEYS::EQ_max_db, eqMaxDb, 0.0f, 36.0f);
    stateio::readFloat(node, KEYS::cutoff_fader, cutoffFader, -1.0f, 1.0f);
    bandSplit.load(node.getChildWithName(KEYS::bands));

    // A program-slot switch can run on the audio thread: it never reconfigures the engine.
    if (kind == KIND_SLOT)
        return;

    stateio::readFloat(node, KEYS::min_screen_db, minScreenDb, -120.0f, -24.0f);
    stateio::readFloat(node, KEYS::max_screen_db, maxScreenDb, -24.0f, 24.0f);
    // tiltChanged is raised and the callback runs only when readFloat reports that the tilt value
    // was read.
    if (stateio::readFloat(node, KEYS::tilt_factor, tiltFactor, 0.0f, 1.0f))
    {
        tiltChanged.store(true, std::memory_order_relaxed);
        if (onTiltChange)
            onTiltChange();
    }
    stateio::readFloat(node, KEYS::avg_mag_speed, avgMagSpeed, 0.1f, 1.0f);
    stateio::readChoice(node, KEYS::FFT_SIZE_CHOICE, fftSizeChoice, numFftSizes);
    stateio::readChoice(node, KEYS::HOP_SIZE_CHOICE, hopSizeChoice, numHopSizes);
    stateio::readChoice(node, KEYS::WIN_CHOICE, winChoice, numWindows);
    stateio::readBool(node, KEYS::IS_MONO, isMono);
    // Runs after both dB bounds are read, so the gains match them.
    updateDerivedGains();

    // Example: n = 512 with a stored hop of 1024 switches the hop to 256, giving an overlap of 2.
    // When n / 2 is not in the hop table, the choice stays as it is.
    const int n = getFftSize();
    // A hop not smaller than the FFT size becomes half of it, as the Setup menu would make it.
    if (getHopSize() >= n)
        for (int h = 0; h < numHopSizes; ++h)
            if (hopSizes[(size_t)h] == n / 2)
                hopSizeChoice.store(h, std::memory_order_relaxed);
    // Integer division: the number of hops per FFT frame.
    const int newOverlap = n / getHopSize();
    const int window = winChoice.load(std::memory_order_relaxed);
    overlap = newOverlap;

    // Compared with a still-pending request when there is one: loading A, B, A quickly ends on A.
    if (stft != nullptr)
        stft->requestSettingsIfDifferent(n, newOverlap, window);
}
