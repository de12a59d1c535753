/*
 * Keeps each tempo clock's beat and sample positions either in step with the host transport or
 * running free at 150 bpm. TCLOCKS::update copies the play head's position into transport and
 * pushes its tempo into the clocks. applyTempo then re-derives seconds, milliseconds and samples
 * per beat, and the cycle length. Next, update places the host and recorder clocks at the host
 * position less latency, and the looping LFO clocks at the same beat. Tempo-derived values are
 * relaxed atomics shared with the message thread, while positions, counters and read-index tables
 * are plain fields of the audio thread.
 */
#include "engine/clocks.h"
#include <cmath>

namespace
{
// The clock's shared single values (see clocks.h): relaxed loads and stores.
double get(const std::atomic<double>& value)
{
    return value.load(std::memory_order_relaxed);
}

void put(std::atomic<double>& value, double newValue)
{
    value.store(newValue, std::memory_order_relaxed);
}

// Bounded wrap into [0, length): fmod instead of a loop, so a far-off or huge value costs nothing.
double wrapPositive(double value, double length)
{
    // Any non-finite value, and any length that is not positive (NaN included), gives 0. Example:
    // -2.5 in a length of 1 has fmod -0.5, which becomes 0.5.
    if (!(length > 0.0) || !std::isfinite(value))
        return 0.0;
    double r = std::fmod(value, length);
    if (r < 0.0)
        r += length;
    // A tiny negative remainder plus length can round up to length itself, which would leave the
    // half-open range, so it becomes 0.
    return r >= length ? 0.0 : r;
}

int64_t wrapCounter(int64_t counter, double cycleSamples)
{
    if (counter >= 0)
        return counter;
    if (!(cycleSamples >= 1.0))
        return 0;
    // Whole cycles forward (each step truncated to an integer), computed at once.
    const auto step = (int64_t)cycleSamples;
    // Ceiling division: counter -10 with cycleSamples 4.7 gives step 4 and cycles (10 + 3) / 4 =
    // 3, so the result is 2.
    const int64_t cycles = (-counter + step - 1) / step;
    return counter + cycles * step;
}
} // namespace

void TCLOCK::setTempo(double newBpm)
{
    if (!std::isfinite(newBpm) || newBpm == get(bpm))
        return;
    applyTempo(newBpm);
}

void TCLOCK::applyTempo(double newBpm)
{
    // A non-finite tempo falls back to the stored bpm, so the derived values are still recomputed
    // from the current sample rate.
    if (!std::isfinite(newBpm))
        newBpm = get(bpm);
    const double tempo = juce::jlimit(20.0, 600000.0, newBpm);
    const double beatSeconds = 60.0 / tempo;
    // Example: 120 bpm at 48000 Hz gives 0.5 s, 500 ms and 24000 samples per beat; with cycleBeats
    // 4, cycleSamples becomes 96000.
    const double beatSamples = beatSeconds * get(sampleRate);
    put(bpm, tempo);
    put(secondsPerBeat, beatSeconds);
    put(msPerBeat, 1000.0 * beatSeconds);
    put(samplesPerBeat, beatSamples);
    put(cycleSamples, get(cycleBeats) * beatSamples);
}

void TCLOCK::setCycleBeats(double beats)
{
    put(cycleBeats, beats);
    put(cycleSamples, beats * get(samplesPerBeat));
}

double TCLOCK::setPosition(double beats)
{
    const double cycle = get(cycleBeats);
    if (beats != -1.0)
    {
        positionBeats = std::isfinite(beats) ? beats : 0.0;
        // A negative beat, such as a host position less latency before zero, is wrapped into the
        // cycle: -0.25 in a 1-beat cycle becomes 0.75.
        if (positionBeats < 0.0)
            positionBeats = wrapPositive(positionBeats, cycle);
    }
    else
    {
        wrapCounterNonNegative();
        // The counter is made non-negative first, so the derived beat is never negative: counter /
        // rate gives seconds, and / secondsPerBeat gives beats.
        positionBeats = (double)sampleCounter / get(sampleRate) / get(secondsPerBeat);
    }
    cyclePos =
        loop.load(std::memory_order_relaxed) ? wrapPositive(positionBeats, cycle) : positionBeats;
    cyclePosSamples = cyclePos * get(samplesPerBeat);
    return cyclePosSamples;
}

