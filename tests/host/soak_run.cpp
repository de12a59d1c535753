/*
 * Runs the seeded soak. runSoak, on the message thread, does the following for each segment: plans
 * it, sets the bus layout, writes and loads the segment's program and prepares the plug-in. It
 * then hands a SegmentJob to the single AudioThread, and while that thread is busy it saves,
 * restores, swaps FFT settings or loads damaged state at random. runSegment, on the audio thread,
 * draws block sizes, noise input, stray MIDI, slot-switch notes and automation from the job's
 * seed. It runs each block under the allocation counter and records non-finite output, allocations
 * with no slot load, and switch notes that never loaded. The two threads share only the job's
 * SegmentControl atomics, and each segment's SegmentResult is merged into SoakFigures, which
 * describe() turns into the report.
 */
#include "soak_run.h"

#include "host_test_support.h"
#include "stderr_capture.h"
#include "support/alloc_counter.h"

#include <atomic>
#include <cmath>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace kestrun::host::test::soak
{
namespace
{

using SteadyClock = std::chrono::steady_clock;

// The shared buffer and prepareToPlay take this as the block ceiling, and fillInputs keeps noise
// offsets this far from the end, so a block of any size read from any offset stays inside the
// noise.
constexpr int maxBlockSize = 8192;
// 131072 samples of noise per channel; offsets are drawn below noiseLength - maxBlockSize, so a
// read of at most 8192 samples never runs past the end.
constexpr int noiseLength = 1 << 17;
// Caps both a segment's notes and the run's fault notes; the counts in SegmentResult and
// SoakFigures keep growing past it.
constexpr int maxFaultNotes = 24;
// A program load copies the program's whole tree, hundreds of nodes: a block with fewer
// allocations than this did not load one, whatever notes are in flight.
constexpr std::size_t programLoadAllocations = 32;
// The longest MIDI delay: the modulation delay of the largest FFT stays below the rings' 20480.
constexpr juce::int64 longestMidiDelay = 20480;

double secondsSince(SteadyClock::time_point start)
{
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Milliseconds on the steady clock; only differences between two nowMs values mean anything, as
// with noSwitchBeforeMs and the lost-switch timeout.
juce::int64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               SteadyClock::now().time_since_epoch())
        .count();
}

// Once 24 notes are held, later text is dropped, so a flood of faults keeps its first 24
// descriptions.
void note(juce::StringArray& notes, const juce::String& text)
{
    if (notes.size() < maxFaultNotes)
        notes.add(text);
}

// A DAW's transport at the segment's tempo and metre: it plays, now and then stops for a while,
// and now and then jumps back as a loop does.
class SoakTransport final : public juce::AudioPlayHead
{
  public:
    // Starts each segment at sample 0 and playing, at the plan's rate, tempo and metre.
    void reset(const SegmentPlan& plan) // [message], while no block runs
    {
        sampleRate = plan.sampleRate;
        bpm = plan.bpm;
        beatsPerBar = plan.beatsPerBar;
        position = 0;
        playing = true;
    }

    // Everything derives from the sample position. At 44100 Hz, 120 bpm and 4/4, position 110250
    // gives 2.5 s, ppq 5, bar floor(5/4) = 1 and a last bar start at ppq 4.
    juce::Optional<PositionInfo> getPosition() const override // [audio]
    {
        const double seconds = (double)position / sampleRate;
        const double ppq = seconds * bpm / 60.0;
        const double bar = std::floor(ppq / beatsPerBar);
        PositionInfo info;
        info.setIsPlaying(playing);
        info.setBpm(bpm);
        info.setTimeSignature(TimeSignature{beatsPerBar, 4});
        info.setTimeInSamples(position);
        info.setTimeInSeconds(seconds);
        info.setPpqPosition(ppq);
        info.setPpqPositionOfLastBarStart(bar * beatsPerBar);
        info.setBarCount((juce::int64)bar);
        return info;
    }

    // Per block: a playing transport stops with chance 0.004, and a stopped one restarts with
    // chance 0.1. Only a transport still playing may jump back, by up to 8 seconds of samples, and
    // the jump is clamped at 0.
    void wander(juce::Random& random) // [audio], before a block
    {
        if (playing && random.nextFloat() < 0.004f)
            playing = false;
        else if (!playing && random.nextFloat() < 0.1f)
            playing = true;
        if (playing && random.nextFloat() < 0.003f)
            position = std::max<juce::int64>(
                0, position - (juce::int64)(random.nextDouble() * 8.0 * sampleRate));
    }

    // A stopped transport keeps its position, so blocks played while stopped all report the same
    // time.
    void advance(int numSamples) // [audio]
    {
        if (playing)
            position += numSamples;
    }

  private:
    double sampleRate = 44100.0, bpm = 120.0;
    int beatsPerBar = 4;
    juce::int64 position = 0;
    bool playing = true;
};

// Set by the message thread, read by the audio thread while a segment runs.
struct SegmentControl
{
    // Set once the segment's time is up. runSegment only honours it before a block after the
    // first, and only while no switch window is open, so a sent switch note always gets its chance
    // to load.
    std::atomic<bool> wrapUp{false};
    // The message thread is about to change the FFT settings: no switch note may be in flight
    // when the modulation delay changes, since a new delay replays or drops what the ring holds.
    std::atomic<bool> pauseSwitches{false};
    // Raised by the audio thread before it reads pauseSwitches, while the message thread raises
    // pauseSwitches before it waits on this flag. With this order, at least one thread sees the
    // other's flag.
    std::atomic<bool> switchInFlight{false};
    // A nowMs deadline: no switch note is tried before it.
    std::atomic<juce::int64> noSwitchBeforeMs{0};
};

// Written only by the audio thread and read by runSoak through merge once isBusy has turned false.
struct SegmentResult
{
    // splitBlocks counts blocks above 4096 samples.
    juce::int64 blocks = 0, splitBlocks = 0, samples = 0;
    int switchNotes = 0, lostSwitches = 0;
    std::vector<SlotLoad> loads;
    juce::int64 nonFiniteSamples = 0;
    int nonFiniteBlocks = 0;
    int unexpectedAllocationBlocks = 0;
    juce::int64 unexpectedAllocations = 0, unexpectedFrees = 0;
    // The largest absolute finite sample on the main output; non-finite samples are counted
    // instead.
    float peak = 0.0f;
    juce::StringArray notes;
};

struct Lane
{
    juce::AudioProcessorParameter* parameter;
    LanePlan plan;
};

// Points at objects runSoak owns for the whole segment. The job lives on runSoak's stack until
// isBusy reports it done.
struct SegmentJob
{
    const SegmentPlan* plan = nullptr;
    juce::AudioPluginInstance* plugin = nullptr;
    SoakTransport* transport = nullptr;
    juce::AudioBuffer<float>* buffer = nullptr;
    juce::MidiBuffer* midi = nullptr;
    const juce::AudioBuffer<float>* noise = nullptr;
    std::vector<Lane> lanes;
    // Seeds runSegment's Random, so the segment's blocks, input, MIDI and automation follow from
    // it.
    juce::int64 seed = 0;
    SegmentControl control;
    SegmentResult result;
};

// The host's audio thread: one for the whole run, as in a DAW session, so only its very first
// block meets first-use costs (the thread's copy of the plug-in's thread-local storage, the
// host's MIDI event list growing to size).
class AudioThread
{
  public:
    // The thread member is declared last, so the mutex, condition variable, pending and quit are
    // constructed before loop starts running.
    AudioThread() : thread([this] { loop(); }) {}
    // A running segment is finished first: loop only checks quit after runSegment returns and
    // pending is cleared.
    ~AudioThread()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        thread.join();
    }

    // runSoak calls this only once isBusy is false, so a pending job is never replaced.
    void start(SegmentJob& next) // [message]
    {
        const std::lock_guard<std::mutex> lock(mutex);
        pending = &next;
        wake.notify_all();
    }

    // True from start until runSegment has returned, because loop clears pending only after the
    // segment.
    bool isBusy() // [message]
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return pending != nullptr;
    }

  private:
    // The lock is dropped while a segment runs, so start and isBusy never wait on audio work.
    void loop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            wake.wait(lock, [this] { return quit || pending != nullptr; });
            if (quit)
                return;
            auto* current = pending;
            lock.unlock();
            runSegment(*current);
            lock.lock();
            pending = nullptr;
        }
    }

    void runSegment(SegmentJob& job);
    void fillInputs(SegmentJob& job, juce::AudioBuffer<float>& block, juce::Random& random);
    void addMidi(SegmentJob& job, int n, juce::Random& random);
    bool mayTryASwitch(const SegmentJob& job, int n) const;

    // Across segments: the plug-in's hold-off between two MIDI switches is counted in the
    // samples it has processed, at the rate of the moment.
    juce::int64 totalSamples = 0;
    // The last slot load seen. noteAt is the run sample where its note sat, loadedBy the run
    // sample at the end of the loading block, both counted at that segment's sampleRate.
    struct LastSwitch
    {
        bool valid = false;
        juce::int64 noteAt = 0, loadedBy = 0;
        double sampleRate = 44100.0;
    } lastSwitch;
    // Only the run's very first block is a warm-up: all lanes are set, 64 filler notes are added
    // and its allocations are not judged.
    bool threadIsNew = true;

    std::mutex mutex;
    std::condition_variable wake;
    SegmentJob* pending = nullptr;
    bool quit = false;
    std::thread thread;
};

