/*
 * Holds the shaper's block-start bookkeeping and its state. prepare readies every oversampler, and
 * setOversampling packs the wanted one into a single index. pickUpOversampler switches to that
 * index on the audio thread, and updateGains turns the dB settings into smoothed linear gains.
 * load ends by packing the index again, so a loaded factor takes effect at the next block.
 */
#include "engine/shaper.h"
#include "basics/keys.h"
#include "basics/state_io.h"

OVERSAMPLERS::OVERSAMPLERS()
{
    using OS = juce::dsp::Oversampling<float>;
    for (size_t i = 0; i < 4; ++i)
        byFactor[i] = std::make_unique<OS>(2, i + 1, OS::filterHalfBandPolyphaseIIR, true, false);
}

SHAPER::SHAPER()
{
    current = stereoSet.byFactor[0].get();
}

void SHAPER::prepare(const juce::dsp::ProcessSpec& spec)
{
    // A sample rate of zero or less falls back to 44100, so the meters still get usable times.
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    const auto maxBlock = (size_t)juce::jmax(1u, spec.maximumBlockSize);
    for (auto* set : {&stereoSet, &monoSet})
        for (auto& os : set->byFactor)
        {
            os->initProcessing(maxBlock);
            os->reset();
        }
    inputMeter.setTimes(sampleRate);
    outputMeter.setTimes(sampleRate);
    // -1 never equals a wanted index (0 to 7), so the next pickUpOversampler switches and resets.
    activeIndex = -1; // the next block takes the wanted oversampler afresh
}

void SHAPER::setOversampling(bool monoSetChosen)
{
    mono.store(monoSetChosen, std::memory_order_relaxed);
    int factor = ovrFactor.load(std::memory_order_relaxed);
    if (factor < 1 || factor > 3)
        factor = 0;
    // For example, mono with factor 2 gives 6, which selects the 8x oversampler of monoSet.
    wanted.store((monoSetChosen ? 4 : 0) + factor, std::memory_order_relaxed);
}

float SHAPER::updateGains(float peakValue)
{
    // A setting of 6 dB gives 10^0.3, about 2.0.
    inGain =
        std::pow(10.0f, clampSafe(inGainDb.load(std::memory_order_relaxed), -48.0f, 48.0f) / 20.0f);
    outGain = std::pow(10.0f,
                       clampSafe(outGainDb.load(std::memory_order_relaxed), -48.0f, 48.0f) / 20.0f);
    const float q = autoCompensate.load(std::memory_order_relaxed) ? peakDivisor(peakValue) : 1.0f;
    // This is a one-pole step per block: gains going from 1 to 2 are smoothed to 1.1 after the
    // first block.
    inGainSmoothed = 0.9f * inGainSmoothed + 0.1f * inGain;
    outGainSmoothed = 0.9f * outGainSmoothed + 0.1f * outGain;
    return outGainSmoothed / q;
}

void SHAPER::pickUpOversampler()
{
    const int index = wanted.load(std::memory_order_relaxed);
    if (index == activeIndex && current != nullptr)
        return;
    activeIndex = index;
    auto& set = index >= 4 ? monoSet : stereoSet;
    // Index 6 is 6 >= 4, so it selects monoSet, and 6 & 3 = 2 selects the 8x oversampler.
    current = set.byFactor[index & 3].get();
    // A filter state left from the last time this oversampler ran belongs to old audio.
    current->reset();
    inputMeter.setTimes(sampleRate);
    outputMeter.setTimes(sampleRate);
}

void SHAPER::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::In_gain_DB, (double)inGainDb.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::Out_gain_DB, (double)outGainDb.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::Auto_comp_cv, autoCompensate.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::ovr_factor, ovrFactor.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::HI_Q_BEZIER, hiQBezier.load(std::memory_order_relaxed), undo);
}

void SHAPER::load(const juce::ValueTree& node)
{
    stateio::readFloat(node, KEYS::In_gain_DB, inGainDb, -24.0f, 24.0f);
    stateio::readFloat(node, KEYS::Out_gain_DB, outGainDb, -12.0f, 12.0f);
    stateio::readBool(node, KEYS::Auto_comp_cv, autoCompensate);
    stateio::readBool(node, KEYS::HI_Q_BEZIER, hiQBezier);
    // Any stored factor outside 0..3 means the 2x oversampler, never the costliest one.
    double factor = 0.0;
    // If no number was read, the factor keeps its value; 2.7 truncates to 2.
    if (stateio::readNumber(node, KEYS::ovr_factor, factor))
        ovrFactor.store(factor >= 0.0 && factor <= 3.0 ? (int)factor : 0,
                        std::memory_order_relaxed);
    setOversampling(mono.load(std::memory_order_relaxed));
}
