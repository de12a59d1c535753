// Block processing, first half: the frame of the block (denormals, host-block split,
// re-preparation, flags, latency), the order of the steps (processChunk), the input stage, the
// IIR shifter's fade, the modulation feeds (envelope follower, trigger detector, MIDI, transport,
// clock phases), the pre-processing, the MIDI program switch and the end of the block.

#include "core/processor.h"
#include "engine/corro.h"
#include "engine/output_guard.h"
#include <cmath>

namespace
{
bool curveOn(const DATA_MANAGER& d, int index)
{
    return d.curves[index].isOn.load(std::memory_order_relaxed);
}
} // namespace

void KestrunAudioProcessor::processBlock(juce::AudioBuffer<float>& buffer,
                                         juce::MidiBuffer& midi) // [audio]
{
    juce::ScopedNoDenormals noDenormals;

    const int total = buffer.getNumSamples();
    if (total <= 0 || buffer.getNumChannels() <= 0)
    {
        applyLatency();
        return;
    }

    const auto inputs = readInputLayout(buffer.getNumChannels());
    hostBlockSamples = total;
    for (int start = 0; start < total; start += maxChunk)
    {
        const int n = juce::jmin(maxChunk, total - start);
        float* channels[4] = {};
        const bool sidechain = routeChunk(buffer, inputs, start, n, channels);
        // A view on at most four channels: the AudioBuffer keeps them without allocating.
        juce::AudioBuffer<float> chunk(channels, sidechain ? 4 : 2, n);
        processChunk(chunk, midi, start, sidechain);
    }
}

KestrunAudioProcessor::InputLayout KestrunAudioProcessor::readInputLayout(int bufferChannels) const
{
    InputLayout in;
    in.main = juce::jmin(getChannelCountOfBus(true, 0), bufferChannels);
    if (getBusCount(true) > 1 && getChannelCountOfBus(true, 1) > 0)
    {
        in.sidechainFirst = getChannelIndexInProcessBlockBuffer(true, 1, 0);
        in.sidechain = juce::jlimit(0, juce::jmax(0, bufferChannels - in.sidechainFirst),
                                    getChannelCountOfBus(true, 1));
    }
    return in;
}

bool KestrunAudioProcessor::routeChunk(juce::AudioBuffer<float>& buffer, const InputLayout& in,
                                       int start, int n, float* channels[4])
{
    // The side-chain first: after a mono main input it sits where the right output goes.
    const bool sidechain = in.sidechain > 0;
    if (sidechain && in.sidechainFirst == 2 && in.sidechain >= 2)
    {
        channels[2] = buffer.getWritePointer(2, start);
        channels[3] = buffer.getWritePointer(3, start);
    }
    else if (sidechain)
    {
        // A mono side-chain feeds both of its channels; a wider one is read as stereo.
        const int right = in.sidechain >= 2 ? in.sidechainFirst + 1 : in.sidechainFirst;
        channels[2] = scratch.getWritePointer(2);
        channels[3] = scratch.getWritePointer(3);
        juce::FloatVectorOperations::copy(channels[2],
                                          buffer.getReadPointer(in.sidechainFirst, start), n);
        juce::FloatVectorOperations::copy(channels[3], buffer.getReadPointer(right, start), n);
    }

    // The main input: a mono one feeds both channels; a wider one is read as stereo; output-only
    // channels carry no input.
    channels[0] = buffer.getWritePointer(0, start);
    channels[1] = buffer.getNumChannels() >= 2 ? buffer.getWritePointer(1, start)
                                               : scratch.getWritePointer(1);
    if (in.main == 0)
        juce::FloatVectorOperations::clear(channels[0], n);
    if (in.main < 2)
        juce::FloatVectorOperations::copy(channels[1], channels[0], n);
    return sidechain;
}