// Fills at most the first two input buses (main and sidechain), each enabled one from a single
// random noise offset. Channel ch of bus b reads noise channel (ch + b) % 2, so the sidechain's
// first channel differs from the main's. The gain is 0 for 5 % of blocks, 2 for 3 % and the plan's
// level otherwise. Channels left unfilled stay silent from the block's clear.
void AudioThread::fillInputs(SegmentJob& job, juce::AudioBuffer<float>& block, juce::Random& random)
{
    auto& plugin = *job.plugin;
    const int n = block.getNumSamples();
    const float pick = random.nextFloat();
    // Mostly the segment's level; some silent blocks (denormal tails) and some over full scale.
    const float gain = pick < 0.05f ? 0.0f : (pick < 0.08f ? 2.0f : job.plan->inputLevel);
    for (int bus = 0; bus < juce::jmin(2, plugin.getBusCount(true)); ++bus)
    {
        if (!plugin.getBus(true, bus)->isEnabled())
            continue;
        const int offset = random.nextInt(noiseLength - maxBlockSize);
        for (int ch = 0; ch < plugin.getChannelCountOfBus(true, bus); ++ch)
        {
            const int dest = plugin.getChannelIndexInProcessBlockBuffer(true, bus, ch);
            if (dest >= 0 && dest < block.getNumChannels())
                block.copyFrom(dest, 0, job.noise->getReadPointer((ch + bus) % 2, offset), n, gain);
        }
    }
}

