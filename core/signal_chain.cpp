// Block processing, second half: the recorder, the spectral engine with its latency-matched dry
// path, the look-ahead, balance, dynamics, shaper, Vol modulation, the master stage, the scope
// history feed and the listen taps. The sample loops are the engine's; these steps wire them.

#include "core/processor.h"
#include "engine/dry_path.h"
#include "engine/scope_feed.h"
#include "engine/vol_modulation.h"

// Keeps the output latency fixed whether or not the spectral engine runs. While latency is kept,
// the dry signal is delayed by fftSize. If the engine is off or still pending, that delayed copy
// replaces the output, so the host always hears the look-ahead plus the FFT size that
// computeLatency reports.
void KestrunAudioProcessor::runSpectral(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    auto& d = data;
    auto& stft = d.stft;
    const int fftSize = stft.getFftSize();
    // A pending FFT engine counts as inactive, so the delayed dry signal plays until the engine is
    // ready.
    const bool spectralActive = s.spectralOn && !stft.isPending();
    const bool removeLatency = d.removeLatency.load(std::memory_order_relaxed);

    if (!removeLatency)
        delayDryPath(d.dryDelay, buffer, d.dryBuffer, s.channels, s.n, fftSize);

    // The flag is set before processSamples so that call sees this block's choice. While latency
    // is kept, the engine is still fed when bypassed or inactive.
    stft.process = spectralActive && !s.bypass;
    if (!s.latencyRemoved)
    {
        stft.analyseSc = s.analyseSc;
        stft.processSamples(buffer.getWritePointer(0), buffer.getWritePointer(1), s.n);
    }

    // In mono only channel 0 takes the dry copy; runMasterStage later copies it to the right
    // channel.
    if (!spectralActive && !removeLatency)
    {
        buffer.copyFrom(0, 0, d.dryBuffer, 0, 0, s.n);
        if (!s.mono)
            buffer.copyFrom(1, 0, d.dryBuffer, 1, 0, s.n);
    }

    // Look-ahead.
    const int lookAhead = juce::jlimit(0, kestrun_limits::maxDelaySamples,
                                       d.lfos.lookAheadSamples.load(std::memory_order_relaxed));
    // The clamp holds an out-of-range look-ahead inside [0, maxDelaySamples]. Only s.channels
    // channels pass through, so in mono channel 1 is left as it was.
    d.lookAheadDelay.setDelay(lookAhead);
    d.lookAheadDelay.process(
        juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, (size_t)s.channels));

    // Side-chain analysis output and balance.
    if (s.sidechain && s.analyseSc && s.corrOn)
        buffer.copyFrom(1, 0, buffer, 0, 0, s.n);
    // Balance needs two channels; a mono block skips it.
    if (s.corrOn && s.channels == 2)
        d.corro.applyPan(juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, 2));
}

// Dynamics, then the shaper, on channels 0-1. Each runs only when its BlockState flag is on, and
// both are told whether the block is mono.
void KestrunAudioProcessor::runDynamicsAndShaper(juce::AudioBuffer<float>& buffer,
                                                 const BlockState& s)
{
    auto& d = data;
    auto stereo = juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, 2);
    if (s.dynaOn)
        d.dyna.process(stereo, d.curves[curve_role::dyna], s.mono);
    if (s.shaperOn)
    {
        SHAPER_MOD mod;
        const bool driveRouted = d.modMatrix.isDestinationActive(MOD_DRIVE);
        const bool shaperRouted = d.modMatrix.isDestinationActive(MOD_SHAPER);
        // Only a routed destination fills its array and points mod at it. An unrouted one leaves
        // that member of mod as constructed.
        if (driveRouted)
        {
            d.modMatrix.getBlock(MOD_DRIVE, driveMod, s.n, true);
            mod.drive = driveMod;
        }
        if (shaperRouted)
        {
            d.modMatrix.getBlock(MOD_SHAPER, shaperMod, s.n, true);
            mod.shaper = shaperMod;
        }
        mod.driveHistory = driveHistory;
        mod.shaperHistory = shaperHistory;
        d.shaper.process(stereo, d.curves[curve_role::shaper], s.mono, mod);
        // One value per sample whether routed or not (1.0 for an idle Drive), so the histories
        // never stall on an old value.
        d.modHistory[MOD_DRIVE].pushBlock(driveHistory, s.n);
        d.modHistory[MOD_SHAPER].pushBlock(shaperHistory, s.n);
    }
}

// In mono the right pointer is null, so only channel 0 is scaled. The history receives the
// smoothed gains, not the raw sums.
void KestrunAudioProcessor::runVolModulation(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    auto& d = data;
    const float smooth = d.lfos.smoothCoeff.load(std::memory_order_relaxed);
    // The routed sources' sums per sample, then the smoothed gain in the same array.
    d.modMatrix.getBlock(MOD_VOL, volGains, s.n, true);
    applyVolModulation(volGains, buffer.getWritePointer(0),
                       s.mono ? nullptr : buffer.getWritePointer(1), s.n, smooth, volModGain);
    d.modHistory[MOD_VOL].pushBlock(volGains, s.n);
}

