/*
 * Runs a long, randomized session against the hosted plug-in's editor with real X input while a
 * second thread plays noise through the same instance, and gathers what goes wrong into
 * EditorSoakFigures. SOAK::run loads the plug-in, starts a WATCHDOG thread and an AUDIO_PLAYER
 * thread, opens the editor, then loops: nextKind draws an action kind, runStep performs it, and
 * afterStep turns new assertions, non-finite output and ended message-loop holds into fault notes.
 * INPUT is shared by the steps and the watchdog under its own mutex, while the figures and the
 * ring of recent actions are shared with the watchdog's stuck path under figuresMutex. All of the
 * soak's draws come from one juce::Random seeded from the options, made in a fixed order per step.
 */
#include "editor_soak_run.h"

#include "editor_window.h"
#include "message_loop.h"
#include "noise.h"
#include "host_test_support.h"
#include "soak_programs.h"
#include "stderr_capture.h"
#include "support/temp_home.h"
#include "x_input.h"

#include <X11/keysym.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace kestrun::host::test::editor_soak
{
namespace
{

using SteadyClock = std::chrono::steady_clock;

// record() keeps only the last 20 actions and drops the oldest from the front, so fault notes and
// the last words show at most 20 lines.
constexpr int ringSize = 20;
// The first faults' notes carry the actions sent before them; later ones one line each.
constexpr int notesWithActions = 6;
// addFault adds nothing once 40 notes exist, while the counters in the figures keep rising.
constexpr int maxFaultNotes = 40;
// The largest block AUDIO_PLAYER sends. It is also the size given to prepareToPlay and to the
// shared buffer, and the noise offset leaves this many samples free after it.
constexpr int maxBlockSize = 2048;
// 65536 samples of noise per channel; each block copies a window starting at a random offset.
constexpr int noiseLength = 1 << 16;
// The editor's resize limits.
constexpr int minWidth = 599, maxWidth = 1920, minHeight = 599, maxHeight = 1080;
// Where the window opens: a strip of the screen stays outside it however large it grows.
const juce::Point<int> editorTopLeft{8, 8};
// The watchdog's input to free a held loop, one every so often.
constexpr double freeingIntervalSeconds = 1.0;

// The editor's areas, by component ID (editor/editor.cpp, editor/cv_container.cpp), and the
// window's bottom-right corner, where its resizer lies; each with a weight: the small areas
// full of controls (and menus) more often than the large ones that mostly show.
struct AIM_TARGET
{
    // A component ID as aim() passes it to componentBounds, or "corner", which aim() turns into a
    // 14-pixel square at the editor's bottom-right.
    const char* id;
    // A relative share in aim()'s weighted draw. The weights below add up to 26, so "toolbar" is
    // picked 4 times in 26 on average.
    int weight;
};
const AIM_TARGET aimTargets[] = {{"toolbar", 4},     {"switcher", 2},      {"right", 2},
                                 {"scope", 1},       {"scope_overlay", 1}, {"cv_container", 1},
                                 {"cv_selector", 4}, {"cv_editor", 2},     {"seg_editor", 1},
                                 {"zoom", 1},        {"recorder", 1},      {"bot_lfo_rates", 3},
                                 {"botmx", 2},       {"corner", 1}};
// Derived from the array, so adding a target needs no other change.
constexpr int aimTargetCount = (int)(sizeof(aimTargets) / sizeof(aimTargets[0]));

// Shift, Ctrl and Alt as a mask, in this order.
constexpr unsigned long modifierKeys[] = {XK_Shift_L, XK_Control_L, XK_Alt_L};
// Indexed by the same bit as modifierKeys: bit 0 Shift, bit 1 Ctrl, bit 2 Alt.
const char* const modifierNames[] = {"Shift", "Ctrl", "Alt"};

// The letters the editor's shortcut table holds (editor/key_shortcuts.cpp).
constexpr char shortcutLetters[] = {'y', 'x', 'c', 'v', 'i', 'a', 'z', 'r', 'd'};
// The keys of the "others" key class; key() picks one of the 13 with equal chance.
constexpr unsigned long otherKeys[] = {XK_Tab,       XK_space, XK_BackSpace, XK_Left, XK_Right,
                                       XK_Up,        XK_Down,  XK_Home,      XK_End,  XK_Page_Up,
                                       XK_Page_Down, XK_F1,    XK_Insert};

// Elapsed time on the steady clock as fractional seconds, used for progress, pacing and the
// figures.
double secondsSince(SteadyClock::time_point start)
{
    // The duration<double> cast keeps sub-second precision that a cast to seconds would drop.
    return std::chrono::duration<double>(SteadyClock::now() - start).count();
}

// Minutes with two decimals, as the figures print them: 90 s gives "1.50".
juce::String minutes(double seconds)
{
    return juce::String(seconds / 60.0, 2);
}

// A modifier mask in words for the action lines and the figures: 5 gives "Shift+Alt", 0 gives
// "none". It covers every mask from 0 to 7.
juce::String modifierText(int mask)
{
    juce::StringArray names;
    for (int i = 0; i < 3; ++i)
        if ((mask & (1 << i)) != 0)
            names.add(modifierNames[i]);
    return names.isEmpty() ? juce::String("none") : names.joinIntoString("+");
}

// Names for the action lines. Buttons 6 and 7 are the horizontal wheel directions, which wheel()
// reaches as wheelUp plus 2 and 3.
juce::String buttonName(int xButton)
{
    switch (xButton)
    {
    case x_input::left:
        return "left";
    case x_input::middle:
        return "middle";
    case x_input::right:
        return "right";
    case x_input::wheelUp:
        return "wheel up";
    case x_input::wheelDown:
        return "wheel down";
    case 6:
        return "wheel left";
    case 7:
        return "wheel right";
    default:
        return "button " + juce::String(xButton);
    }
}

// Names the keys this soak sends. Other printable ASCII keysyms (0x20 to 0x7e) are shown as their
// character, since X gives those keys a keysym equal to their character code; anything else falls
// back to hex.
juce::String keyName(unsigned long keysym)
{
    switch (keysym)
    {
    case XK_Escape:
        return "Escape";
    case XK_Return:
        return "Return";
    case XK_Delete:
        return "Delete";
    case XK_Tab:
        return "Tab";
    case XK_space:
        return "space";
    case XK_BackSpace:
        return "BackSpace";
    case XK_Left:
        return "Left";
    case XK_Right:
        return "Right";
    case XK_Up:
        return "Up";
    case XK_Down:
        return "Down";
    case XK_Home:
        return "Home";
    case XK_End:
        return "End";
    case XK_Page_Up:
        return "Page_Up";
    case XK_Page_Down:
        return "Page_Down";
    case XK_F1:
        return "F1";
    case XK_Insert:
        return "Insert";
    default:
        if (keysym >= 0x20 && keysym < 0x7f)
            return juce::String::charToString((juce::juce_wchar)keysym);
        return "keysym " + juce::String::toHexString((juce::int64)keysym);
    }
}

// Formats a point as "(x, y)" for the action lines.
juce::String pointText(juce::Point<int> p)
{
    return "(" + juce::String(p.x) + ", " + juce::String(p.y) + ")";
}

// Real input through XTEST, shared by the soak's steps and the watchdog that frees a held loop
// (one X connection: one caller at a time). It remembers what is held down, so either side can
// let go of everything and the other's later release is not sent twice.
class INPUT
{
  public:
    // Remembers where it sent the pointer, so move() can interpolate from that spot without asking
    // the X server.
    void move(juce::Point<int> screen)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        x_input::moveTo(screen.x, screen.y);
        pointer = screen;
    }

    // The button counts as held only when x_input reports that the press went out, so release()
    // never sends an X release for a press that was never sent.
    void press(int xButton)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (x_input::button(xButton, true))
            buttons.insert(xButton);
    }

    // Sends the X release only if the button is still in the set. After the watchdog's
    // releaseEverything the set is empty, so a step's later release sends nothing.
    void release(int xButton)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (buttons.erase(xButton) > 0)
            x_input::button(xButton, false);
    }

    // A wheel notch: X sends the wheel as a press and release of its button.
    void notch(int xButton)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Press and release go out back to back under one lock, so the button never enters the
        // held set.
        x_input::button(xButton, true);
        x_input::button(xButton, false);
    }

    // As with press(): the key is held only if the press went out.
    void keyDown(unsigned long keysym)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (x_input::key(keysym, true))
            keys.insert(keysym);
    }

    // Skipped when releaseEverything already let the key go.
    void keyUp(unsigned long keysym)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (keys.erase(keysym) > 0)
            x_input::key(keysym, false);
    }

    // What is held goes up; true when anything was. [any]
    bool releaseEverything()
    {
        // The lock keeps a step's press from slipping in between the check and the release.
        const std::lock_guard<std::mutex> lock(mutex);
        // Read before the loops and the clears, so the result says whether anything was down on
        // entry.
        const bool any = !buttons.empty() || !keys.empty();
        for (const int b : buttons)
            x_input::button(b, false);
        for (const auto k : keys)
            x_input::key(k, false);
        buttons.clear();
        keys.clear();
        return any;
    }

    // Asks for the window's position under the same lock as the input calls, so it does not
    // interleave with the watchdog's input on the shared connection.
    std::optional<juce::Rectangle<int>> screenBounds(const EDITOR_WINDOW& window)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return window.screenBounds();
    }

    // The last position move() sent, not a fresh query; a user moving the real pointer does not
    // show here.
    juce::Point<int> pointerPosition()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return pointer;
    }

  private:
    std::mutex mutex;
    // X button numbers pressed and not yet released through this object.
    std::set<int> buttons;
    // Keysyms pressed and not yet released through this object.
    std::set<unsigned long> keys;
    juce::Point<int> pointer;
};