bool AudioThread::mayTryASwitch(const SegmentJob& job, int n) const
{
    if (!lastSwitch.valid)
        return true;
    const double rate = job.plan->sampleRate;
    // The note comes out of the MIDI ring at the earliest now and at the latest a block and the
    // longest delay later; the plug-in took the last switch between its note and its load.
    const double earliestMs = (double)totalSamples * 1000.0 / rate;
    const double latestMs = (double)(totalSamples + n + longestMidiDelay) * 1000.0 / rate;
    const double lastTakenEarliestMs = (double)lastSwitch.noteAt * 1000.0 / lastSwitch.sampleRate;
    const double lastTakenLatestMs = (double)lastSwitch.loadedBy * 1000.0 / lastSwitch.sampleRate;
    // Clear of the 500 ms hold-off, or certainly before the last switch (the clock counts at
    // the new rate after a rate change, and a clock that went back lets a switch through).
    return earliestMs - lastTakenLatestMs >= 600.0 || latestMs - lastTakenEarliestMs < -1.0;
}

// Stray events come in 10 % of blocks, or 30 % when an LFO restarts on channel 2, with 1 to 3
// events each. Note numbers are 1..127, so note 0 appears only in the case built for it. Channel 2
// has twice the weight of the other cases.
void AudioThread::addMidi(SegmentJob& job, int n, juce::Random& random)
{
    auto& midi = *job.midi;
    // Notes that must not switch a slot: velocity 0 and note 0 on channel 1; notes on channels
    // 2 (the LFO restart in "Midi (ch 2)" mode) and 3; note-offs and controllers.
    const float noiseChance = job.plan->midiTriggeredLfo ? 0.3f : 0.1f;
    if (random.nextFloat() < noiseChance)
    {
        const int events = 1 + random.nextInt(3);
        for (int e = 0; e < events; ++e)
        {
            const int position = random.nextInt(n);
            const int noteNumber = 1 + random.nextInt(127);
            switch (random.nextInt(6))
            {
            case 0:
                midi.addEvent(juce::MidiMessage::noteOn(1, noteNumber, (juce::uint8)0), position);
                break;
            case 1:
                midi.addEvent(juce::MidiMessage::noteOn(1, 0, (juce::uint8)100), position);
                break;
            case 2:
            case 3:
                midi.addEvent(juce::MidiMessage::noteOn(2, noteNumber, (juce::uint8)90), position);
                break;
            case 4:
                midi.addEvent(juce::MidiMessage::noteOn(3, noteNumber, (juce::uint8)90), position);
                break;
            default:
                midi.addEvent(random.nextBool() ? juce::MidiMessage::noteOff(1, noteNumber)
                                                : juce::MidiMessage::controllerEvent(1, 7, 64),
                              position);
                break;
            }
        }
    }
}

