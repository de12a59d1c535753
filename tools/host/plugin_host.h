#pragma once

// Offline hosting of a VST3 bundle through JUCE's VST3PluginInstance: load, describe, set
// parameters, move state in and out, render audio. Shared by the kestrun_host tool and the
// host integration tests.
//
// Threads: everything here is [message] unless tagged otherwise. Audio is processed on a
// separate thread, as in a real host: the plug-in ignores parameter changes that arrive on the
// message thread, so a render on the message thread would silently drop every --param.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestrun::host
{

// The shared library inside a .vst3 bundle: Contents/<machine>-linux/<name>.so.
juce::File bundleLibrary(const juce::File& bundle);

// Loads the first plug-in class found in a .vst3 bundle. On failure returns nullptr and sets
// `error` to one line naming the bundle and the reason.
std::unique_ptr<juce::AudioPluginInstance> loadBundle(const juce::File& bundle,
                                                      juce::String& error);

// Parses a whole string as a finite number; nullopt for anything else ("1.5x", "", "nan").
std::optional<double> parseNumber(const juce::String& text);

// A number for messages: "2", "-0.25", "44100" (at most six decimals, no trailing zeros).
juce::String formatNumber(double value);

// The ID a VST3 host sees for a JUCE parameter ID: JUCE's VST3 wrapper hashes the string and
// clears the top bit (JUCE_USE_STUDIO_ONE_COMPATIBLE_PARAMETERS, on by default).
juce::String hostIdForParameterId(const juce::String& parameterId);

struct ParameterInfo
{
    int index = 0;
    juce::String hostId; // decimal VST3 ParamID, as getParameterID() returns it
    juce::String name;
    bool isBoolean = false;
    // Real range and default as the plug-in prints them; NaN when its text is not a number.
    double minValue = 0.0;
    double maxValue = 1.0;
    double defaultValue = 0.0;
    float defaultNormalised = 0.0f;
    juce::String label;
    bool automatable = false;
};

struct BusInfo
{
    bool isInput = true;
    juce::String name;
    int channels = 0; // of the bus's layout when enabled, so a disabled bus still shows its width
    bool enabled = false;
};

std::vector<ParameterInfo> describeParameters(juce::AudioPluginInstance& plugin);
std::vector<BusInfo> describeBuses(const juce::AudioPluginInstance& plugin);

// Finds a parameter by its JUCE string ID (through the wrapper's hash) or, failing that, by
// its exact name or its decimal host ID.
juce::AudioProcessorParameter* findParameter(juce::AudioPluginInstance& plugin,
                                             const juce::String& parameterId);

// Converts a value in the parameter's real range (or on/off/true/false for a bool) to the
// normalised value the host sends. Returns nullopt and sets `error` when the text is not a
// number or lies outside the range.
std::optional<float> toNormalised(juce::AudioProcessorParameter& parameter,
                                  const juce::String& valueText, juce::String& error);

struct ParameterSetting
{
    juce::AudioProcessorParameter* parameter = nullptr;
    float normalised = 0.0f;
};

// Parses "id=value" against the plug-in's parameters.
std::optional<ParameterSetting> parseParameterSetting(juce::AudioPluginInstance& plugin,
                                                      const juce::String& assignment,
                                                      juce::String& error);

// Enables or disables every input bus after the main one (Kestrun's side-chain), keeping each
// bus's own width. Returns false with `error` set when the plug-in refuses the layout.
bool setSidechainEnabled(juce::AudioPluginInstance& plugin, bool enabled, juce::String& error);

// The plug-in's own state bytes. The hosted wrapper's blob is XML holding the VST3 component
// and controller streams; the plug-in's bytes are the component stream minus the private-data
// trailer that JUCE's VST3 wrapper appends.
juce::MemoryBlock getPluginState(juce::AudioPluginInstance& plugin);

// Hands `rawState` to the plug-in's own setStateInformation, exactly as given.
void setPluginState(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& rawState);

// Applies a state file: a hosted-wrapper blob (as AudioPluginInstance::getStateInformation
// writes) is restored as such, XML text (a preset file, a state written by hand) goes to the
// plug-in as JUCE's binary XML, anything else as raw bytes.
bool loadStateFile(juce::AudioPluginInstance& plugin, const juce::File& file, juce::String& error);

// True for the one JUCE assertion that headless VST3 hosting always logs. A JUCE plug-in on
// Linux runs its own message thread until a host run loop is attached, which happens only
// when an editor opens; so its restartComponent calls (latency changes among them) arrive
// from that thread, and JUCE 7.0.5's VST3HostContext::restartComponent asserts before it
// defers the call to the host's message thread, which copes.
bool isExpectedHostingAssertion(const juce::String& logMessage);

// Runs the message loop for about `milliseconds`, so that asynchronous notifications from the
// plug-in (latency changes above all) reach the host.
void pumpMessageLoop(int milliseconds);

// The latency the plug-in reports right now, asked directly through its VST3 IAudioProcessor;
// nullopt if the instance is not a VST3 one. Call only while no block is being processed.
std::optional<int> queryPluginLatency(juce::AudioPluginInstance& plugin);

// Runs the message loop until the hosted instance's getLatencySamples() agrees with the
// plug-in's own report and that report has held still for a moment, for at most
// `timeoutMilliseconds`, and returns the hosted value. A plug-in announces a new latency from
// its message thread, possibly a little after the block that found it; only this loop delivers
// it to the host.
int settleReportedLatency(juce::AudioPluginInstance& plugin, int timeoutMilliseconds = 5000);

// A transport that is always playing: 120 bpm, 4/4, position advancing with each block.
// Without one, the plug-in's tempo-synced parts never run.
class PlayingTransport final : public juce::AudioPlayHead
{
  public:
    explicit PlayingTransport(double sampleRate, double bpm = 120.0);

    juce::Optional<PositionInfo> getPosition() const override; // [audio]
    void advance(int numSamples);                              // [audio]

  private:
    double sampleRate;
    double bpm;
    juce::int64 samplePosition = 0;
};

struct RenderSettings
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    // Block sizes taken in turn, over and over; empty: blockSize for every block.
    std::vector<int> blockSizes;
    // Called on the audio thread right before and right after each processBlock call, with the
    // block's index and size: automation goes in before, and the pair brackets exactly one call.
    std::function<void(int block, int numSamples)> beforeBlock, afterBlock;
    std::vector<ParameterSetting> parameters; // delivered with the first block
    // Drop the first `latency` output samples, so the output lines up with the input and has
    // its length. Off: keep them, and the output is longer by the latency.
    bool compensateLatency = true;
};