void KestrunAudioProcessor::processChunk(juce::AudioBuffer<float>& buffer,
                                         const juce::MidiBuffer& midi, int midiOffset,
                                         bool sidechain)
{
    auto& d = data;
    BlockState s;
    s.n = buffer.getNumSamples();
    s.sidechain = sidechain;
    prepareBlock(buffer, s);
    // The LFO menus changed the trigger source: the old traces go, whether the host plays or not.
    if (takeFlag(d.scopeTracesClear))
        clearTriggerTraces();

    runInputStage(buffer, s);
    runIirShifter(buffer, s);

    // The transport before the envelope follower, which runs only while the host plays: read
    // after it, the follower would skip the first block of every start, a stretch as long as
    // the host's block.
    updateTransport(midiOffset);
    runEnvelopeFollower(buffer, s);

    if (s.audioTrig)
        runTransientDetector(buffer, s);
    if (s.switcherMidi || s.midiTrig)
        captureMidi(midi, midiOffset, s);
    setClockPhases(s);

    runPreProcessing(buffer, s);
    if (s.switcherMidi)
        runMidiProgramSwitch(s);
    else
        d.switcher.pendingMidiSlot = -1; // switching went off before a waiting load could run

    s.playing = d.isPlaying.load(std::memory_order_relaxed);
    if (s.lfoAny && s.playing)
        d.lfos.process(s.n, s.modDelay, s.midiTrig ? d.midiDelay.out : nullptr,
                       s.audioTrig ? &d.transientDetector : nullptr);
    // The recorder plays this block before Vol, Shaper and Drive read it; played after them,
    // they would follow it one host block late, a lag that changes with the host's block size.
    runRecorder(s);

    runSpectral(buffer, s);
    runDynamicsAndShaper(buffer, s);
    if (s.volActive)
        runVolModulation(buffer, s);

    d.scopeClock().buildReadIndices(s.n);
    runMasterStage(buffer, s);
    if (s.playing)
        runScopeFeed(buffer, s);
    runListenTaps(buffer, s);
    endBlock(buffer, s);
}

void KestrunAudioProcessor::runEnvelopeFollower(const juce::AudioBuffer<float>& buffer,
                                                BlockState& s)
{
    auto& d = data;
    if (d.envFollower.isOn() && d.isPlaying.load(std::memory_order_relaxed))
    {
        d.envFollower.process(buffer, s.sidechain);
        s.envFilled = true;
    }
}

void KestrunAudioProcessor::setClockPhases(const BlockState& s)
{
    data.lfos.updateBlockPhases(s.totalLatency);
    data.scopeClock().setSamplePosition(s.totalLatency);
}

void KestrunAudioProcessor::endBlock(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    if (s.playing)
        for (int c : {clock_role::host, clock_role::scopeHz, clock_role::recorder})
            data.clocks.clocks[(size_t)c].sampleCounter += s.n;

    for (int ch = 0; ch < 2; ++ch)
        zeroNonFinite(buffer.getWritePointer(ch), s.n);
    processedSamples += s.n;
}