// One episode in which the message loop did not come back in time, as the watchdog closes it in
// beat().
struct HOLD
{
    // From the last beat before the silence to the beat that ended it, so it includes the
    // heldSeconds waited before the hold was noticed.
    double seconds = 0.0;
    // How many freeing inputs run() sent during the hold; 0 means the loop came back on its own.
    int inputsSent = 0;
    juce::String lastInput; // the watchdog's last input before the loop came back
};

// Notices when the host's message loop has not come back for longer than options.heldSeconds,
// and then sends what a user would to get out of a menu or a dialog, one input a second:
// everything held released and Escape, a click outside the window, Escape, Return. A hold
// that outlasts options.stuckSeconds calls `onStuck` from the watchdog's thread.
class WATCHDOG
{
  public:
    // Converts the option seconds to milliseconds (heldSeconds 2.5 gives 2500). lastBeat starts at
    // construction time, so silence counts from now. thread is declared last, so every other
    // member is set before run() starts reading them.
    WATCHDOG(INPUT& inputToUse, const EditorSoakOptions& options, juce::Point<int> outsidePoint,
             std::function<void(double)> stuck)
        : input(inputToUse), heldMs((juce::int64)(options.heldSeconds * 1000.0)),
          stuckMs((juce::int64)(options.stuckSeconds * 1000.0)), outside(outsidePoint),
          onStuck(std::move(stuck)), lastBeat(nowMs()), thread([this] { run(); })
    {
    }

    // run() looks at quit every 50 ms, so join waits about one sleep plus any freeing input under
    // way.
    ~WATCHDOG()
    {
        quit.store(true);
        thread.join();
    }

    // [message] The loop came back to the soak.
    void beat()
    {
        // Stored first, so run() sees the loop alive even if this call then waits on the mutex.
        lastBeat.store(nowMs());
        // A cheap check in the common case; it is repeated under the mutex because run() sets
        // holding while holding that mutex.
        if (!holding.load())
            return;
        const std::lock_guard<std::mutex> lock(mutex);
        if (!holding.load())
            return;
        holding.store(false);
        HOLD hold;
        // holdStart is the last beat before the silence, so the hold's length counts from when the
        // loop stopped coming back, not from when it was noticed.
        hold.seconds = (double)(nowMs() - holdStart) / 1000.0;
        hold.inputsSent = inputsSent;
        hold.lastInput = lastInput;
        ended.push_back(hold);
    }

    // [message] The host's own slow work (loading an instance) holds no user's loop.
    void setHostWork(bool on)
    {
        // Beats before switching, so a hold in progress ends. When host work ends, lastBeat is
        // fresh, so the load's duration is not counted as silence.
        beat();
        hostWork.store(on);
    }

    // [message] The holds that have ended since the last call.
    std::vector<HOLD> takeEndedHolds()
    {
        // Taken under the mutex because beat() appends to ended there.
        const std::lock_guard<std::mutex> lock(mutex);
        auto taken = std::move(ended);
        // A moved-from vector has an unspecified state, so clearing it makes the next call start
        // from an empty list.
        ended.clear();
        return taken;
    }

  private:
    // Milliseconds on the steady clock, so changes to the wall clock cannot make a hold or hide
    // one.
    static juce::int64 nowMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   SteadyClock::now().time_since_epoch())
            .count();
    }

    // Polls every 50 ms; the loop counts as held once lastBeat is more than heldMs old, and then
    // freeing inputs go out on a fixed schedule until a beat ends the hold.
    void run()
    {
        bool stuckReported = false;
        while (!quit.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // While the host is loading an instance, no hold is noticed and no input is sent.
            if (hostWork.load())
                continue;
            const juce::int64 since = lastBeat.load();
            const juce::int64 silent = nowMs() - since;
            // E.g. with heldMs 2000, a silence of 1.9 s is ignored.
            if (silent <= heldMs)
                continue;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                if (!holding.load())
                {
                    // A new hold starts counting from the last beat, and the attempt count starts
                    // again at 0.
                    holding.store(true);
                    holdStart = since;
                    inputsSent = 0;
                    lastInput = {};
                }
                // One freeing input per interval, the first as soon as the hold is noticed.
                const auto due =
                    heldMs + (juce::int64)(inputsSent * freeingIntervalSeconds * 1000.0);
                if (silent >= due)
                {
                    // The attempt number picks the input, so the four kinds come in turn: 0, 4, 8
                    // release and Escape; 1, 5 click; 2 Escape; 3 Return.
                    lastInput = sendFreeingInput(inputsSent);
                    ++inputsSent;
                }
            }
            // Reported once per watchdog and outside the mutex; SOAK's onStuck ends the process
            // and never returns.
            if (silent > stuckMs && !stuckReported && onStuck)
            {
                stuckReported = true;
                onStuck((double)silent / 1000.0);
            }
        }
    }

    // Cycles through four inputs by attempt modulo 4, and returns a description for the hold's
    // note.
    juce::String sendFreeingInput(int attempt)
    {
        switch (attempt % 4)
        {
        case 0:
        {
            const bool released = input.releaseEverything();
            tap(XK_Escape);
            return released ? "the held buttons and keys released, then Escape" : "Escape";
        }
        case 1:
            // SOAK passes (2, 2) as the outside point: inside the screen's top-left strip, while
            // the window opens at (8, 8).
            input.move(outside);
            input.press(x_input::left);
            input.release(x_input::left);
            return "a left click outside the window at " + pointText(outside);
        case 2:
            tap(XK_Escape);
            return "Escape";
        default:
            tap(XK_Return);
            return "Return";
        }
    }

    // Goes through INPUT, so the key is tracked as held between down and up like a step's key.
    void tap(unsigned long keysym)
    {
        input.keyDown(keysym);
        input.keyUp(keysym);
    }

    INPUT& input;
    const juce::int64 heldMs, stuckMs;
    const juce::Point<int> outside;
    std::function<void(double)> onStuck;

    // Written on the message thread and read by the watchdog's thread, hence atomic.
    std::atomic<juce::int64> lastBeat;
    std::atomic<bool> hostWork{false};
    // Atomic because beat() reads it without the mutex on its fast path; it changes only under the
    // mutex.
    std::atomic<bool> holding{false};
    std::atomic<bool> quit{false};
    std::mutex mutex;
    // holdStart, inputsSent, lastInput and ended are guarded by mutex.
    juce::int64 holdStart = 0;
    int inputsSent = 0;
    juce::String lastInput;
    std::vector<HOLD> ended;
    // Declared last so that it starts after every member above is initialized.
    std::thread thread;
};