// Plays blocks until wrapUp ends the segment, keeping at most one switch window open at a time.
// The window closes when an allocating block shows the load, or is declared lost after a timeout.
void AudioThread::runSegment(SegmentJob& job)
{
    auto& plan = *job.plan;
    auto& plugin = *job.plugin;
    auto& result = job.result;
    auto& control = job.control;
    juce::Random random(job.seed);
    const double rate = plan.sampleRate;
    const int channels = job.buffer->getNumChannels();
    const int mainOut = plugin.getChannelCountOfBus(false, 0);

    // A switch note sent but not yet seen to load. sentAt counts segment samples before the
    // sending block, sentMs is wall time, and noteAt is the run sample of the note event itself.
    struct Window
    {
        bool open = false;
        juce::int64 sentAt = 0; // segment samples
        juce::int64 sentMs = 0;
        juce::int64 noteAt = 0; // run samples
        int slot = 0;
    } window;
    // Clearing switchInFlight here is what ends the message thread's wait before it swaps state.
    auto closeWindow = [&]
    {
        window.open = false;
        control.switchInFlight.store(false);
    };
    juce::int64 samples = 0;
    auto where = [&](juce::int64 block, int n)
    {
        return "segment " + juce::String(plan.index) + " (" + focusName(plan.focus) + ", " +
               juce::String(rate, 1) + " Hz) block " + juce::String(block) + " (" +
               juce::String(n) + " samples)";
    };

    // Block 0 always runs, even when wrapUp is already set.
    for (juce::int64 b = 0;; ++b)
    {
        if (b > 0 && control.wrapUp.load() && !window.open)
            break;
        const int n = nextBlockSize(random, plan, b);
        // Refers to the first n samples of the shared buffer's channels rather than copying them.
        juce::AudioBuffer<float> block(job.buffer->getArrayOfWritePointers(), channels, n);
        // Output-only channels and disabled buses start silent, since fillInputs writes only
        // enabled input channels.
        block.clear();
        fillInputs(job, block, random);
        job.transport->wander(random);

        auto& midi = *job.midi;
        midi.clear();
        addMidi(job, n, random);

        // A slot switch: a note on channel 1 names slot note % 12, once the last one has loaded
        // and the hold-off cannot swallow it. Drawn every block, so the blocks, their input,
        // MIDI and automation follow from the seed whatever the timing lets through.
        const bool wantsASwitch = random.nextFloat() < 0.3f;
        const int slot = random.nextInt(12);
        // Slot 0 gets octave 1..10, so its note is at least 12 and never the note-0 event addMidi
        // treats as non-switching. Notes over 127 drop by octaves, keeping note % 12: slot 11,
        // octave 10 gives 131, which becomes 119.
        const int octave = slot == 0 ? 1 + random.nextInt(10) : random.nextInt(11);
        // 1..127: velocity 0 is one of the non-switching notes.
        const auto velocity = (juce::uint8)(1 + random.nextInt(127));
        const int position = random.nextInt(n);
        if (wantsASwitch && !window.open && !control.wrapUp.load() &&
            nowMs() >= control.noSwitchBeforeMs.load() && mayTryASwitch(job, n))
        {
            control.switchInFlight.store(true);
            if (control.pauseSwitches.load())
            {
                control.switchInFlight.store(false);
            }
            else
            {
                int noteNumber = slot + 12 * octave;
                while (noteNumber > 127)
                    noteNumber -= 12;
                midi.addEvent(juce::MidiMessage::noteOn(1, noteNumber, velocity), position);
                // sentAt is the segment's sample count before this block, noteAt the run position
                // of the event within it.
                window = {true, samples, nowMs(), totalSamples + position, slot};
                ++result.switchNotes;
            }
        }

        // Automation: a few lanes a block, switches seldom.
        const bool warmUp = threadIsNew;
        if (warmUp || random.nextFloat() < 0.6f)
        {
            const int count = warmUp ? (int)job.lanes.size() : 1 + random.nextInt(4);
            for (int i = 0; i < count; ++i)
            {
                const auto& lane =
                    job.lanes[warmUp ? (size_t)i : (size_t)random.nextInt((int)job.lanes.size())];
                // Continuous lanes take any value in 0..1 whenever chosen. A switch lane changes
                // on only a quarter of its choices (always during warm-up) and then turns on with
                // its lane's probability.
                if (!lane.plan.isSwitch)
                    lane.parameter->setValue(random.nextFloat());
                else if (warmUp || random.nextFloat() < 0.25f)
                    lane.parameter->setValue(random.nextFloat() < lane.plan.onProbability ? 1.0f
                                                                                          : 0.0f);
            }
        }
        // Positions e % n spread the 64 notes over the block even when n is small.
        if (warmUp) // the host's event list grows once to more than a block ever holds
            for (int e = 0; e < 64; ++e)
                midi.addEvent(juce::MidiMessage::noteOn(3, 60, (juce::uint8)64), e % n);

        // The counter brackets only processBlock, so host-side work before and after is not
        // counted.
        alloc_counter::start();
        plugin.processBlock(block, midi);
        const auto allocations = alloc_counter::stop();
        const auto frees = alloc_counter::frees();
        // Advancing after processBlock lets the plug-in see the block's start time during the
        // block.
        job.transport->advance(n);

        juce::int64 nonFinite = 0;
        // Only the main output bus is checked, through the plug-in's channel mapping; indices
        // outside the buffer are skipped.
        for (int ch = 0; ch < mainOut; ++ch)
        {
            const int index = plugin.getChannelIndexInProcessBlockBuffer(false, 0, ch);
            if (index < 0 || index >= channels)
                continue;
            const float* x = block.getReadPointer(index);
            for (int i = 0; i < n; ++i)
            {
                if (!std::isfinite(x[i]))
                    ++nonFinite;
                else
                    result.peak = std::max(result.peak, std::abs(x[i]));
            }
        }
        if (nonFinite > 0)
        {
            result.nonFiniteSamples += nonFinite;
            ++result.nonFiniteBlocks;
            note(result.notes,
                 "non-finite output: " + juce::String(nonFinite) + " samples in " + where(b, n));
        }

        // Warm-up allocations are never judged. Any other allocation or free counts as a load only
        // while a window is open and at least programLoadAllocations were made; otherwise the
        // block is unexpected.
        if (allocations + frees > 0 && !warmUp)
        {
            if (window.open && allocations >= programLoadAllocations)
            {
                result.loads.push_back({plan.index, b, window.slot, (int)allocations, (int)frees});
                // loadedBy is the end of this block in run samples, the latest moment the plug-in
                // could have taken the switch.
                lastSwitch = {true, window.noteAt, totalSamples + n, rate};
                closeWindow();
            }
            else
            {
                ++result.unexpectedAllocationBlocks;
                result.unexpectedAllocations += (juce::int64)allocations;
                result.unexpectedFrees += (juce::int64)frees;
                note(result.notes, juce::String((int)allocations) + " allocations and " +
                                       juce::String((int)frees) + " frees with no slot switch in " +
                                       where(b, n));
            }
        }
        // Cleared after the first block ever, not per segment, since the thread outlives segments.
        threadIsNew = false;

        samples += n;
        totalSamples += n;
        ++result.blocks;
        if (n > 4096)
            ++result.splitBlocks;

        // A switch is lost only when both clocks agree. More samples than the longest MIDI delay
        // plus one second must have passed since its block: 20480 + 48000 = 68480 at 48 kHz. More
        // than 2 s of wall time must also have passed.
        if (window.open && samples - window.sentAt > longestMidiDelay + (juce::int64)rate &&
            nowMs() - window.sentMs > 2000)
        {
            ++result.lostSwitches;
            note(result.notes, "the switch to slot " + juce::String(window.slot) + " sent " +
                                   juce::String(samples - window.sentAt) +
                                   " samples earlier never loaded, " + where(b, n));
            closeWindow();
        }
    }
    result.samples = samples;
}