void KestrunAudioProcessor::prepareBlock(juce::AudioBuffer<float>& buffer, BlockState& s)
{
    auto& d = data;

    // Re-preparation on a changed rate or channel count.
    s.mono = d.mono.load(std::memory_order_relaxed);
    s.channels = s.mono ? 1 : 2;
    const double rate = getSampleRate();
    if (rate > 0.0 && std::isfinite(rate) && rate != d.lastSpec.sampleRate)
    {
        auto spec = d.lastSpec;
        spec.sampleRate = rate;
        d.prepare(spec);
    }
    if ((int)d.lastSpec.numChannels != s.channels)
    {
        auto spec = d.lastSpec;
        spec.numChannels = (juce::uint32)s.channels;
        d.prepare(spec);
    }
    // A host sending more than it announced: the modules are sized for the longest chunk.
    if ((int)d.lastSpec.maximumBlockSize < s.n)
    {
        auto spec = d.lastSpec;
        spec.maximumBlockSize = (juce::uint32)maxChunk;
        d.prepare(spec);
    }
    d.sidechainAvailable.store(s.sidechain, std::memory_order_relaxed);

    // Flags, sampled once.
    const int mode0 = d.lfos.lfo[0].activeTrigMode.load(std::memory_order_relaxed);
    const int mode1 = d.lfos.lfo[1].activeTrigMode.load(std::memory_order_relaxed);
    s.lfoAny = curveOn(d, curve_role::lfo1) || curveOn(d, curve_role::lfo2);
    s.volActive = d.modMatrix.isDestinationActive(MOD_VOL);
    s.dynaOn = curveOn(d, curve_role::dyna);
    s.shaperOn = curveOn(d, curve_role::shaper);
    s.midiTrig = mode0 == trig_mode::midi || mode1 == trig_mode::midi;
    s.audioTrig = mode0 >= trig_mode::audio || mode1 >= trig_mode::audio;
    s.switcherMidi = d.switcher.useMidiIn.load(std::memory_order_relaxed);
    s.phaseOn = curveOn(d, curve_role::phase);
    s.corrOn = curveOn(d, curve_role::corr);
    s.spectralOn = s.phaseOn || curveOn(d, curve_role::freq) || s.corrOn;
    s.bypass = d.bypass.load(std::memory_order_relaxed);
    s.shownLfo = d.currentCurveIndex.load(std::memory_order_relaxed) == curve_role::lfo1 ? 0 : 1;
    s.shownLfoAudio = (s.shownLfo == 0 ? mode0 : mode1) == trig_mode::audio;
    s.visualizeTrigger = d.lfos.visualizeEnv.load(std::memory_order_relaxed);

    // The stand-alone application plays white noise into the chain.
    if (isStandalone)
    {
        d.isPlaying.store(true, std::memory_order_relaxed);
        auto* l = buffer.getWritePointer(0);
        auto* r = buffer.getWritePointer(1);
        for (int i = 0; i < s.n; ++i)
            l[i] = r[i] = 2.0f * noise.nextFloat() - 1.0f;
    }

    // Latency and modulation delay.
    const int lookAhead = d.lfos.lookAheadSamples.load(std::memory_order_relaxed);
    const int fftSize = d.stft.getFftSize();
    s.latencyRemoved =
        d.removeLatency.load(std::memory_order_relaxed) && (!s.spectralOn || s.bypass);
    if (s.latencyRemoved)
    {
        s.modDelay = 0;
        s.totalLatency = lookAhead;
        d.envFollower.alignedDelay.setLength(0);
    }
    else
    {
        s.modDelay = d.stft.getNumBins();
        s.totalLatency = lookAhead + fftSize;
        d.envFollower.alignedDelay.setLength(s.totalLatency);
    }
    d.envFollower.spectralDelay.setLength(s.modDelay);
    reportLatency(s.totalLatency);
}

void KestrunAudioProcessor::runInputStage(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    if (s.bypass)
        return;
    auto block = juce::dsp::AudioBlock<float>(buffer).getSubsetChannelBlock(0, (size_t)s.channels);
    data.inputGain.process(juce::dsp::ProcessContextReplacing<float>(block));
}

void KestrunAudioProcessor::runIirShifter(juce::AudioBuffer<float>& buffer, const BlockState& s)
{
    auto& shifter = data.iirShifter;
    if (!shifter.shouldRun(s.phaseOn))
        return;
    // The shifter keeps its own fade (length fixed per instance) and ramps every channel.
    shifter.run(juce::dsp::AudioBlock<float>(buffer),
                data.curves[curve_role::phase].effectiveAmount(), s.mono);
}

void KestrunAudioProcessor::runTransientDetector(const juce::AudioBuffer<float>& buffer,
                                                 const BlockState& s)
{
    auto& d = data;
    auto& tf = d.triggerFilter;
    const bool fromSidechain =
        d.lfos.activeAudioSrc.load(std::memory_order_relaxed) == lfo_audio_src::sidechain &&
        s.sidechain;
    const int first = fromSidechain ? 2 : 0;

    tf.analysis.setSize(1, s.n, false, false, true);
    auto* x = tf.analysis.getWritePointer(0);
    const auto* a = buffer.getReadPointer(first);
    const auto* b = buffer.getReadPointer(first + 1);
    for (int i = 0; i < s.n; ++i)
        x[i] = 0.5f * (a[i] + b[i]);

    tf.applyPendingUpdate();
    if (tf.usePreFilter.load(std::memory_order_relaxed))
        tf.filterAnalysis(s.n);

    auto& det = d.transientDetector;
    det.analyse(x, s.n);
    det.delay.setLength(s.modDelay);
    delayRingPush(det.delay, det.envelope, s.n);
}