// The host's audio thread: noise through the plug-in at the pace of real time, with a playing
// transport, the host's automation of random parameters now and then, and the automation the
// soak's steps queue for it. Counts non-finite output samples.
class AUDIO_PLAYER
{
  public:
    // The order matters: the playhead is set before prepareToPlay, the buffer gets at least two
    // channels (more if the plug-in's buses have more), and the thread starts last, once the
    // plug-in is prepared. thread is also the last member, so it starts after all others are
    // built.
    AUDIO_PLAYER(juce::AudioPluginInstance& pluginToUse, double rate, juce::int64 seed,
                 const std::atomic<int>& currentStep)
        : plugin(pluginToUse), sampleRate(rate), transport(rate), random(seed), step(currentStep),
          parameters(pluginToUse.getParameters())
    {
        fillNoise(noise, noiseLength, seed);
        plugin.setPlayHead(&transport);
        plugin.prepareToPlay(sampleRate, maxBlockSize);
        buffer.setSize(
            juce::jmax(2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
            maxBlockSize);
        midi.ensureSize(256);
        thread = std::thread([this] { run(); });
    }

    // The thread is joined before releaseResources, so no processBlock runs after it. The playhead
    // is cleared because transport is destroyed with this object.
    ~AUDIO_PLAYER()
    {
        quit.store(true);
        thread.join();
        plugin.releaseResources();
        plugin.setPlayHead(nullptr);
    }

    // [message] Sets a parameter from the audio thread before its next block (dropped when
    // the queue is full).
    void automate(int parameterIndex, float value)
    {
        // A queue with one writer (the message thread) and one reader (the audio thread). The
        // counters only grow: write 70 and read 6 means 64 entries pending, the queue is full and
        // the value is dropped.
        const auto write = queueWrite.load();
        if (write - queueRead.load() >= (juce::uint32)queue.size())
            return;
        // Since 64 divides 2^32, write % 64 stays continuous when the 32-bit counters wrap, and
        // the unsigned difference above stays correct.
        queue[write % queue.size()] = {parameterIndex, value};
        // The slot is written before the counter moves, so the reader never reaches an index whose
        // value is not yet there.
        queueWrite.store(write + 1);
    }

    // [message] Stops or resumes the audio thread's automation; returns once no block with
    // automation is running (or after a second, should the audio thread hang).
    void holdAutomation(bool hold, const std::function<void(int)>& pump)
    {
        // Setting the flag stops new blocks from taking automation; releasing it returns at once.
        automationHeld.store(hold);
        if (!hold)
            return;
        // A block that read the flag before the change may still be running, so waiting for two
        // more completed blocks makes sure one full block ran without automation.
        const auto target = blocks.load() + 2;
        const auto deadline = SteadyClock::now() + std::chrono::seconds(1);
        // pump keeps the message loop and the watchdog's beats going while it waits.
        while (blocks.load() < target && SteadyClock::now() < deadline)
            pump(1);
    }

    // Audio time played so far: 88200 samples at 44100 Hz give 2.0 s.
    double seconds() const { return (double)samples.load() / sampleRate; }
    juce::int64 blockCount() const { return blocks.load(); }
    juce::int64 nonFiniteSampleCount() const { return nonFiniteSamples.load(); }
    int nonFiniteBlockCount() const { return nonFiniteBlocks.load(); }
    int lastNonFiniteStep() const { return nonFiniteStep.load(); }

  private:
    struct QUEUED
    {
        int index = 0;
        float value = 0.0f;
    };

    // Generates, processes and checks one block per loop, then sleeps to keep pace with real time.
    void run()
    {
        const auto start = SteadyClock::now();
        const int mainOut = plugin.getChannelCountOfBus(false, 0);
        const int channels = buffer.getNumChannels();
        while (!quit.load())
        {
            // 70% of blocks are a power of two from 64 to 1024 (64 shifted by 0 to 4), the rest
            // any size from 1 to 2048.
            const int n = random.nextFloat() < 0.7f ? 64 << random.nextInt(5)
                                                    : 1 + random.nextInt(maxBlockSize);
            // A view onto the preallocated buffer with n samples, so nothing is allocated on the
            // audio thread.
            juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), channels, n);
            // Channels that get no input, such as the side-chain or extra outputs, start at zero
            // and not with the last block's output.
            block.clear();
            // Mostly noise at -12 dBFS; now and then silence (denormal tails) or a louder burst.
            const float pick = random.nextFloat();
            // 5% of blocks silent, 3% at four times the level, the rest at unity.
            const float gain = pick < 0.05f ? 0.0f : (pick < 0.08f ? 4.0f : 1.0f);
            // Ranges from 0 to noiseLength - maxBlockSize - 1, so offset + n stays inside the
            // noise.
            const int offset = random.nextInt(noiseLength - maxBlockSize);
            // Fills at most two channels of the main input bus, each at the index the plug-in
            // gives for it in the process buffer.
            for (int ch = 0; ch < juce::jmin(2, plugin.getChannelCountOfBus(true, 0)); ++ch)
            {
                const int dest = plugin.getChannelIndexInProcessBlockBuffer(true, 0, ch);
                // A channel whose index falls outside the buffer is skipped.
                if (dest >= 0 && dest < channels)
                    block.copyFrom(dest, 0, noise.getReadPointer(ch, offset), n, gain);
            }

            // Queued values go in before this block's processing, in the order automate() queued
            // them.
            if (!automationHeld.load())
            {
                for (auto read = queueRead.load(); read != queueWrite.load(); ++read)
                {
                    const auto& q = queue[read % queue.size()];
                    // Out-of-range indices are dropped.
                    if (q.index >= 0 && q.index < parameters.size())
                        parameters[q.index]->setValue(q.value);
                    // Advanced per entry, so the writer sees room as soon as a slot is consumed.
                    queueRead.store(read + 1);
                }
                // In about 3% of blocks the host sets a random parameter itself; two-step
                // parameters get 0 or 1, the rest any value.
                if (random.nextFloat() < 0.03f && !parameters.isEmpty())
                {
                    auto* parameter = parameters[random.nextInt(parameters.size())];
                    const bool isSwitch = parameter->getNumSteps() == 2;
                    parameter->setValue(isSwitch ? (random.nextBool() ? 1.0f : 0.0f)
                                                 : random.nextFloat());
                }
            }

            // Cleared each block so events from earlier blocks do not pile up.
            midi.clear();
            plugin.processBlock(block, midi);
            // Advanced after processing, so the next block's position follows this one's samples.
            transport.advance(n);

            // Only the main output bus is checked, channel by channel at the plug-in's indices.
            juce::int64 nonFinite = 0;
            for (int ch = 0; ch < mainOut; ++ch)
            {
                const int index = plugin.getChannelIndexInProcessBlockBuffer(false, 0, ch);
                if (index < 0 || index >= channels)
                    continue;
                const float* x = block.getReadPointer(index);
                for (int i = 0; i < n; ++i)
                    if (!std::isfinite(x[i]))
                        ++nonFinite;
            }
            if (nonFinite > 0)
            {
                nonFiniteSamples.fetch_add(nonFinite);
                nonFiniteBlocks.fetch_add(1);
                // The soak's step when the block ended, which can be later than the action that
                // caused the output.
                nonFiniteStep.store(step.load());
            }
            samples.fetch_add(n);
            // holdAutomation waits on this counter.
            blocks.fetch_add(1);

            // At the pace of real time, as a DAW plays.
            const double ahead = (double)samples.load() / sampleRate - secondsSince(start);
            if (ahead > 0.005)
                std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
        }
    }

    juce::AudioPluginInstance& plugin;
    const double sampleRate;
    PlayingTransport transport;
    juce::Random random;
    const std::atomic<int>& step;
    // Read once at construction; the audio thread indexes this list for both queued and random
    // automation.
    const juce::Array<juce::AudioProcessorParameter*> parameters;
    juce::AudioBuffer<float> noise, buffer;
    juce::MidiBuffer midi;

    // 64 slots; the queue is empty when the two counters are equal.
    std::array<QUEUED, 64> queue{};
    std::atomic<juce::uint32> queueWrite{0}, queueRead{0};
    std::atomic<bool> automationHeld{false};
    std::atomic<bool> quit{false};
    std::atomic<juce::int64> samples{0}, blocks{0}, nonFiniteSamples{0};
    std::atomic<int> nonFiniteBlocks{0}, nonFiniteStep{-1};
    std::thread thread;
};

// A server that takes connections and never answers: the About panel's update check meets a
// slow server without the network. The plug-in reads KESTRUN_UPDATE_URL at each check.
class SILENT_SERVER
{
  public:
    // Keeps any earlier value so the destructor can restore it, binds a listener on loopback to a
    // port the system picks, and points the update-URL variable at it. Nothing ever reads from the
    // listener, so a check connects and gets no answer.
    SILENT_SERVER()
    {
        if (const char* old = std::getenv(variable))
            previous = old;
        // A failed listener falls back to a fixed port.
        const int port = listener.createListener(0, "127.0.0.1") ? listener.getBoundPort() : 9;
        ::setenv(variable, ("http://127.0.0.1:" + juce::String(port)).toRawUTF8(), 1);
    }
    // Restores the variable as it was, or removes it, so later code in the process sees the
    // environment it had.
    ~SILENT_SERVER()
    {
        if (previous)
            ::setenv(variable, previous->c_str(), 1);
        else
            ::unsetenv(variable);
    }

  private:
    static constexpr const char* variable = "KESTRUN_UPDATE_URL";
    juce::StreamingSocket listener;
    std::optional<std::string> previous;
};

// Keys a state carries that a load leaves alone by design, so a state reloaded into another
// instance saves them as that instance has them: "MINIMAL_MODE" (the compact view) is stored,
// but a load keeps the instance's own compact-view flag.
const char* const keysNotLoadedByDesign[] = {"MINIMAL_MODE"};

// A linear search of keysNotLoadedByDesign by exact name.
bool isNotLoadedByDesign(const juce::String& attribute)
{
    for (const char* key : keysNotLoadedByDesign)
        if (attribute == key)
            return true;
    return false;
}

// How two saved states differ: one entry per differing attribute or element ("/pgm_node/main
// ATTRIBUTE: "a" became "b""), at most `limit`; `attributes` gets each differing attribute's
// name. Byte offsets when either is not XML.
struct STATE_DIFFERENCE
{
    // The description lines, at most the limit passed to stateDifference.
    juce::StringArray lines;
    // Every differing attribute name, including those beyond the line limit.
    juce::StringArray attributes;
    // When true, roundTrip treats the difference as a fault even if every differing attribute is
    // one a load leaves alone.
    bool structural = false; // elements, text or bytes differ, not only attribute values
};