struct RenderResult
{
    juce::AudioBuffer<float> output; // main output bus channels
    int latencySamples = 0;          // as reported once the input had been processed
    juce::String error;
};

// Prepares `plugin` and renders `input` (main input bus) and `sidechain` (the second input
// bus, when enabled; may be null) through it. A mono input feeds both channels of a stereo bus.
// After the input, silence is fed until the reported latency's worth of tail has come out.
RenderResult render(juce::AudioPluginInstance& plugin, const juce::AudioBuffer<float>& input,
                    const juce::AudioBuffer<float>* sidechain, const RenderSettings& settings);

struct AudioFile
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

// Reads a whole audio file in any of JUCE's basic formats (WAV, AIFF).
std::optional<AudioFile> readAudioFile(const juce::File& file, juce::String& error);

// Writes a WAV file (32-bit float or 24-bit) through a temporary file, so a failed write never
// destroys an existing file.
bool writeWavFile(const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                  int bitsPerSample, juce::String& error);

struct PluginSummary
{
    juce::String name;
    juce::String vendor;
    juce::String version;
    std::vector<BusInfo> buses;
    std::vector<ParameterInfo> parameters;
    bool hasBypassParameter = false;
    juce::String bypassParameterName;
    int latencyAfterPrepare = 0;
    int latencyAfterFirstBlock = 0;
};

// Describes the plug-in, preparing it at `sampleRate` and processing one silent block on an
// audio thread to read the latency the plug-in settles on.
PluginSummary describePlugin(juce::AudioPluginInstance& plugin, double sampleRate = 44100.0,
                             int blockSize = 512);

} // namespace kestrun::host
