// Block processing, second half: the spectral engine with its latency-matched dry path, the
// look-ahead, balance, dynamics, shaper, Vol modulation, the recorder, the scope history feed
// and the listen taps.

#include "core/processor.h"
#include "core/roles.h"
#include "engine/transfer_curve.h"
#include <algorithm>
#include <cmath>

void KestrunAudioProcessor::runSpectral(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    auto& d = data;
    auto& stft = d.stft;
    const int fftSize = stft.getFftSize();
    const bool spectralActive = s.spectralOn && !stft.isPending();
    const bool removeLatency = d.removeLatency.load(std::memory_order_relaxed);

    // The dry path runs FFT size behind, so switching the curves never moves the output in time.
    if (!removeLatency)
    {
        if ((int)d.dryDelay.getDelay() != fftSize)
            d.dryDelay.setDelay((float)fftSize);
        // Every sample read below is written first: nothing to keep, and so no reason to
        // reallocate when mono is switched off.
        d.dryBuffer.setSize(s.channels, s.n, false, false, true);
        for (int c = 0; c < s.channels; ++c)
        {
            const auto* x = buffer.getReadPointer(c);
            auto* y = d.dryBuffer.getWritePointer(c);
            for (int i = 0; i < s.n; ++i)
            {
                d.dryDelay.pushSample(c, x[i]);
                y[i] = d.dryDelay.popSample(c);
            }
        }
    }

    stft.process = spectralActive && !s.bypass;
    if (!s.latencyRemoved)
    {
        stft.analyseSc = s.analyseSc;
        stft.blockSize = s.n;
        stft.processSamples(buffer.getWritePointer(0), buffer.getWritePointer(1), s.n);
    }

    if (!spectralActive && !removeLatency)
    {
        buffer.copyFrom(0, 0, d.dryBuffer, 0, 0, s.n);
        if (!s.mono)
            buffer.copyFrom(1, 0, d.dryBuffer, 1, 0, s.n);
    }

    // Look-ahead.
    const int lookAhead =
        juce::jlimit(0, 16384, d.lfos.lookAheadSamples.load(std::memory_order_relaxed));
    d.lookAheadDelay.setDelay((float)lookAhead);
    auto block = juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, (size_t)s.channels);
    d.lookAheadDelay.process(juce::dsp::ProcessContextReplacing<float>(block));

    // Side-chain analysis output and balance.
    if (s.sidechain && s.analyseSc && s.corrOn)
        buffer.copyFrom(1, 0, buffer, 0, 0, s.n);
    if (s.corrOn && s.channels == 2)
        d.corro.applyPan(juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, 2));
}

// The shaper pins its own curve's origin; the dynamics leave it to their caller.
void KestrunAudioProcessor::runDynamicsAndShaper(juce::AudioBuffer<float>& buffer,
                                                 const BlockState& s)
{
    auto& d = data;
    auto stereo = juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, 2);
    if (s.dynaOn)
    {
        pinCurveOrigin(d.curves[3]);
        d.dyna.process(stereo, d.curves[3], s.mono);
    }
    if (s.shaperOn)
    {
        SHAPER_MOD mod;
        const bool driveRouted = d.modMatrix.isDestinationActive(MOD_DRIVE);
        const bool shaperRouted = d.modMatrix.isDestinationActive(MOD_SHAPER);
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
        d.shaper.process(stereo, d.curves[4], s.mono, mod);
        // One value per sample whether routed or not (1.0 for an idle Drive), so the histories
        // never stall on an old value.
        d.modHistory[MOD_DRIVE].pushBlock(driveHistory, s.n);
        d.modHistory[MOD_SHAPER].pushBlock(shaperHistory, s.n);
    }
}

void KestrunAudioProcessor::runVolModulation(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    auto& d = data;
    const float smooth = d.lfos.smoothCoeff.load(std::memory_order_relaxed);
    auto* l = buffer.getWritePointer(0);
    auto* r = buffer.getWritePointer(1);
    // The routed sources' sums per sample, then the smoothed gain in the same array.
    d.modMatrix.getBlock(MOD_VOL, volGains, s.n, true);
    for (int i = 0; i < s.n; ++i)
    {
        const float target = stateio::clampSafe(volGains[i], 0.0f, 1.0f);
        volModGain = (1.0f - smooth) * target + smooth * volModGain;
        volGains[i] = volModGain;
        l[i] *= volModGain;
        if (!s.mono)
            r[i] *= volModGain;
    }
    d.modHistory[MOD_VOL].pushBlock(volGains, s.n);
}

void KestrunAudioProcessor::runRecorder(const BlockState& s)
{
    // Plays clock 4's positions and pushes its own history.
    data.recorder.process(s.n);
}

void KestrunAudioProcessor::feedScope(juce::AudioBuffer<float>& buffer, const BlockState& s)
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
        const int scLatency = juce::jlimit(0, 16384, s.totalLatency);
        if ((int)d.scDelay.getDelay() != scLatency)
            d.scDelay.setDelay((float)scLatency);
        auto sc = juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(2, 2);
        d.scDelay.process(juce::dsp::ProcessContextReplacing<float>(sc));
    }

    auto& scopeClock = d.clocks.clocks[d.scopeSettings.hzMode ? 1 : 0];
    auto& h = d.scopeHistory;
    const auto* l = buffer.getReadPointer(0);
    const auto* r = buffer.getReadPointer(1);
    const float* sl = s.sidechain ? buffer.getReadPointer(2) : nullptr;
    const float* sr = s.sidechain ? buffer.getReadPointer(3) : nullptr;
    const auto& shown = d.lfos.lfo[(size_t)s.shownLfo];
    const bool dynaShown = s.dynaOn && d.currentCurveIndex.load(std::memory_order_relaxed) == 3;
    int idx = 0;
    for (int i = 0; i < s.n; ++i)
    {
        idx = scopeClock.readIndexFromMark[i];
        if (sl != nullptr)
        {
            h[8][idx] = sl[i];
            h[9][idx] = sr[i];
            h[10][idx] = 0.5f * (sl[i] + sr[i]);
            h[11][idx] = 0.5f * (sl[i] - sr[i]);
        }
        if (s.visualizeTrigger)
        {
            h[12][scopeClock.readIndex[i]] =
                s.shownLfoAudio ? d.transientDetector.envelope[i] : 0.0f;
            const float mark = 2.0f * (float)shown.markDelay.out[i];
            h[12][idx] -= mark;
            // The second half of a mark at the last index wraps to the first.
            h[12][idx + 1 < DATA_MANAGER::scopeLength ? idx + 1 : 0] += mark;
        }
        if (dynaShown)
            h[13][idx] = 2.0f * d.dyna.display[i] - 1.0f;
        h[4][idx] = l[i];
        h[5][idx] = r[i];
        h[6][idx] = 0.5f * (l[i] + r[i]);
        h[7][idx] = 0.5f * (l[i] - r[i]);
        for (int c = 0; c < 4; ++c)
            h[c][idx] = h[4 + c][idx] + h[8 + c][idx];
    }
    if (s.n > 0)
        d.scopeWriteIndex.store(idx, std::memory_order_relaxed);
}

void KestrunAudioProcessor::clearTriggerTraces()
{
    for (int channel : {scope_channel::triggerEnvelope, scope_channel::dynaLevel})
        std::fill(std::begin(data.scopeHistory[channel]), std::end(data.scopeHistory[channel]),
                  0.0f);
}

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