// Called once two saved blobs are known to differ. Both blobs are parsed as JUCE binary XML and
// compared element by element; if either does not parse, only the first differing byte offset is
// reported.
STATE_DIFFERENCE stateDifference(const juce::MemoryBlock& a, const juce::MemoryBlock& b,
                                 int limit = 8)
{
    STATE_DIFFERENCE found;
    const auto xa = juce::AudioProcessor::getXmlFromBinary(a.getData(), (int)a.getSize());
    const auto xb = juce::AudioProcessor::getXmlFromBinary(b.getData(), (int)b.getSize());
    if (xa == nullptr || xb == nullptr)
    {
        // The first differing offset; if one blob is a prefix of the other, it is the shorter
        // length. "abcd" and "abXd" give offset 2.
        size_t i = 0;
        const auto* pa = static_cast<const char*>(a.getData());
        const auto* pb = static_cast<const char*>(b.getData());
        while (i < a.getSize() && i < b.getSize() && pa[i] == pb[i])
            ++i;
        found.structural = true;
        found.lines.add("the bytes differ from offset " + juce::String((juce::int64)i) + " (" +
                        juce::String((juce::int64)a.getSize()) + " and " +
                        juce::String((juce::int64)b.getSize()) + " bytes)");
        return found;
    }

    // The structural flag is kept even past the line limit, so a structural difference beyond the
    // eighth line still counts.
    auto add = [&](const juce::String& line, bool structural)
    {
        found.structural = found.structural || structural;
        if (found.lines.size() < limit)
            found.lines.add(line);
    };
    // Held in a std::function so the lambda can call itself for child elements.
    std::function<void(const juce::XmlElement&, const juce::XmlElement&, juce::String)> compare =
        [&](const juce::XmlElement& ea, const juce::XmlElement& eb, juce::String path)
    {
        // The path grows by one tag per level, e.g. "/pgm_node/main".
        path += "/" + ea.getTagName();
        // A different tag stops the descent into that element.
        if (ea.getTagName() != eb.getTagName())
            return add(path + ": the element became " + eb.getTagName(), true);
        // The union of both elements' attribute names, a's first; a name missing on one side
        // compares as "(absent)".
        juce::StringArray names;
        for (int i = 0; i < ea.getNumAttributes(); ++i)
            names.add(ea.getAttributeName(i));
        for (int i = 0; i < eb.getNumAttributes(); ++i)
            names.addIfNotAlreadyThere(eb.getAttributeName(i));
        for (const auto& name : names)
        {
            const auto va = ea.getStringAttribute(name, "(absent)");
            const auto vb = eb.getStringAttribute(name, "(absent)");
            if (va != vb)
            {
                found.attributes.addIfNotAlreadyThere(name);
                // Values are cut to 60 characters so a long blob in an attribute does not fill the
                // note.
                add(path + " " + name + ": \"" + va.substring(0, 60) + "\" became \"" +
                        vb.substring(0, 60) + "\"",
                    false);
            }
        }
        // Text is compared only when a's element is a text element.
        if (ea.isTextElement() && ea.getText() != eb.getText())
            add(path + ": its text changed", true);
        // Differing child counts stop the descent, since the children are compared by position.
        if (ea.getNumChildElements() != eb.getNumChildElements())
            return add(path + ": " + juce::String(ea.getNumChildElements()) +
                           " child elements became " + juce::String(eb.getNumChildElements()),
                       true);
        for (int i = 0; i < ea.getNumChildElements(); ++i)
            compare(*ea.getChildElement(i), *eb.getChildElement(i), path);
    };
    compare(*xa, *xb, {});
    // Only the bytes differ, e.g. in attribute order or formatting.
    if (found.lines.isEmpty())
        add("the XML reads the same; its bytes differ", true);
    return found;
}

// One entry of the soak's saves, which load() later restores by the same path it was saved by.
struct SAVED_STATE
{
    // When false, bytes come from getPluginState and go back through setPluginState.
    bool throughWrapper = false; // the hosted wrapper's blob (with the controller's state)
    juce::MemoryBlock bytes;
};

// One soak run. run() is called once; it sets up every member that is a pointer and tears them
// down at its end.
class SOAK
{
  public:
    // The soak's random stream comes from the seed, which makes the steps repeatable.
    SOAK(const EditorSoakOptions& optionsToUse, EditorSoakFigures& figuresToFill)
        : options(optionsToUse), figures(figuresToFill), random(optionsToUse.seed)
    {
    }

    void run();

  private:
    struct AIM
    {
        // In editor coordinates; toScreen adds the window's position.
        juce::Point<int> at; // in the editor
        // The aim target's ID or "anywhere", for the action line.
        juce::String where;
    };

    // Steps.
    int nextKind();
    void runStep(int kind);
    void move();
    void click();
    void doubleClick();
    void drag(int kind);
    void wheel();
    void key();
    void automate(bool record);
    void save(bool record);
    void load(bool record);
    void roundTrip();
    void newProgram(bool record);
    void resize();
    void reopen();

    // Pieces.
    void pump(int milliseconds);
    void record(const juce::String& action);
    void updateLastWords();
    void afterStep();
    void addFault(const juce::String& text, bool withActions);
    bool openEditor();
    void loadProbe();
    AIM aim();
    juce::Point<int> toScreen(juce::Point<int> inEditor);
    juce::Point<int> outsidePoint(int side, float along, float depth);
    int drawModifiers(float none);
    void pressModifiers(int mask);
    void releaseModifiers(int mask);
    int drawButton(float left, float right);
    // A mask from 0 to 7 indexes inputByModifiers directly.
    void countModifiers(int mask) { ++figures.inputByModifiers[(size_t)mask]; }
    void onStuck(double seconds);
    void mergeAudioFigures();

    const EditorSoakOptions& options;
    EditorSoakFigures& figures;
    juce::Random random;
    // Set again at the start of run(), which all elapsed times are measured from.
    SteadyClock::time_point start = SteadyClock::now();

    // Guards the figures and the ring, which the watchdog reads when the run is stuck.
    std::timed_mutex figuresMutex;
    // The last actions sent, shown in fault notes and the last words.
    std::deque<juce::String> ring;
    // Atomic because the audio thread reads it when it records the step of a non-finite block.
    std::atomic<int> step{0};
    // The kind of the step in progress, named in fault notes and the last words.
    int currentKind = 0;

    std::unique_ptr<StderrCapture> capture;
    std::unique_ptr<HostAssertionLog> hostAssertions;
    INPUT input;
    // probe is a second instance that round trips load the saved state into.
    std::unique_ptr<juce::AudioPluginInstance> plugin, probe;
    // The plug-in's state right after loading, as XML; newProgram starts each program from a copy
    // of it.
    std::unique_ptr<juce::XmlElement> fresh;
    std::unique_ptr<AUDIO_PLAYER> audio;
    std::unique_ptr<WATCHDOG> watchdog;
    std::unique_ptr<EDITOR_WINDOW> window;
    // The total area of all displays, which toScreen and outsidePoint keep points within.
    juce::Rectangle<int> screen;
    // Up to 8 saves; once full, save() overwrites a random slot.
    std::vector<SAVED_STATE> saved;
    // A seeded shuffle of all action kinds, sent one after the other as the first steps.
    std::array<int, actionKindCount> firstKinds{};
    // Passed to planSegment and advanced once per new program; it starts at a seeded value.
    int programIndex = 0;
    // The non-finite block count already reported, so afterStep writes a note only when it has
    // grown.
    juce::int64 nonFiniteBlocksSeen = 0;
};

// The weights add up to 100, so each reads as a percentage of steps after the first ones; click is
// 24 in 100. Indexed by action kind, in the order actionName lists the kinds.
const int kindWeights[actionKindCount] = {
    10, // move
    24, // click
    6,  // double click
    6,  // drag short
    5,  // drag long
    4,  // drag ending outside
    8,  // wheel
    12, // key
    7,  // automate
    4,  // save
    4,  // load
    3,  // round trip
    2,  // new program
    3,  // resize
    2,  // close and reopen
};

// figures.steps is raised in runStep after this call, so the first call returns firstKinds[0].
int SOAK::nextKind()
{
    // Every kind once first, in a seeded order, so a short run sends each.
    if (figures.steps < actionKindCount)
        return firstKinds[(size_t)figures.steps];
    int total = 0;
    for (const int w : kindWeights)
        total += w;
    // A weighted draw: pick 12 leaves 2 after move's 10, then falls below zero at click's 24, so
    // click is chosen.
    int pick = random.nextInt(total);
    for (int k = 0; k < actionKindCount; ++k)
    {
        pick -= kindWeights[k];
        if (pick < 0)
            return k;
    }
    return actionClick;
}

// Runs the message loop in slices of at most 10 ms with a beat before each, so a slice that does
// not come back is what the watchdog sees as a hold. pump(25) runs slices of 10, 10 and 5 ms, and
// pump(0) still runs one 1 ms slice.
void SOAK::pump(int milliseconds)
{
    const auto end =
        juce::Time::getMillisecondCounter() + (juce::uint32)juce::jmax(0, milliseconds);
    do
    {
        watchdog->beat();
        const auto now = juce::Time::getMillisecondCounter();
        const int slice = now < end ? (int)juce::jmin<juce::uint32>(10, end - now) : 1;
        message_loop::runFor(slice);
    } while (juce::Time::getMillisecondCounter() < end);
    // The last beat marks the loop as alive when pump returns to the step.
    watchdog->beat();
}

void SOAK::record(const juce::String& action)
{
    // Locked because onStuck reads the ring from the watchdog's thread.
    const std::lock_guard<std::timed_mutex> lock(figuresMutex);
    ring.push_back("step " + juce::String(step.load()) + ": " + action);
    while ((int)ring.size() > ringSize)
        ring.pop_front();
    // The last words are rebuilt after every action, so a crash at any point prints the current
    // ring.
    updateLastWords();
}