// The read indices are built every block, even when the recorder is off or the host is stopped.
// They are built before process reads them.
void KestrunAudioProcessor::runRecorder(const BlockState& s)
{
    auto& d = data;
    d.clocks.clocks[clock_role::recorder].buildReadIndices(s.n);
    // Plays the recorder clock's positions and pushes its own history.
    if (d.recorder.isOn() && s.playing)
        d.recorder.process(s.n);
}

// Bypass skips only the gain and limiter; the mono copy to the right channel happens either way.
void KestrunAudioProcessor::runMasterStage(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    if (!s.bypass)
    {
        auto block =
            juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, (size_t)s.channels);
        data.masterGain.process(juce::dsp::ProcessContextReplacing<float>(block));
    }
    if (s.mono)
        buffer.copyFrom(1, 0, buffer, 0, 0, s.n);
}

// The side-chain is delayed by the total latency, clamped to the delay line's range, so the scope
// shows it in line with the delayed main output. The trigger filter's output replaces it only when
// all four trigger flags are set and the analysis buffer holds the whole chunk.
void KestrunAudioProcessor::runScopeFeed(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    auto& d = data;
    auto& tf = d.triggerFilter;
    const bool listenTrigger = s.visualizeTrigger &&
                               tf.usePreFilter.load(std::memory_order_relaxed) && s.audioTrig &&
                               tf.showFiltered.load(std::memory_order_relaxed);

    if (s.sidechain)
    {
        if (listenTrigger && tf.analysis.getNumSamples() >= s.n)
        {
            buffer.copyFrom(2, 0, tf.analysis, 0, 0, s.n);
            buffer.copyFrom(3, 0, tf.analysis, 0, 0, s.n);
        }
        const int scLatency = juce::jlimit(0, kestrun_limits::maxDelaySamples, s.totalLatency);
        d.scDelay.setDelay(scLatency);
        d.scDelay.process(juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(2, 2));
    }

    auto& scopeClock = d.scopeClock();
    SCOPE_BLOCK block;
    block.numSamples = s.n;
    // The audio uses the scope clock's index from its mark, while the trigger envelope uses its
    // plain read index.
    block.index = scopeClock.readIndexFromMark;
    block.left = buffer.getReadPointer(0);
    block.right = buffer.getReadPointer(1);
    if (s.sidechain)
    {
        block.scLeft = buffer.getReadPointer(2);
        block.scRight = buffer.getReadPointer(3);
    }
    block.showTrigger = s.visualizeTrigger;
    block.envelopeIndex = scopeClock.readIndex;
    block.triggerEnvelope = s.shownLfoAudio ? d.transientDetector.envelope : nullptr;
    block.triggerMarks = d.lfos.lfo[(size_t)s.shownLfo].markDelay.out;
    // The dynamics level is drawn only while dynamics is on and its curve is the one shown.
    if (s.dynaOn && d.currentCurveIndex.load(std::memory_order_relaxed) == curve_role::dyna)
        block.dynaLevel = d.dyna.display;
    // A negative return leaves the stored write index unchanged.
    const int last = feedScope(d.scopeHistory, block);
    if (last >= 0)
        d.scopeWriteIndex.store(last, std::memory_order_relaxed);
}

// Trigger listening replaces both channels with the filtered side-chain. Envelope listening runs
// afterwards, so when both are on it wins. Its mono signal goes to each channel at half gain, and
// it is silence when the follower took nothing this block.
void KestrunAudioProcessor::runListenTaps(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    auto& d = data;
    auto& tf = d.triggerFilter;
    if (s.audioTrig && d.lfos.scListen.load(std::memory_order_relaxed) &&
        tf.analysis.getNumSamples() >= s.n)
    {
        buffer.copyFrom(0, 0, tf.analysis, 0, 0, s.n);
        buffer.copyFrom(1, 0, tf.analysis, 0, 0, s.n);
    }
    auto& env = d.envFollower;
    if (env.listen.load(std::memory_order_relaxed))
    {
        // Only what the follower took in this block; otherwise the tap is silent.
        if (s.envFilled && env.monoBuffer.getNumChannels() > 0 &&
            env.monoBuffer.getNumSamples() >= s.n && !env.monoBuffer.hasBeenCleared())
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, env.monoBuffer.getReadPointer(0), s.n, 0.5f);
        }
        else
        {
            buffer.clear(0, 0, s.n);
            buffer.clear(1, 0, s.n);
        }
    }
}

// Relaxed stores zero every sample of the two channels, one at a time.
void KestrunAudioProcessor::clearTriggerTraces()
{
    for (int channel : {scope_channel::triggerEnvelope, scope_channel::dynaLevel})
        for (auto& sample : data.scopeHistory[channel])
            sample.store(0.0f, std::memory_order_relaxed);
}