// Null when the plug-in's saved state is not JUCE's XML-in-binary form.
std::unique_ptr<juce::XmlElement> pluginStateXml(juce::AudioPluginInstance& plugin)
{
    const auto bytes = getPluginState(plugin);
    return juce::AudioProcessor::getXmlFromBinary(bytes.getData(), (int)bytes.getSize());
}

void setPluginStateXml(juce::AudioPluginInstance& plugin, const juce::XmlElement& xml)
{
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary(xml, bytes);
    setPluginState(plugin, bytes);
}

// The sidechain is set only when the plug-in has a second input bus. On false, runSoak notes it
// and plays the segment in the layout the plug-in kept.
bool applyLayout(juce::AudioPluginInstance& plugin, const SegmentPlan& plan)
{
    auto buses = plugin.getBusesLayout();
    buses.inputBuses.getReference(0) = plan.mainInput;
    if (buses.inputBuses.size() > 1)
        buses.inputBuses.getReference(1) = plan.sidechain;
    buses.outputBuses.getReference(0) = plan.output;
    return plugin.setBusesLayout(buses);
}

// Lanes whose id findParameter cannot find are dropped silently.
std::vector<Lane> lanesFor(juce::AudioPluginInstance& plugin, const SegmentPlan& plan)
{
    std::vector<Lane> lanes;
    for (const auto& lane : automationLanes(plan))
    {
        // With "Minimum Latency" on, these change the MIDI delay (see SegmentControl).
        if (plan.removeLatency && lane.affectsLatency)
            continue;
        if (auto* parameter = findParameter(plugin, lane.id))
            lanes.push_back({parameter, lane});
    }
    return lanes;
}