void SOAK::updateLastWords()
{
    // Printed if the process dies (a sanitizer's report, a crash): the step it died in and the
    // actions sent before it, as a fault note gives them, then the figures so far.
    figures.wallSeconds = secondsSince(start);
    // Called with figuresMutex held from record(), so the audio figures are merged under the same
    // lock.
    mergeAudioFigures();
    juce::String words;
    words << "\nThe editor soak died during step " << step.load() << " (" << actionName(currentKind)
          << "), seed " << figures.seed << "; the last actions sent:\n";
    for (const auto& line : ring)
        words << "    " << line << "\n";
    words << figures.describe();
    // StderrCapture prints these only if the process dies; they are replaced on the next record().
    StderrCapture::setLastWords(words);
}

void SOAK::addFault(const juce::String& text, bool withActions)
{
    // Callers hold figuresMutex, except at the end of run() once the watchdog is gone.
    if (figures.faultNotes.size() >= maxFaultNotes)
        return;
    juce::String note =
        "step " + juce::String(step.load()) + " (" + actionName(currentKind) + "): " + text;
    // Only the first six notes carry the ring; later notes stay one line.
    if (withActions && figures.faultNotes.size() < notesWithActions)
    {
        note << "\n      the last actions sent:";
        for (const auto& line : ring)
            note << "\n        " << line;
    }
    figures.faultNotes.add(note);
}

// Copies the audio thread's counters into the figures; before the player exists, or after it is
// reset, it leaves them alone.
void SOAK::mergeAudioFigures()
{
    if (audio == nullptr)
        return;
    figures.audioSeconds = audio->seconds();
    figures.blocks = audio->blockCount();
    figures.nonFiniteSamples = audio->nonFiniteSampleCount();
    figures.nonFiniteBlocks = audio->nonFiniteBlockCount();
}

void SOAK::afterStep()
{
    // Collected before the lock is taken; the lock covers only the figures.
    auto found = capture->takeNewAssertions();
    found.addArray(hostAssertions->take());

    const std::lock_guard<std::timed_mutex> lock(figuresMutex);
    for (const auto& line : found)
    {
        ++figures.assertions;
        // Only the first assertion's note carries the actions that led to it.
        addFault(line.trim(), figures.assertions == 1);
    }

    mergeAudioFigures();
    // Written only when the block count has grown since the last note; the first such note carries
    // the actions.
    if (figures.nonFiniteBlocks > nonFiniteBlocksSeen)
    {
        addFault("non-finite output: " + juce::String(figures.nonFiniteSamples) + " samples in " +
                     juce::String(figures.nonFiniteBlocks) +
                     " blocks so far, the last during step " +
                     juce::String(audio->lastNonFiniteStep()),
                 nonFiniteBlocksSeen == 0);
        nonFiniteBlocksSeen = figures.nonFiniteBlocks;
    }

    // Each hold that beat() closed during this step becomes a note with the actions before it.
    for (const auto& hold : watchdog->takeEndedHolds())
    {
        ++figures.holds;
        figures.longestHoldSeconds = juce::jmax(figures.longestHoldSeconds, hold.seconds);
        addFault("the message thread was held " + juce::String(hold.seconds, 1) + " s" +
                     (hold.inputsSent == 0 ? juce::String(" and came back by itself")
                                           : ", until the watchdog's input freed it (" +
                                                 juce::String(hold.inputsSent) +
                                                 " sent, the last: " + hold.lastInput + ")"),
                 true);
    }
}

void SOAK::onStuck(double seconds)
{
    // The watchdog's thread, while the message thread is still inside the plug-in: the
    // figures are written on the message thread, which cannot come back before the exit.
    std::unique_lock<std::timed_mutex> lock(figuresMutex, std::defer_lock);
    (void)lock.try_lock_for(std::chrono::seconds(2));
    // try_lock_for lets the report go ahead after two seconds even if the message thread stays
    // stuck holding the lock.
    figures.stuck = true;
    figures.wallSeconds = secondsSince(start);
    mergeAudioFigures();
    addFault("the message thread has been held " + juce::String(seconds, 1) +
                 " s and the watchdog's input did not free it: the run ends here",
             true);
    // Printed to standard output here, since the figures will not be returned to a caller.
    std::cout << figures.describe() << std::flush;
    std::cout << "The editor soak stopped: the host's message thread never came back. Run it "
                 "again with seed "
              << figures.seed << " to see it." << std::endl;
    // Cleared so the report above is not followed by the message meant for a death inside a step.
    StderrCapture::setLastWords({});
    StderrCapture::replayBeforeDying();
    // std::_Exit ends the process without destructors or atexit handlers, so nothing waits on the
    // message thread that never returned. The exit code is 3.
    std::_Exit(3);
}

// Opens the editor at editorTopLeft. A failure is counted and noted without actions, and leaves
// window null; steps then only record, and runStep tries to open it again.
bool SOAK::openEditor()
{
    juce::String error;
    window = EDITOR_WINDOW::open(*plugin, editorTopLeft, error);
    const std::lock_guard<std::timed_mutex> lock(figuresMutex);
    if (window == nullptr)
    {
        ++figures.editorFailures;
        addFault("the editor did not open: " + error, false);
        return false;
    }
    ++figures.editorOpens;
    return true;
}

// Marked as host work so the load's time is not taken for a hold. The old probe goes first, so at
// most two instances exist at once.
void SOAK::loadProbe()
{
    watchdog->setHostWork(true);
    probe.reset();
    probe = loadKestrun();
    watchdog->setHostWork(false);
}

// atComponent, the target, fx and fy are drawn on every call, used or not, so each call takes the
// same number of draws.
SOAK::AIM SOAK::aim()
{
    // Every draw is made whatever it finds, so the seed gives the same steps.
    const bool atComponent = random.nextFloat() < 0.7f;
    int totalWeight = 0;
    for (const auto& t : aimTargets)
        totalWeight += t.weight;
    int pick = random.nextInt(totalWeight), target = 0;
    // Pick 5 passes toolbar (5 - 4 = 1) and stops at switcher, whose weight 2 exceeds 1.
    while (pick >= aimTargets[target].weight)
        pick -= aimTargets[target++].weight;
    const float fx = random.nextFloat(), fy = random.nextFloat();
    // With no window the minimum editor size stands in, so the aim stays inside any window that
    // opens later.
    const int width = window != nullptr ? window->editor().getWidth() : minWidth;
    const int height = window != nullptr ? window->editor().getHeight() : minHeight;
    if (atComponent)
    {
        const juce::String id = aimTargets[target].id;
        std::optional<juce::Rectangle<int>> area;
        if (id == "corner")
            area = juce::Rectangle<int>(width - 14, height - 14, 14, 14);
        else
        {
            juce::String error;
            // A lookup that fails or gives an empty area falls back to a point anywhere in the
            // editor.
            area = componentBounds(*plugin, id, error);
        }
        if (area && !area->isEmpty())
        {
            ++figures.aimedAtComponents;
            // Scaling by size minus one keeps the point inside the area: a 100-pixel-wide area
            // gives x offsets 0 to 99.
            return {area->getPosition() +
                        juce::Point<int>((int)(fx * (float)(area->getWidth() - 1)),
                                         (int)(fy * (float)(area->getHeight() - 1))),
                    id};
        }
    }
    ++figures.aimedAnywhere;
    return {{(int)(fx * (float)(width - 1)), (int)(fy * (float)(height - 1))}, "anywhere"};
}

// Uses the window's actual position on the screen when it can be read, else where it was opened,
// then clamps to the screen: x 2000 on a screen 1920 wide becomes 1919.
juce::Point<int> SOAK::toScreen(juce::Point<int> inEditor)
{
    auto origin = editorTopLeft;
    if (window != nullptr)
        if (const auto bounds = input.screenBounds(*window))
            origin = bounds->getPosition();
    const auto at = origin + inEditor;
    return {juce::jlimit(screen.getX(), screen.getRight() - 1, at.x),
            juce::jlimit(screen.getY(), screen.getBottom() - 1, at.y)};
}

// side 0 is left, 1 above, 2 right, 3 below. Right and below fall back to left and above when the
// window reaches that screen edge.
juce::Point<int> SOAK::outsidePoint(int side, float along, float depth)
{
    // The window's area on the screen; outside it, a strip on each side where there is room
    // (left and top always: the window opens a little in from the corner).
    const int width = window != nullptr ? window->editor().getWidth() : minWidth;
    const int height = window != nullptr ? window->editor().getHeight() : minHeight;
    const auto area = juce::Rectangle<int>(toScreen({0, 0}), toScreen({width, height}));
    const bool roomRight = area.getRight() < screen.getRight() - 1;
    const bool roomBelow = area.getBottom() < screen.getBottom() - 1;
    if (side == 2 && !roomRight)
        side = 0;
    if (side == 3 && !roomBelow)
        side = 1;
    // Maps f onto low..high; when the strip is empty (high below low), it gives low.
    auto between = [](int low, int high, float f)
    { return low + (int)(f * (float)juce::jmax(0, high - low)); };
    switch (side)
    {
    case 0: // left
        // With the screen at 0 and the window at 8, x lies between 0 and 7 by depth, and y
        // anywhere along the screen's height.
        return {between(screen.getX(), area.getX() - 1, depth),
                between(screen.getY(), screen.getBottom() - 1, along)};
    case 1: // above
        return {between(screen.getX(), screen.getRight() - 1, along),
                between(screen.getY(), area.getY() - 1, depth)};
    case 2: // right
        return {between(area.getRight() + 1, screen.getRight() - 1, depth),
                between(screen.getY(), screen.getBottom() - 1, along)};
    default: // below
        return {between(screen.getX(), screen.getRight() - 1, along),
                between(area.getBottom() + 1, screen.getBottom() - 1, depth)};
    }
}