void TCLOCK::setSamplePosition(double samples)
{
    samplePos = samples;
    samplesToWrapAt = samplesToWrap(samples);
}

double TCLOCK::samplesToWrap(double samples) const
{
    const double cycle = get(cycleSamples);
    if (!(cycle > 0.0))
        return 0.0;
    // The result lies in (0, cycle]: at 0 a full cycle remains, and at 250 in a 1000-sample cycle
    // 750 remain.
    return cycle - wrapPositive(samples, cycle);
}

void TCLOCK::buildReadIndices(int n)
{
    n = juce::jlimit(0, maxBlock, n);
    const double cycle = get(cycleSamples);
    // Fixed point with 1024 steps per sample, so a fractional cycle keeps its fraction: 1000.5
    // samples gives m = 1024512.
    const double scaled = std::round(cycle * 1024.0);
    // A cycle shorter than 1/1024 sample (or absurdly long) maps everything to index 0.
    const uint64_t m = scaled >= 1.0 && scaled < 1.0e15 ? (uint64_t)scaled : 0;
    const uint64_t counter = sampleCounter < 0 ? 0 : (uint64_t)sampleCounter;
    const double fromMark = std::isfinite(samplesToWrapAt) && samplesToWrapAt > 0.0
                                ? std::min(samplesToWrapAt, cycle)
                                : 0.0;
    // Reduced first, so far-off host positions cannot overflow the fixed point.
    const uint64_t base = m != 0 ? (counter % m) * 1024u % m : 0;
    const uint64_t mark = m != 0 ? (uint64_t)(fromMark * 1024.0) % m : 0;
    auto store = [this](int i, uint64_t a, uint64_t b)
    {
        positionFromMark[i] = (int64_t)b;
        readIndex[i] = (int)std::min<uint64_t>(a, lastHistoryIndex);
        readIndexFromMark[i] = (int)std::min<uint64_t>(b, lastHistoryIndex);
    };
    if (m > 1024u)
    {
        // t = (base + 1024 i) mod m, stepped: below m, a step of 1024 passes m at most once,
        // and t + mark (both below m) needs one subtraction at most.
        uint64_t t = base;
        for (int i = 0; i < n; ++i)
        {
            uint64_t u = t + mark;
            if (u >= m)
                u -= m;
            store(i, t / 1024u, u / 1024u);
            t += 1024u;
            if (t >= m)
                t -= m;
        }
        return;
    }
    // m of at most 1024 means a cycle of at most one sample, where one step of 1024 can pass m
    // several times, so each index takes its own modulo.
    for (int i = 0; i < n; ++i)
    {
        uint64_t a = 0, b = 0;
        if (m != 0)
        {
            const uint64_t t = (base + (uint64_t)i * 1024u) % m;
            a = t / 1024u;
            b = ((t + mark) % m) / 1024u;
        }
        store(i, a, b);
    }
}

double TCLOCK::loopPhaseAt(double latency) const
{
    const double cycle = get(cycleSamples);
    if (!(cycle > 0.0))
        return 0.0;
    // samplesToWrap(latency) is -latency modulo the cycle. Example: cycle 1000, latency 100 and
    // position 250 give 900 + 250 = 1150, which wraps to 150, phase 0.15.
    return wrapPositive(samplesToWrap(latency) + cyclePosSamples, cycle) / cycle;
}

void TCLOCK::wrapCounterNonNegative()
{
    sampleCounter = wrapCounter(sampleCounter, get(cycleSamples));
}

TCLOCKS::TCLOCKS()
{
    transport.resetToDefault();
    transport.bpm = 120.0;
}

void TCLOCKS::setSampleRate(double rate)
{
    for (auto& clock : clocks)
    {
        put(clock.sampleRate, rate);
        put(clock.samplesPerBeat, rate * get(clock.secondsPerBeat));
        clock.sampleCounter = 0;
        clock.blockPhase.store(0.0, std::memory_order_relaxed);
    }
}