// Audio time comes from samples over the rate: 96000 samples at 48 kHz add 2 s to the total and to
// the focus's entry. Notes pass through note again, so the run as a whole keeps only its first 24.
void merge(SoakFigures& figures, const SegmentPlan& plan, const SegmentResult& r)
{
    const double seconds = (double)r.samples / plan.sampleRate;
    figures.audioSeconds += seconds;
    figures.audioSecondsByFocus[(size_t)plan.focus] += seconds;
    figures.blocks += r.blocks;
    figures.splitBlocks += r.splitBlocks;
    figures.switchNotes += r.switchNotes;
    figures.lostSwitches += r.lostSwitches;
    figures.slotLoads.insert(figures.slotLoads.end(), r.loads.begin(), r.loads.end());
    figures.nonFiniteSamples += r.nonFiniteSamples;
    figures.nonFiniteBlocks += r.nonFiniteBlocks;
    figures.unexpectedAllocationBlocks += r.unexpectedAllocationBlocks;
    figures.unexpectedAllocations += r.unexpectedAllocations;
    figures.unexpectedFrees += r.unexpectedFrees;
    figures.outputPeak = std::max(figures.outputPeak, r.peak);
    for (const auto& text : r.notes)
        note(figures.faultNotes, text);
}

// Two decimals: 90 s prints "1.50".
juce::String minutes(double seconds)
{
    return juce::String(seconds / 60.0, 2);
}

} // namespace

// Builds the multi-line report from the merged figures, ending with up to 24 fault notes.
juce::String SoakFigures::describe() const
{
    juce::String text;
    text << "Soak, seed " << seed << ": " << minutes(wallSeconds) << " min of wall time\n";
    text << "  audio processed: " << minutes(audioSeconds) << " min in " << blocks
         << " blocks of 1..8192 samples (" << splitBlocks << " above 4096), " << segments
         << " segments at 22.05..192 kHz\n";
    text << "  audio by module in focus (min):";
    for (int f = 0; f < focusCount; ++f)
        text << (f == 0 ? " " : ", ") << focusName(f) << " "
             << minutes(audioSecondsByFocus[(size_t)f]);
    int fewest = 0, most = 0;
    for (const auto& load : slotLoads)
    {
        // fewest starts at 0 to mean "none seen yet"; every recorded load has at least 32
        // allocations, so with no loads the range prints as 0..0.
        fewest = fewest == 0 ? load.allocations : juce::jmin(fewest, load.allocations);
        most = juce::jmax(most, load.allocations);
    }
    text << "\n  slot switches: " << (int)slotLoads.size() << " loaded (" << switchNotes
         << " switch notes sent; " << fewest << ".." << most
         << " allocations in each loading block)\n";
    text << "  state saves: " << saves << ", restores: " << restores << " (" << fftRestores
         << " with new FFT settings, " << damagedRestores << " damaged)\n";
    text << "  largest output sample: " << juce::String(outputPeak, 3) << "\n";
    text << "  faults: " << faults() << " (non-finite samples: " << nonFiniteSamples << " in "
         << nonFiniteBlocks << " blocks; unexpected allocations: " << unexpectedAllocations
         << " and " << unexpectedFrees << " frees in " << unexpectedAllocationBlocks
         << " blocks; JUCE assertions: " << assertions
         << "; switch notes that never loaded: " << lostSwitches << ")\n";
    for (const auto& line : faultNotes)
        text << "    " << line << "\n";
    return text;
}