// Both draws are always made. With none 0.7, 30% of calls give a mask from 1 to 7, each equally
// likely.
int SOAK::drawModifiers(float none)
{
    const float pick = random.nextFloat();
    const int mask = 1 + random.nextInt(7);
    return pick < none ? 0 : mask;
}

// Presses Shift, Ctrl and Alt in that order, with a 5 ms pump after each so the editor sees each
// change.
void SOAK::pressModifiers(int mask)
{
    for (int i = 0; i < 3; ++i)
        if ((mask & (1 << i)) != 0)
        {
            input.keyDown(modifierKeys[i]);
            pump(5);
        }
}

// Releases in the reverse order of pressModifiers.
void SOAK::releaseModifiers(int mask)
{
    for (int i = 2; i >= 0; --i)
        if ((mask & (1 << i)) != 0)
        {
            input.keyUp(modifierKeys[i]);
            pump(5);
        }
}

// With left 0.65 and right 0.25, the middle button gets the remaining 10%.
int SOAK::drawButton(float left, float right)
{
    const float pick = random.nextFloat();
    return pick < left ? x_input::left : (pick < left + right ? x_input::right : x_input::middle);
}

// Recorded even without a window, so the ring shows every step.
void SOAK::move()
{
    const auto target = aim();
    const int steps = 1 + random.nextInt(8);
    const int pause = 8 + random.nextInt(18);
    record("move to " + pointText(target.at) + " in " + target.where + " in " +
           juce::String(steps) + " steps");
    if (window == nullptr)
        return;
    const auto from = input.pointerPosition();
    const auto to = toScreen(target.at);
    for (int i = 1; i <= steps; ++i)
    {
        // Interpolated from the last sent position: from (0, 0) to (80, 40) in 4 steps goes
        // through (20, 10), (40, 20), (60, 30) and (80, 40).
        input.move(from + (to - from) * i / steps);
        pump(pause);
    }
}

void SOAK::click()
{
    const int button = drawButton(0.65f, 0.25f);
    const int mask = drawModifiers(0.7f);
    const auto target = aim();
    const int hold = 10 + random.nextInt(110);
    const int after = 20 + random.nextInt(60);
    // Counted before the window check, so the figures count draws whether or not the input went
    // out.
    ++figures.clicksByButton[(size_t)button];
    countModifiers(mask);
    record(buttonName(button) + " click at " + pointText(target.at) + " in " + target.where +
           ", modifiers " + modifierText(mask) + ", held " + juce::String(hold) + " ms");
    if (window == nullptr)
        return;
    input.move(toScreen(target.at));
    pump(15);
    pressModifiers(mask);
    input.press(button);
    pump(hold);
    input.release(button);
    releaseModifiers(mask);
    pump(after);
}

// Each of the two clicks holds for half the gap and is followed by the full gap; the modifiers
// stay down for both.
void SOAK::doubleClick()
{
    const int button = drawButton(0.8f, 0.1f);
    const int mask = drawModifiers(0.8f);
    const auto target = aim();
    const int gap = 20 + random.nextInt(60);
    const int after = 40 + random.nextInt(60);
    ++figures.clicksByButton[(size_t)button];
    countModifiers(mask);
    record(buttonName(button) + " double click at " + pointText(target.at) + " in " + target.where +
           ", modifiers " + modifierText(mask));
    if (window == nullptr)
        return;
    input.move(toScreen(target.at));
    pump(15);
    pressModifiers(mask);
    for (int i = 0; i < 2; ++i)
    {
        input.press(button);
        pump(gap / 2);
        input.release(button);
        pump(gap);
    }
    releaseModifiers(mask);
    pump(after);
}

void SOAK::drag(int kind)
{
    const int button = drawButton(0.75f, 0.15f);
    const int mask = drawModifiers(0.7f);
    // from, other, the offsets, side, along and depth are drawn for every kind of drag, whichever
    // one it uses.
    const auto from = aim();
    const auto other = aim();
    // Offsets of 2 to 30 pixels, either sign.
    const int dx = (random.nextBool() ? 1 : -1) * (2 + random.nextInt(29));
    const int dy = (random.nextBool() ? 1 : -1) * (2 + random.nextInt(29));
    const int side = random.nextInt(4);
    const float along = random.nextFloat(), depth = random.nextFloat();
    // A short drag moves in 2 to 6 steps, a long one or one ending outside in 6 to 30.
    const int steps = kind == actionDragShort ? 2 + random.nextInt(5) : 6 + random.nextInt(25);
    const int pause = 8 + random.nextInt(15);
    const int hold = 10 + random.nextInt(200);
    ++figures.clicksByButton[(size_t)button];
    countModifiers(mask);

    const auto pressAt = toScreen(from.at);
    juce::Point<int> releaseAt;
    juce::String to;
    if (kind == actionDragShort)
    {
        releaseAt = toScreen(from.at + juce::Point<int>(dx, dy));
        to = "by " + pointText({dx, dy});
    }
    else if (kind == actionDragLong)
    {
        releaseAt = toScreen(other.at);
        to = "to " + pointText(other.at) + " in " + other.where;
    }
    else
    {
        // A point on the screen outside the window, where a menu or drag may still hold the
        // pointer.
        releaseAt = outsidePoint(side, along, depth);
        to = "to " + pointText(releaseAt) + " on the screen, outside the window";
    }
    record(buttonName(button) + " drag from " + pointText(from.at) + " in " + from.where + " " +
           to + " in " + juce::String(steps) + " steps, modifiers " + modifierText(mask));
    if (window == nullptr)
        return;
    input.move(pressAt);
    pump(15);
    pressModifiers(mask);
    input.press(button);
    // The pointer rests 30 ms after the press before moving, so the press registers before any
    // motion.
    pump(30);
    for (int i = 1; i <= steps; ++i)
    {
        input.move(pressAt + (releaseAt - pressAt) * i / steps);
        pump(pause);
    }
    // The button stays down at the end point before it is released.
    pump(hold);
    input.release(button);
    releaseModifiers(mask);
    pump(50);
}

void SOAK::wheel()
{
    const auto target = aim();
    const int mask = drawModifiers(0.65f);
    const float pick = random.nextFloat();
    // 45% up, 45% down, 5% left and 5% right; direction also indexes wheelNotches.
    const int direction = pick < 0.45f ? 0 : (pick < 0.9f ? 1 : (pick < 0.95f ? 2 : 3));
    const int notches = 1 + random.nextInt(6);
    const int gap = 10 + random.nextInt(30);
    // The existing comment's numbers hold when wheelUp is 4.
    const int button = x_input::wheelUp + direction; // 4 up, 5 down, 6 left, 7 right
    figures.wheelNotches[(size_t)direction] += notches;
    countModifiers(mask);
    record(juce::String(notches) + " notches " + buttonName(button) + " at " +
           pointText(target.at) + " in " + target.where + ", modifiers " + modifierText(mask));
    if (window == nullptr)
        return;
    input.move(toScreen(target.at));
    pump(15);
    pressModifiers(mask);
    for (int i = 0; i < notches; ++i)
    {
        input.notch(button);
        pump(gap);
    }
    releaseModifiers(mask);
    pump(30);
}

void SOAK::key()
{
    // Some keys go with the pointer over the curve editor: Delete and the shape shortcuts act
    // on the point under it.
    const bool hover = random.nextFloat() < 0.4f;
    const float fx = random.nextFloat(), fy = random.nextFloat();
    const float pick = random.nextFloat();
    // Letter, shortcut, digit, other key and shift are drawn every time, whichever class is
    // chosen.
    const int letter = random.nextInt(26);
    const int shortcut = random.nextInt((int)sizeof(shortcutLetters));
    const int digit = random.nextInt(10);
    const int other = random.nextInt((int)(sizeof(otherKeys) / sizeof(otherKeys[0])));
    const bool shifted = random.nextFloat() < 0.2f;
    const int after = 20 + random.nextInt(50);

    // The class by its share of the keys sent, then the key.
    static constexpr float classUpTo[keyClassCount] = {0.15f, 0.25f, 0.35f, 0.6f,
                                                       0.7f,  0.77f, 0.92f, 1.0f};
    int keyClass = 0;
    // classUpTo holds cumulative shares: Escape 15%, Return 10%, Delete 10%, shortcut letters 25%,
    // other letters 10%, digits 7%, Ctrl+digit 15%, others 8%. The search stops at keyOther, so
    // the last class catches every remaining pick.
    while (keyClass < keyOther && pick >= classUpTo[keyClass])
        ++keyClass;
    unsigned long keysym = 0;
    int mask = 0;
    switch (keyClass)
    {
    case keyEscape:
        keysym = XK_Escape;
        break;
    case keyReturn:
        keysym = XK_Return;
        break;
    case keyDelete:
        keysym = XK_Delete;
        break;
    case keyShortcutLetter:
        keysym = (unsigned long)shortcutLetters[shortcut];
        break;
    case keyOtherLetter:
        keysym = (unsigned long)('a' + letter);
        break;
    case keyDigit:
        keysym = (unsigned long)('0' + digit);
        break;
    case keyCtrlDigit: // Ctrl+0..7
        // The same digit draw folded to 0..7, so 9 becomes 1.
        keysym = (unsigned long)('0' + digit % 8);
        mask = 2;
        break;
    default:
        keysym = otherKeys[other];
        break;
    }
    // Shift replaces the mask for every class but Ctrl+digit, which keeps Ctrl alone.
    if (shifted && keyClass != keyCtrlDigit)
        mask = 1;
    ++figures.keys[(size_t)keyClass];
    countModifiers(mask);

    juce::Point<int> over;
    juce::String hoverText;
    if (hover)
    {
        juce::String error;
        // The hover position is looked up even without a window, so the recorded line is the same
        // either way.
        if (const auto area = componentBounds(*plugin, "cv_editor", error))
        {
            over = area->getPosition() + juce::Point<int>((int)(fx * (float)area->getWidth()),
                                                          (int)(fy * (float)area->getHeight()));
            hoverText = " over the curve editor at " + pointText(over);
        }
    }
    record("key " + (mask != 0 ? modifierText(mask) + "+" : juce::String()) + keyName(keysym) +
           hoverText);
    if (window == nullptr)
        return;
    if (hoverText.isNotEmpty())
    {
        input.move(toScreen(over));
        pump(20);
    }
    pressModifiers(mask);
    input.keyDown(keysym);
    pump(10);
    input.keyUp(keysym);
    releaseModifiers(mask);
    pump(after);
}

