/*
 * Measures what a hosted plug-in costs while it plays in real time. A background thread feeds it
 * noise block by block, paced to the wall clock, while the message thread can open, resize and
 * click the editor, then warms up and runs the message loop for the measured span. The figures are
 * differences in process CPU time, wall time and audio time across that span only. The player's
 * lifetime brackets all of this: its constructor prepares the plug-in and starts the thread, and
 * its destructor stops the thread before releasing the plug-in.
 */
#include "live_play.h"
#include "noise.h"
#include "editor_window.h"
#include "plugin_host.h"

#include <atomic>
#include <chrono>
#include <sys/resource.h>
#include <thread>

namespace kestrun::host
{
namespace
{
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// RUSAGE_SELF covers every thread of the process, so the figure includes the audio thread, the
// message thread and any threads the plug-in starts.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return (double)t.tv_sec + 1.0e-6 * (double)t.tv_usec; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Noise at -12 dBFS in blocks of 512 at 48 kHz, paced to real time, until destroyed.
class REAL_TIME_PLAYER
{
  public:
    explicit REAL_TIME_PLAYER(juce::AudioPluginInstance& pluginToUse)
        : plugin(pluginToUse), transport(rate)
    {
        fillNoise(noise, noiseLength, 1);
        // The play head and prepareToPlay are both set before the thread starts, so the first
        // processBlock sees a prepared plug-in.
        plugin.setPlayHead(&transport);
        plugin.prepareToPlay(rate, blockSize);
        // At least two channels, so both noise channels have a place even when the plug-in reports
        // fewer.
        buffer.setSize(
            juce::jmax(2, plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels()),
            blockSize);
        thread = std::thread([this] { run(); });
    }

    ~REAL_TIME_PLAYER()
    {
        // The thread is joined before releaseResources, so processBlock never runs on a released
        // plug-in.
        quit.store(true);
        thread.join();
        plugin.releaseResources();
        plugin.setPlayHead(nullptr);
    }

    double seconds() const { return (double)samples.load() / rate; }

  private:
    void run()
    {
        const auto start = Clock::now();
        juce::MidiBuffer midi;
        for (juce::int64 block = 0; !quit.load(); ++block)
        {
            buffer.clear();
            // The offset steps by 512 modulo 130560: block 255 wraps back to 0, and the largest
            // offset, 130048, plus 512 still ends inside the 131072-sample noise.
            const int offset = (int)((block * blockSize) % (noiseLength - blockSize));
            for (int ch = 0; ch < juce::jmin(2, plugin.getChannelCountOfBus(true, 0)); ++ch)
            {
                const int dest = plugin.getChannelIndexInProcessBlockBuffer(true, 0, ch);
                if (dest >= 0 && dest < buffer.getNumChannels())
                    buffer.copyFrom(dest, 0, noise, ch, offset, blockSize);
            }
            // Cleared each block because the plug-in may have left events in the buffer.
            midi.clear();
            plugin.processBlock(buffer, midi);
            transport.advance(blockSize);
            samples.fetch_add(blockSize);
            // After 100 blocks, 51200 samples come to about 1.067 s; if 0.9 s has passed, the
            // thread sleeps about 0.167 s. When it falls behind, it does not sleep and catches up.
            const double ahead = seconds() - secondsSince(start);
            if (ahead > 0.0)
                std::this_thread::sleep_for(std::chrono::duration<double>(ahead));
        }
    }

    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512, noiseLength = 1 << 17;
    juce::AudioPluginInstance& plugin;
    PlayingTransport transport;
    juce::AudioBuffer<float> noise, buffer;
    std::atomic<bool> quit{false};
    std::atomic<juce::int64> samples{0};
    std::thread thread;
};
} // namespace

LivePlayFigures playLive(juce::AudioPluginInstance& plugin, const LivePlaySettings& settings)
{
    LivePlayFigures figures;
    REAL_TIME_PLAYER player(plugin);
    // Declared after the player, so on return the editor closes while audio still plays, and only
    // then does the player stop.
    std::unique_ptr<EDITOR_WINDOW> window;
    if (settings.editorOpen)
    {
        // The pointer is parked at the screen corner before the editor opens at (1, 1), so the
        // pointer does not start over the editor.
        juce::Desktop::setMousePosition({0, 0});
        window = EDITOR_WINDOW::open(plugin, {1, 1}, figures.error);
        // On an early return the measured figures keep their defaults and figures.error says why;
        // the player's destructor still stops the audio.
        if (window == nullptr)
            return figures;
        if (settings.size)
            window->resize(settings.size->getWidth(), settings.size->getHeight());
        pumpMessageLoop(200);
        if (settings.click)
        {
            if (!clickComponent(*window, plugin, *settings.click, figures.error))
                return figures;
            // Away from the editor, so no hover state stays.
            juce::Desktop::setMousePosition({0, 0});
        }
        figures.editorBounds = window->editor().getLocalBounds();
    }
    // Warm-up time runs the message loop and audio but falls before the baselines, so it is left
    // out of every figure.
    pumpMessageLoop((int)(1000.0 * settings.warmUpSeconds));

    const auto cpu0 = processCpuSeconds();
    const auto audio0 = player.seconds();
    const auto start = Clock::now();
    pumpMessageLoop((int)(1000.0 * settings.seconds));
    figures.cpuSeconds = processCpuSeconds() - cpu0;
    figures.wallSeconds = secondsSince(start);
    figures.audioSeconds = player.seconds() - audio0;
    return figures;
}

} // namespace kestrun::host