void TCLOCKS::readPosition(const juce::AudioPlayHead::PositionInfo& position)
{
    auto finite = [](double v) { return std::isfinite(v); };
    if (const auto sig = position.getTimeSignature())
    {
        transport.timeSigNumerator = sig->numerator;
        transport.timeSigDenominator = sig->denominator;
    }
    if (const auto bpm = position.getBpm(); bpm && finite(*bpm))
        transport.bpm = *bpm;
    if (const auto ppq = position.getPpqPosition(); ppq && finite(*ppq))
        transport.ppqPosition = *ppq;
    if (const auto bar = position.getPpqPositionOfLastBarStart(); bar && finite(*bar))
        transport.ppqPositionOfLastBarStart = *bar;
    if (const auto seconds = position.getTimeInSeconds(); seconds && finite(*seconds))
        transport.timeInSeconds = *seconds;
    if (const auto samples = position.getTimeInSamples())
        transport.timeInSamples = *samples;
    transport.isPlaying = position.getIsPlaying();
    transport.isRecording = position.getIsRecording();
    transport.isLooping = position.getIsLooping();
}

void TCLOCKS::update(int latencySamples, juce::AudioPlayHead* playHead)
{
    if (playHead == nullptr)
        return;
    update(latencySamples, playHead->getPosition());
}

void TCLOCKS::update(int latencySamples,
                     const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                     int offsetSamples)
{
    if (!position.hasValue())
        return;
    readPosition(*position);
    isPlaying = transport.isPlaying;

    auto& host = clocks[clock_role::host];
    host.setTempo(transport.bpm);
    clocks[clock_role::recorder].setTempo(transport.bpm);
    // Later parts of a split host block run that much ahead of the block's position.
    const int64_t behind = (int64_t)latencySamples - offsetSamples;
    const double beatSamples = get(host.samplesPerBeat);
    // Latency in beats at the host's just-updated tempo: 512 samples at 120 bpm and 48000 Hz is
    // 512 / 24000, about 0.0213 beats.
    const double lat = beatSamples > 0.0 ? (double)behind / beatSamples : 0.0;
    const double beats = transport.ppqPosition - lat;

    for (int c : {clock_role::host, clock_role::recorder})
    {
        auto& clock = clocks[(size_t)c];
        clock.setPosition(beats);
        clock.sampleCounter = transport.timeInSamples - behind;
        clock.wrapCounterNonNegative();
    }
    for (int c : {clock_role::lfo1, clock_role::lfo2})
    {
        auto& clock = clocks[(size_t)c];
        clock.setTempo(transport.bpm);
        // LFO clocks always take the host tempo, but they take its beat only while looping;
        // otherwise their position stays as it was.
        if (clock.loop.load(std::memory_order_relaxed))
            clock.setPosition(beats);
    }
}

void TCLOCKS::runFree()
{
    auto freeTempo = [](TCLOCK& clock)
    {
        // Skipped when already at 150, and bpm starting at 150.1 makes the first call derive. 0.4
        // s per beat is 60 / 150, e.g. 19200 samples at 48000 Hz.
        if (get(clock.bpm) == 150.0)
            return;
        const double beatSamples = 0.4 * get(clock.sampleRate);
        put(clock.bpm, 150.0);
        put(clock.secondsPerBeat, 0.4);
        put(clock.msPerBeat, 400.0);
        put(clock.samplesPerBeat, beatSamples);
        put(clock.cycleSamples, get(clock.cycleBeats) * beatSamples);
    };
    freeTempo(clocks[clock_role::host]);
    clocks[clock_role::host].setPosition(-1.0);
    for (int c : {clock_role::lfo1, clock_role::lfo2})
    {
        auto& clock = clocks[(size_t)c];
        freeTempo(clock);
        clock.loop.store(true, std::memory_order_relaxed);
        clock.wrapCounterNonNegative();
        clock.positionBeats =
            (double)clock.sampleCounter / get(clock.sampleRate) / get(clock.secondsPerBeat);
        clock.cyclePos = wrapPositive(clock.positionBeats, get(clock.cycleBeats));
        clock.cyclePosSamples = clock.cyclePos * get(clock.samplesPerBeat);
    }
}