void SOAK::automate(bool recordIt)
{
    const auto& parameters = plugin->getParameters();
    // jmax keeps nextInt from getting 0; with no parameters index 0 is out of range and the step
    // ends after its draws.
    const int index = random.nextInt(juce::jmax(1, parameters.size()));
    const float draw = random.nextFloat();
    const bool fromAudio = random.nextBool();
    if (index >= parameters.size())
        return;
    auto* parameter = parameters[index];
    // Two-step parameters get 0 or 1, from the same draw as the value of other parameters.
    const float value = parameter->getNumSteps() == 2 ? (draw < 0.5f ? 0.0f : 1.0f) : draw;
    const auto text = "automation: " + parameter->getName(40) + " to " + juce::String(value, 3) +
                      " from the " + (fromAudio ? "audio" : "message") + " thread";
    if (recordIt)
        record(text);
    if (fromAudio)
    {
        ++figures.automationOnAudioThread;
        // Queued for the audio thread, which sets it before its next block unless the queue is
        // full or automation is held.
        audio->automate(index, value);
    }
    else
    {
        ++figures.automationOnMessageThread;
        parameter->setValue(value);
    }
    pump(20 + random.nextInt(60));
}

void SOAK::save(bool recordIt)
{
    // 30% of saves take the host's blob from getStateInformation, the rest the state through
    // getPluginState.
    const bool throughWrapper = random.nextFloat() < 0.3f;
    // Drawn every time; used only once eight saves exist.
    const int slot = random.nextInt(8);
    if (recordIt)
        record(juce::String("state save") + (throughWrapper ? " (the host's blob)" : ""));
    SAVED_STATE state;
    state.throughWrapper = throughWrapper;
    if (throughWrapper)
        plugin->getStateInformation(state.bytes);
    else
        state.bytes = getPluginState(*plugin);
    ++figures.saves;
    if (saved.size() < 8)
        saved.push_back(std::move(state));
    else
        saved[(size_t)slot] = std::move(state);
    pump(10 + random.nextInt(40));
}

void SOAK::load(bool recordIt)
{
    // Drawn before any save(false), so that save's draws follow it.
    const int pick = random.nextInt(8);
    if (saved.empty())
        save(false);
    // Wraps the pick onto the saves there are: pick 5 with three saves loads save 2.
    const auto& state = saved[(size_t)pick % saved.size()];
    if (recordIt)
        record("state load of save " + juce::String(pick % (int)saved.size()) +
               (state.throughWrapper ? " (the host's blob)" : ""));
    // A state goes back the way it was saved, so the host's blob is never fed to setPluginState.
    if (state.throughWrapper)
        plugin->setStateInformation(state.bytes.getData(), (int)state.bytes.getSize());
    else
        setPluginState(*plugin, state.bytes);
    ++figures.loads;
    pump(30 + random.nextInt(120));
}

void SOAK::roundTrip()
{
    // Checked before the counter rises, so round trips 0, 5, 10 and so on load the state into a
    // new instance.
    const bool newProbe = figures.roundTrips % 5 == 0;
    record(juce::String("state round trip: save, load into the same instance and into ") +
           (newProbe ? "a new one" : "a second one") + ", save again, compare");
    ++figures.roundTrips;
    // The audio thread's automation would change what the second save finds.
    audio->holdAutomation(true, [this](int ms) { pump(ms); });
    // The state is saved, loaded back into the same instance and saved again while automation is
    // held; the probe gets the first save.
    const auto before = getPluginState(*plugin);
    setPluginState(*plugin, before);
    const auto again = getPluginState(*plugin);
    audio->holdAutomation(false, {});
    // Loaded outside the automation hold, since a load can take long.
    if (newProbe || probe == nullptr)
        loadProbe();
    juce::MemoryBlock elsewhere;
    if (probe != nullptr)
    {
        setPluginState(*probe, before);
        elsewhere = getPluginState(*probe);
    }
    pump(20);
    // Locked for addFault and the figures, which onStuck may read.
    const std::lock_guard<std::timed_mutex> lock(figuresMutex);
    if (again != before)
    {
        ++figures.stateMismatches;
        addFault("the saved state did not reload to the same bytes in the same instance: " +
                     stateDifference(before, again).lines.joinIntoString("; "),
                 figures.stateMismatches == 1);
    }
    if (probe != nullptr && elsewhere != before)
    {
        const auto difference = stateDifference(before, elsewhere);
        // A difference counts as by design only when no element, text or bytes differ and every
        // differing attribute is in keysNotLoadedByDesign.
        bool byDesign = !difference.structural;
        for (const auto& attribute : difference.attributes)
            byDesign = byDesign && isNotLoadedByDesign(attribute);
        if (byDesign)
        {
            ++figures.roundTripsDifferingByDesign;
            figures.keysDifferingByDesign.mergeArray(difference.attributes);
        }
        else
        {
            ++figures.stateMismatches;
            addFault(juce::String("the saved state did not reload to the same bytes in ") +
                         (newProbe ? "a new instance: " : "a second instance: ") +
                         difference.lines.joinIntoString("; "),
                     figures.stateMismatches == 1);
        }
    }
}

void SOAK::newProgram(bool recordIt)
{
    // The plan draws from the soak's random stream, so programs follow from the seed.
    const auto plan = soak::planSegment(random, programIndex++, nullptr);
    // Every program starts from the plug-in's default state, so nothing from the last program
    // carries over.
    auto program = std::make_unique<juce::XmlElement>(*fresh);
    soak::writeProgram(*program, plan, random);
    if (recordIt)
        record(juce::String("new program with ") + soak::focusName(plan.focus) +
               " in focus, loaded as a host restore");
    juce::MemoryBlock bytes;
    juce::AudioProcessor::copyXmlToBinary(*program, bytes);
    // Loaded as XML in JUCE's binary form through setPluginState, as a host restores a session.
    setPluginState(*plugin, bytes);
    ++figures.programs;
    pump(60 + random.nextInt(140));
}

void SOAK::resize()
{
    // Uniform over the editor's limits, both ends included: width 599 to 1920, height 599 to 1080.
    const int width = minWidth + random.nextInt(maxWidth - minWidth + 1);
    const int height = minHeight + random.nextInt(maxHeight - minHeight + 1);
    record("host resize to " + juce::String(width) + " x " + juce::String(height));
    if (window == nullptr)
        return;
    // A beat right before, so the watchdog measures a slow resize from its start.
    watchdog->beat();
    window->resize(width, height);
    ++figures.resizes;
    pump(20);
}

void SOAK::reopen()
{
    // Below 0.2 a state load (20%), up to 0.35 a new program (15%), up to 0.5 automation (15%),
    // otherwise nothing happens while the editor is closed.
    const float pick = random.nextFloat();
    const int closedFor = 50 + random.nextInt(300);
    const juce::String meanwhile =
        pick < 0.2f ? "a state load"
                    : (pick < 0.35f ? "a new program" : (pick < 0.5f ? "automation" : ""));
    record("editor closed for " + juce::String(closedFor) + " ms" +
           (meanwhile.isNotEmpty() ? ", " + meanwhile + " meanwhile," : juce::String()) +
           " and opened again");
    watchdog->beat();
    // Released before the window goes, so no button or key stays down across the reopen.
    input.releaseEverything();
    window.reset();
    pump(closedFor / 2);
    // Passed false because the line recorded above already names what happens meanwhile.
    if (pick < 0.2f)
        load(false);
    else if (pick < 0.35f)
        newProgram(false);
    else if (pick < 0.5f)
        automate(false);
    pump(closedFor / 2);
    watchdog->beat();
    openEditor();
    pump(20);
}