// Segments keep coming until the wall time is spent. Each uses separate Random streams from the
// seed and the segment index for plan, program, audio and message-thread actions, so one stream's
// draws never shift another's.
SoakFigures runSoak(const SoakOptions& options)
{
    SoakFigures figures;
    figures.seed = options.seed;
    const auto start = SteadyClock::now();

    // Assertions come from captured stderr and the host's log, gathered while the segment runs and
    // again after it.
    StderrCapture capture;
    HostAssertionLog hostAssertions;
    auto collectAssertions = [&](int segment)
    {
        auto found = capture.takeNewAssertions();
        found.addArray(hostAssertions.take());
        figures.assertions += found.size();
        for (const auto& line : found)
            note(figures.faultNotes, "segment " + juce::String(segment) + ": " + line.trim());
    };

    auto plugin = loadKestrun();
    if (plugin == nullptr)
        return figures;
    // The untouched state of the new instance; every segment's program is written into a copy of
    // it.
    const auto fresh = pluginStateXml(*plugin);
    if (fresh == nullptr)
    {
        ADD_FAILURE() << "the plug-in's state is not XML";
        return figures;
    }

    // Uniform noise in -1..1, the same for a given seed.
    juce::Random noiseRandom(options.seed);
    juce::AudioBuffer<float> noise(2, noiseLength);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noiseLength; ++i)
            noise.setSample(ch, i, 2.0f * noiseRandom.nextFloat() - 1.0f);

    SoakTransport transport;
    juce::MidiBuffer midi;
    // Reserves room up front so the events added per block fit.
    midi.ensureSize(8192);
    juce::AudioBuffer<float> buffer;
    auto audio = std::make_unique<AudioThread>();

    juce::Random planRandom(options.seed);
    std::optional<SegmentPlan> previous;
    // Tracks the FFT settings the plug-in holds, so a segment whose plan changes them gets the 500
    // ms hold-off.
    FftSettings engineFft; // a new instance's
    const double perFocusSeconds = options.wallSeconds / focusCount;
    double nextProgressAt = 30.0;

    for (int index = 0;; ++index)
    {
        // The first focusCount segments always run, however short the wall time.
        if (index >= focusCount && secondsSince(start) >= options.wallSeconds)
            break;
        const auto plan = planSegment(planRandom, index, previous ? &*previous : nullptr);
        // A random 2..8 s capped at the per-focus share, or the share itself when it is under 2 s.
        // With 600 s over 10 focuses the share is 60 s, so 2 + 6r; with 10 s each segment gets 1
        // s.
        const double segmentSeconds =
            perFocusSeconds < 2.0
                ? perFocusSeconds
                : juce::jmin(perFocusSeconds, 2.0 + 6.0 * planRandom.nextDouble());
        juce::Random actionRandom(options.seed * 7919 + index);

        // Resources are released before the layout and state change, and prepareToPlay follows
        // them.
        plugin->releaseResources();
        if (!applyLayout(*plugin, plan))
            note(figures.faultNotes, "segment " + juce::String(index) +
                                         ": the plug-in refused the bus layout (kept its own)");
        auto program = std::make_unique<juce::XmlElement>(*fresh);
        juce::Random programRandom(options.seed * 104729 + index);
        writeProgram(*program, plan, programRandom);
        setPluginStateXml(*plugin, *program);

        transport.reset(plan);
        plugin->setPlayHead(&transport);
        plugin->prepareToPlay(plan.sampleRate, maxBlockSize);
        // One buffer wide enough for the larger of the input and output channel counts, at the
        // maximum block size.
        buffer.setSize(
            juce::jmax(plugin->getTotalNumInputChannels(), plugin->getTotalNumOutputChannels()),
            maxBlockSize);

        SegmentJob job;
        job.plan = &plan;
        job.plugin = plugin.get();
        job.transport = &transport;
        job.buffer = &buffer;
        job.midi = &midi;
        job.noise = &noise;
        job.lanes = lanesFor(*plugin, plan);
        job.seed = options.seed * 15485863 + index;
        // New FFT settings come in about 200 ms after the load, on the engine's own thread.
        if (plan.fft != engineFft)
            job.control.noSwitchBeforeMs = nowMs() + 500;
        engineFft = plan.fft;

        std::vector<juce::MemoryBlock> saved;
        // Keeps at most six blobs; after that, each save replaces a random one.
        auto save = [&]
        {
            juce::MemoryBlock blob;
            plugin->getStateInformation(blob);
            ++figures.saves;
            if (saved.size() < 6)
                saved.push_back(std::move(blob));
            else
                saved[(size_t)actionRandom.nextInt((int)saved.size())] = std::move(blob);
        };
        // The first save ensures a restore always has a blob to pick.
        save();

        const auto segmentStart = SteadyClock::now();
        audio->start(job);
        while (audio->isBusy())
        {
            // Pumps for a random span (argument 2..26) between actions.
            pumpMessageLoop(2 + actionRandom.nextInt(25));
            collectAssertions(index);
            // After wrapUp, the loop only pumps and gathers assertions until the audio thread
            // finishes its open window.
            if (!job.control.wrapUp.load() && secondsSince(segmentStart) >= segmentSeconds)
                job.control.wrapUp = true;
            if (job.control.wrapUp.load())
                continue;

            // 40 % save, 30 % restore a saved blob, 2 % new FFT settings, 2 % a damaged state and
            // back, and the remaining 26 % no action.
            const float pick = actionRandom.nextFloat();
            if (pick < 0.4f)
            {
                save();
            }
            else if (pick < 0.7f)
            {
                const auto& blob = saved[(size_t)actionRandom.nextInt((int)saved.size())];
                plugin->setStateInformation(blob.getData(), (int)blob.getSize());
                ++figures.restores;
            }
            else if (pick < 0.74f)
            {
                // A session with other FFT settings, or a damaged one played for a moment and
                // then the good one again, restored while the audio runs. Either may change the
                // modulation delay (or switch MIDI switching off), and the blobs saved so far
                // would change it back: no switch is in flight meanwhile.
                job.control.pauseSwitches = true;
                // Waits out an open switch window; the isBusy check stops the wait if the segment
                // has ended.
                while (job.control.switchInFlight.load() && audio->isBusy())
                    pumpMessageLoop(1);
                // If the state is not XML, no swap happens, but the hold-off and fresh save below
                // still apply.
                if (auto xml = pluginStateXml(*plugin))
                {
                    ++figures.saves;
                    if (pick < 0.72f)
                    {
                        engineFft = changeFftSettings(*xml, actionRandom);
                        setPluginStateXml(*plugin, *xml);
                        ++figures.fftRestores;
                        ++figures.restores;
                    }
                    else
                    {
                        juce::XmlElement damaged(*xml);
                        damageState(damaged, actionRandom);
                        setPluginStateXml(*plugin, damaged);
                        // The damaged state stays loaded for a random 50..299 argument of pumping
                        // while audio runs, then the good state goes back.
                        pumpMessageLoop(50 + actionRandom.nextInt(250));
                        setPluginStateXml(*plugin, *xml);
                        ++figures.damagedRestores;
                        figures.restores += 2;
                    }
                }
                job.control.noSwitchBeforeMs = nowMs() + 500;
                job.control.pauseSwitches = false;
                // The old blobs hold the old FFT and switching state, so they are dropped and a
                // fresh save keeps saved from ever being empty.
                saved.clear();
                save();
            }
        }
        // One last collection, once the audio thread is done with this segment.
        collectAssertions(index);
        merge(figures, plan, job.result);
        ++figures.segments;
        previous = plan;

        // A progress line roughly every 30 s of wall time, at most one per segment.
        if (options.progress && secondsSince(start) >= nextProgressAt)
        {
            nextProgressAt += 30.0;
            options.progress(minutes(secondsSince(start)) +
                             " min: " + minutes(figures.audioSeconds) + " min of audio, " +
                             juce::String(figures.blocks) + " blocks, " +
                             juce::String(figures.segments) + " segments, " +
                             juce::String((int)figures.slotLoads.size()) + " slot switches, " +
                             juce::String(figures.faults()) + " faults");
        }
    }

    // The audio thread is joined before the plug-in is released and destroyed.
    audio.reset();
    plugin->releaseResources();
    plugin->setPlayHead(nullptr);
    plugin.reset();
    // Assertions raised during teardown are labelled with the segment count.
    collectAssertions(figures.segments);
    figures.wallSeconds = secondsSince(start);
    return figures;
}

} // namespace kestrun::host::test::soak