void KestrunAudioProcessor::captureMidi(const juce::MidiBuffer& midi, int midiOffset,
                                        const BlockState& s)
{
    auto& d = data;
    std::fill(d.midiEvents, d.midiEvents + s.n, MIDI_EVENT{0, 0, 0});
    for (const auto meta : midi)
    {
        if (meta.numBytes < 3)
            continue;
        // Positions outside the host block are taken as its first or last sample.
        const int pos =
            juce::jlimit(0, juce::jmax(0, hostBlockSamples - 1), meta.samplePosition) - midiOffset;
        if (pos < 0 || pos >= s.n)
            continue;
        const auto* bytes = meta.data;
        if ((bytes[0] & 0xF0) != 0x90 || bytes[2] == 0)
            continue;
        d.midiEvents[pos] =
            MIDI_EVENT{1, (uint8_t)(bytes[1] & 0x7F), (uint8_t)((bytes[0] & 0x0F) + 1)};
    }
    d.midiDelay.setLength(s.modDelay);
    delayRingPush(d.midiDelay, d.midiEvents, s.n);
}

void KestrunAudioProcessor::updateTransport(int chunkOffset)
{
    auto& d = data;
    if (isPlugin)
    {
        juce::Optional<juce::AudioPlayHead::PositionInfo> position;
        if (auto* hostPlayHead = getPlayHead())
            position = hostPlayHead->getPosition();
        // No play head, or one without a position, counts as stopped.
        const bool playing = position.hasValue() && position->getIsPlaying();
        if (playing != d.isPlaying.load(std::memory_order_relaxed))
        {
            d.isPlaying.store(playing, std::memory_order_relaxed);
            d.modMatrix.perSample.store(playing, std::memory_order_relaxed);
            if (d.autoBypass.load(std::memory_order_relaxed))
            {
                raise(d.playheadChanged);
                d.bypass.store(!playing, std::memory_order_relaxed);
                d.updateDryWetApplied();
            }
        }
        if (d.isPlaying.load(std::memory_order_relaxed) &&
            !d.bypass.load(std::memory_order_relaxed))
            d.clocks.update(d.globalLatency.load(std::memory_order_relaxed) - 1, position,
                            chunkOffset);
    }
    if (isStandalone)
        d.clocks.runFree();
    if (d.scopeSettings.hzMode)
        d.clocks.clocks[clock_role::scopeHz].setPosition(-1.0);
}

void KestrunAudioProcessor::runPreProcessing(juce::AudioBuffer<float>& buffer, BlockState& s)
{
    auto& d = data;
    if (s.phaseOn && !buffer.hasBeenCleared())
    {
        if (d.firPhase.invertL.load(std::memory_order_relaxed))
            buffer.applyGain(0, 0, s.n, -1.0f);
        if (!s.mono && d.firPhase.invertR.load(std::memory_order_relaxed))
            buffer.applyGain(1, 0, s.n, -1.0f);
    }
    if (s.corrOn && !s.mono)
        d.corro.process(buffer, d.curves[curve_role::corr].effectiveAmount());

    s.analyseSc = d.corro.analyseSc.load(std::memory_order_relaxed);
    if (s.sidechain && s.analyseSc && s.corrOn)
        mixForSidechainAnalysis(buffer.getWritePointer(0), buffer.getWritePointer(1),
                                buffer.getReadPointer(2), buffer.getReadPointer(3), s.n);
}

void KestrunAudioProcessor::runMidiProgramSwitch(const BlockState& s)
{
    auto& d = data;
    const auto* events = d.midiDelay.out;
    int first = 0;
    while (first < s.n &&
           !(events[first].noteOn != 0 && events[first].channel == 1 && events[first].note > 0))
        ++first;
    // A switch whose load found the state lock held is tried again in every block until it loads.
    if (first >= s.n && !d.switcher.hasPendingMidiSwitch())
        return;
    // Time counted in samples, so offline renders switch as they would in real time. It starts at
    // 1 ms because 0 stands for "never switched".
    const auto nowMs = (juce::int64)(1.0 + (double)(processedSamples + first) * 1000.0 /
                                               d.sampleRate.load(std::memory_order_relaxed));
    d.switcher.loadSlotFromMidi(d, events + first, s.n - first, nowMs);
}