void SOAK::runStep(int kind)
{
    currentKind = kind;
    {
        // Counted under the lock, since onStuck prints these counts from the watchdog's thread.
        const std::lock_guard<std::timed_mutex> lock(figuresMutex);
        ++figures.actions[(size_t)kind];
        ++figures.steps;
    }
    // An editor that failed to open is tried again before anything else.
    if (window == nullptr && kind != actionReopen)
    {
        record("editor opened again");
        watchdog->beat();
        openEditor();
        pump(20);
    }
    switch (kind)
    {
    case actionMove:
        return move();
    case actionClick:
        return click();
    case actionDoubleClick:
        return doubleClick();
    case actionDragShort:
    case actionDragLong:
    case actionDragOutside:
        return drag(kind);
    case actionWheel:
        return wheel();
    case actionKey:
        return key();
    case actionAutomate:
        return automate(true);
    case actionSave:
        return save(true);
    case actionLoad:
        return load(true);
    case actionRoundTrip:
        return roundTrip();
    case actionNewProgram:
        return newProgram(true);
    case actionResize:
        return resize();
    default:
        return reopen();
    }
}

void SOAK::run()
{
    figures.seed = options.seed;
    start = SteadyClock::now();

    // Preset writes go to a folder of the run's own; the update check meets a silent server.
    const TEMP_HOME home;
    const SILENT_SERVER server;
    capture = std::make_unique<StderrCapture>();
    hostAssertions = std::make_unique<HostAssertionLog>();

    screen = juce::Desktop::getInstance().getDisplays().getTotalBounds(false);
    // A fixed size stands in when the desktop reports no displays.
    if (screen.isEmpty())
        screen = {0, 0, 1280, 1024};
    watchdog = std::make_unique<WATCHDOG>(input, options, juce::Point<int>(2, 2),
                                          [this](double seconds) { onStuck(seconds); });

    // The first load is host work too, so its time is not taken for a hold.
    watchdog->setHostWork(true);
    plugin = loadKestrun();
    watchdog->setHostWork(false);
    if (plugin == nullptr)
        return;
    {
        const auto bytes = getPluginState(*plugin);
        // Parsed once; newProgram copies it for every program it writes.
        fresh = juce::AudioProcessor::getXmlFromBinary(bytes.getData(), (int)bytes.getSize());
    }
    if (fresh == nullptr)
    {
        ADD_FAILURE() << "the plug-in's state is not XML";
        return;
    }

    for (int k = 0; k < actionKindCount; ++k)
        firstKinds[(size_t)k] = k;
    // A Fisher-Yates shuffle with the soak's random, so the first actionKindCount steps send each
    // kind once in a seeded order.
    for (int k = actionKindCount - 1; k > 0; --k)
        std::swap(firstKinds[(size_t)k], firstKinds[(size_t)random.nextInt(k + 1)]);

    programIndex = random.nextInt(soak::focusCount);
    const double rates[] = {44100.0, 48000.0, 96000.0};
    figures.sampleRate = rates[random.nextInt(3)];
    // 70% of runs start from a generated program, the rest from the plug-in's default state.
    if (random.nextFloat() < 0.7f)
        newProgram(false);
    // Started after any first program is in place, so the first blocks process it. The audio
    // thread's own random seed is derived from the run's seed, so its draws follow from the seed
    // too.
    audio = std::make_unique<AUDIO_PLAYER>(*plugin, figures.sampleRate, options.seed * 7919, step);
    openEditor();

    double nextProgressAt = 30.0;
    // Runs until the wall time is up, but never fewer steps than there are kinds, so a short run
    // still sends each kind once.
    while (secondsSince(start) < options.wallSeconds || figures.steps < actionKindCount)
    {
        runStep(nextKind());
        afterStep();
        // Raised after afterStep, so notes written there carry the step in which the fault
        // appeared.
        step.fetch_add(1);
        // A progress line every 30 s of wall time, when the options give a callback.
        if (options.progress && secondsSince(start) >= nextProgressAt)
        {
            nextProgressAt += 30.0;
            options.progress(minutes(secondsSince(start)) + " min: " + juce::String(figures.steps) +
                             " steps, " + minutes(figures.audioSeconds) + " min of audio, " +
                             juce::String(figures.editorOpens) + " editor opens, " +
                             juce::String(figures.faults()) + " faults");
        }
    }

    // The teardown order matters: input is released and the editor closed first, the audio thread
    // stops before a last afterStep collects what it left, then the instances go, and the watchdog
    // stops last among the threads.
    input.releaseEverything();
    window.reset();
    pump(50);
    {
        const std::lock_guard<std::timed_mutex> lock(figuresMutex);
        mergeAudioFigures();
    }
    // Joins the audio thread and releases the plug-in's resources; the figures merged above are
    // its final counts.
    audio.reset();
    afterStep();
    probe.reset();
    plugin.reset();
    {
        const std::lock_guard<std::timed_mutex> lock(figuresMutex);
        figures.wallSeconds = secondsSince(start);
    }
    // With the watchdog gone no other thread touches the figures, so the loop below adds notes
    // without the lock.
    watchdog.reset();
    // Whatever the plug-in logged on its way out.
    for (const auto& line : capture->takeNewAssertions())
    {
        ++figures.assertions;
        addFault(line.trim(), false);
    }
    hostAssertions.reset();
    capture.reset();
}

} // namespace

// Names match kindWeights by index; kinds out of range give "?".
const char* actionName(int kind)
{
    static const char* const names[actionKindCount] = {
        "move",        "click",       "double click",
        "short drag",  "long drag",   "drag ending outside",
        "wheel",       "key",         "automation",
        "state save",  "state load",  "state round trip",
        "new program", "host resize", "editor close and reopen"};
    return kind >= 0 && kind < actionKindCount ? names[kind] : "?";
}

// Builds the report: totals, audio played, actions by kind, buttons, wheel, keys and modifiers,
// aiming, host work, then the faults with their notes, and the round trips that differed only by
// design. clicksByButton is indexed by X button number, 1 to 3 for left, middle and right;
// wheelNotches by direction 0 to 3; inputByModifiers by mask 0 to 7.
juce::String EditorSoakFigures::describe() const
{
    juce::String text;
    text << "Editor soak, seed " << seed << ": " << minutes(wallSeconds) << " min of wall time, "
         << steps << " steps\n";
    text << "  audio played: " << minutes(audioSeconds) << " min at " << juce::String(sampleRate, 0)
         << " Hz in " << blocks << " blocks\n";
    text << "  actions:";
    for (int k = 0; k < actionKindCount; ++k)
        text << (k == 0 ? " " : ", ") << actionName(k) << " " << actions[(size_t)k];
    text << "\n  buttons (clicks, double clicks, drags): left " << clicksByButton[1] << ", middle "
         << clicksByButton[2] << ", right " << clicksByButton[3] << "; wheel notches: up "
         << wheelNotches[0] << ", down " << wheelNotches[1] << ", left " << wheelNotches[2]
         << ", right " << wheelNotches[3] << "\n";
    static const char* const keyClassNames[keyClassCount] = {
        "Escape",        "Return", "Delete",     "shortcut letters",
        "other letters", "digits", "Ctrl+digit", "others"};
    text << "  keys:";
    for (int k = 0; k < keyClassCount; ++k)
        text << (k == 0 ? " " : ", ") << keyClassNames[k] << " " << keys[(size_t)k];
    text << "\n  modifiers held (clicks, drags, wheel, keys):";
    for (int m = 0; m < 8; ++m)
        text << (m == 0 ? " " : ", ") << modifierText(m) << " " << inputByModifiers[(size_t)m];
    text << "\n  aimed at the editor's components " << aimedAtComponents
         << " times, anywhere in the window " << aimedAnywhere << " times\n";
    text << "  host: automation " << automationOnMessageThread << " on the message thread and "
         << automationOnAudioThread << " on the audio thread (besides its own); editor opens "
         << editorOpens << ", resizes " << resizes << "; state saves " << saves << ", loads "
         << loads << ", round trips " << roundTrips << ", new programs " << programs << "\n";
    text << "  faults: " << faults() << " (message thread held: " << holds;
    if (holds > 0)
        text << ", the longest " << juce::String(longestHoldSeconds, 1) << " s";
    if (stuck)
        text << ", and never freed: the run stopped";
    text << "; non-finite samples: " << nonFiniteSamples << " in " << nonFiniteBlocks
         << " blocks; JUCE assertions: " << assertions
         << "; states that did not reload to the same bytes: " << stateMismatches
         << "; editor failures: " << editorFailures << ")\n";
    for (const auto& line : faultNotes)
        text << "    " << line << "\n";
    if (roundTripsDifferingByDesign > 0)
        text << "  not a fault: " << roundTripsDifferingByDesign
             << " round trips into another instance differed only in keys a load leaves alone "
                "by design ("
             << keysDifferingByDesign.joinIntoString(", ") << ")\n";
    return text;
}

// The soak fills the figures in place and they are returned after run(), also when the plug-in did
// not load or its state was not XML, with only the seed set then.
EditorSoakFigures runEditorSoak(const EditorSoakOptions& options)
{
    EditorSoakFigures figures;
    SOAK soak(options, figures);
    soak.run();
    return figures;
}

} // namespace kestrun::host::test::editor_soak
