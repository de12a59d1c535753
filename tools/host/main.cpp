// kestrun_host: loads a VST3 bundle offline to describe it, render audio through it, or take
// a picture of its editor.

#include "plugin_host.h"
#include "render_report.h"
#include "live_play.h"
#include "snapshot.h"
#include "x_display.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace
{

using namespace kestrun::host;

// Exit codes as the usage text states them; success returns 0 directly. Usage mistakes are kept
// apart from runtime failures so scripts can tell a bad command line from a plug-in that would not
// load or render.
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

// Printed by main for --help, -h, "help" or no arguments at all. The option lists here must match
// what checkArgumentsFitTheCommand accepts for each command, or the help will promise combinations
// the parser refuses.
const char* const usageText =
    R"(kestrun_host: load a VST3 plug-in offline, describe it, render audio through it, or
take a picture of its editor.

Usage:
  kestrun_host info <bundle.vst3> [--rate R] [--block B]
  kestrun_host render <bundle.vst3> <in> <out.wav> [options]
  kestrun_host snapshot <bundle.vst3> <out.png> [--state <file>] [--size WxH]
                        [--frames N] [--component <id> | --click <id>[@x,y]
                        [--button left|middle|right]] [--input <file>
                        [--sidechain <file>]]
  kestrun_host play <bundle.vst3> [--state <file>] [--seconds S] [--closed]
                    [--size WxH] [--click <id>[@x,y] [--button left|middle|right]]
  kestrun_host --help

info prints the name, vendor, version, buses, the parameters in host order and the
latency: after prepareToPlay and after one processed block, each once the message loop has
delivered the plug-in's updates.

render options:
  --state <file>        load this state first: a JUCE host's state blob, the plug-in's
                        own state bytes (given unchanged to its setStateInformation), or
                        its state as XML text (a preset file), given as JUCE's binary XML
  --param <id>=<value>  set a parameter by ID (or name, or host ID) to a value in its real
                        range; on/off parameters take 1/0, on/off or true/false. Repeatable,
                        and one --param may be followed by several id=value words.
  --sidechain <file>    feed this file to the side-chain input; without it the side-chain
                        bus is disabled
  --rate <Hz>           process at this rate (default: the input file's rate). Nothing is
                        resampled: the samples are played at this rate, so a rate unlike the
                        file's shifts pitch and tempo, and the output is written at this rate.
  --block <n>           block size in samples (default 512)
  --bits <24|32>        output WAV sample format: 32 = float (default), 24 = integer
  --keep-latency        keep the plug-in's latency at the start of the output; by default
                        it is dropped so the output lines up with the input
  --save-state <file>   after rendering, write the plug-in's own state bytes to this file

Input files: WAV or AIFF, mono (fed to every input channel) or as many channels as the
input bus. The output has the plug-in's output channel count. The transport plays at
120 bpm in 4/4 from the start of the file. After the input, silence is fed until the
reported latency's worth of tail has come out. Parameters arrive with the first block.

snapshot opens the plug-in's editor in a window on the X display ($DISPLAY; without a
screen run it under xvfb-run -a -s "-screen 0 2560x1440x24"), lets it refresh for N display
frames (default 10) and writes what the display shows of the window as a PNG.
  --state <file>        load this state first (as for render)
  --size WxH            resize the window as a host would; the editor's own limits apply
  --frames N            display frames to run before the picture (0 to 100000)
  --component <id>      only the editor's child with this component ID, e.g. scope,
                        cv_container, cv_editor, toolbar, right, botmx
  --input <file>        render this file through the plug-in first (as render does, playing
                        at 120 bpm), so the editor shows what it left: the scope its last loop
  --sidechain <file>    with --input: feed this file to the side-chain input
  --click <id>[@x,y]    click the editor's child with this component ID (at x,y as
                        fractions of its size, default its centre) through the display, run
                        N more frames and take every window shown (the editor and the menu
                        or dialog the click opened); needs XTEST
  --button <b>          the button --click uses: left (default), middle or right

play feeds noise through the plug-in at the pace of real time (48 kHz, blocks of 512,
the transport playing) with its editor open in a window on the X display, or --closed
without it, and after 2 s prints the process's CPU time (user and system, every thread)
over the next S seconds (default 10) of wall time. --size and --click act on the editor
as for snapshot, before the 2 s.

Exit status: 0 success, 1 failure, 2 bad arguments; every failure prints one line on stderr.
)";

// Keeps the tool's stderr to real problems: the one assertion every headless VST3 host sees
// is dropped, anything else JUCE logs (other assertions included) is shown.
class StderrLogger final : public juce::Logger
{
    // Every JUCE log line, jassert messages included, arrives here once main has installed this
    // logger. Only the message that isExpectedHostingAssertion recognises is swallowed.
    void logMessage(const juce::String& message) override
    {
        if (!isExpectedHostingAssertion(message))
            std::cerr << message << "\n";
    }
};

// Thrown by the argument parser and caught only in main, which prints the message and exits with
// exitUsage. Nothing is loaded before parsing finishes.
struct UsageError
{
    juce::String message;
};

// Filled in argument order by readArgument. The defaults below double as "not given" markers:
// checkArgumentsFitTheCommand treats any value other than these as an option the user passed.
struct Options
{
    juce::String command;
    juce::StringArray positional;
    std::optional<double> sampleRate;
    int blockSize = 512;
    int bits = 32;
    bool keepLatency = false;
    juce::String stateFile;
    juce::String saveStateFile;
    juce::String sidechainFile;
    juce::String inputFile;
    juce::StringArray parameters;
    std::optional<juce::Rectangle<int>> size;
    int frames = 10;
    juce::String componentId;
    std::optional<SnapshotSettings::CLICK> click;
    // X button number, 1 = left; --button maps left, middle and right to 1, 2 and 3.
    int clickButton = 1;
    double seconds = 10.0;
    bool closed = false;
};

// Reads the option or positional argument at `i` into `options`, moving `i` past the values it
// takes.
void readArgument(const juce::StringArray& args, int& i, Options& options)
{
    // Takes the word after the option as its value and advances `at` past it. A following word
    // that starts with "--" counts as a missing value, so "--state --rate 48000" fails instead of
    // loading a file named "--rate". A single-dash word such as "-x" is still taken as a value.
    auto valueFor = [&](int& at) -> juce::String
    {
        if (at + 1 >= args.size() || args[at + 1].startsWith("--"))
            throw UsageError{args[at] + " needs a value"};
        return args[++at];
    };

    const auto& arg = args[i];
    if (arg == "--rate")
    {
        const auto text = valueFor(i);
        const auto rate = parseNumber(text);
        // Accepts 1000 Hz to 1 MHz inclusive. The negated test also rejects a parse failure before
        // *rate is read.
        if (!rate || *rate < 1000.0 || *rate > 1.0e6)
            throw UsageError{"Bad --rate '" + text + "': give a sample rate in Hz, e.g. 48000"};
        options.sampleRate = *rate;
    }
    else if (arg == "--block")
    {
        const auto text = valueFor(i);
        const auto block = parseNumber(text);
        // Comparing with floor rejects fractions, so "512.5" fails while "512" and "512.0" both
        // give 512.
        if (!block || *block != std::floor(*block) || *block < 1 || *block > 65536)
            throw UsageError{"Bad --block '" + text + "': give a whole number from 1 to 65536"};
        options.blockSize = (int)*block;
    }
    else if (arg == "--bits")
    {
        const auto text = valueFor(i);
        if (text != "24" && text != "32")
            throw UsageError{"Bad --bits '" + text + "': give 24 or 32"};
        // Only "24" or "32" reach this point, so getIntValue cannot fall back to 0.
        options.bits = text.getIntValue();
    }
    else if (arg == "--size")
    {
        const auto text = valueFor(i);
        // parseSize yields nothing for text it cannot read; that empty result is what triggers the
        // error below.
        options.size = parseSize(text);
        if (!options.size)
            throw UsageError{"Bad --size '" + text + "': give width x height, e.g. 800x600"};
    }
    else if (arg == "--frames")
    {
        const auto text = valueFor(i);
        const auto frames = parseNumber(text);
        if (!frames || *frames != std::floor(*frames) || *frames < 0 || *frames > 100000)
            throw UsageError{"Bad --frames '" + text + "': give a whole number from 0 to 100000"};
        options.frames = (int)*frames;
    }
    else if (arg == "--seconds")
    {
        const auto text = valueFor(i);
        const auto seconds = parseNumber(text);
        // Written as !(x > 0) so that a NaN, which fails every comparison, is rejected along with
        // zero and negative values.
        if (!seconds || !(*seconds > 0.0) || *seconds > 3600.0)
            throw UsageError{"Bad --seconds '" + text + "': give a number above 0, up to 3600"};
        options.seconds = *seconds;
    }
    else if (arg == "--closed")
        options.closed = true;
    else if (arg == "--component")
        options.componentId = valueFor(i);
    else if (arg == "--click")
    {
        const auto text = valueFor(i);
        // Uses the button chosen so far. A --button given after --click is patched into the click
        // below, so the two options work in either order.
        options.click = parseClick(text, options.clickButton);
        if (!options.click)
            throw UsageError{"Bad --click '" + text +
                             "': give a component ID, optionally @x,y as fractions, e.g. "
                             "toolbar@0.2,0.5"};
    }
    else if (arg == "--button")
    {
        const auto text = valueFor(i);
        const juce::StringArray names{"left", "middle", "right"};
        if (!names.contains(text))
            throw UsageError{"Bad --button '" + text + "': give left, middle or right"};
        // indexOf gives 0, 1 or 2 here because contains has already passed; for example "middle"
        // becomes 2.
        options.clickButton = names.indexOf(text) + 1;
        if (options.click)
            options.click->xButton = options.clickButton;
    }
    else if (arg == "--state")
        options.stateFile = valueFor(i);
    else if (arg == "--save-state")
        options.saveStateFile = valueFor(i);
    else if (arg == "--sidechain")
        options.sidechainFile = valueFor(i);
    else if (arg == "--input")
        options.inputFile = valueFor(i);
    else if (arg == "--keep-latency")
        options.keepLatency = true;
    else if (arg == "--param")
    {
        // After the required first value, further words are absorbed while they contain '=' and do
        // not start with "--". For example, "--param gain=1 mix=0.5 in.wav" adds two settings and
        // leaves in.wav as a positional argument.
        options.parameters.add(valueFor(i));
        while (i + 1 < args.size() && !args[i + 1].startsWith("--") &&
               args[i + 1].containsChar('='))
            options.parameters.add(args[++i]);
    }
    else if (arg.startsWith("-") && arg.length() > 1)
        throw UsageError{"Unknown option '" + arg + "' (kestrun_host --help lists them)"};
    else
        options.positional.add(arg);
}

// Each command takes its own number of files and its own options.
void checkArgumentsFitTheCommand(const Options& options)
{
    const bool snapshot = options.command == "snapshot", play = options.command == "play";
    // Detected through the defaults, so these two checks run before the command-specific branches
    // below.
    if (!play && (options.seconds != 10.0 || options.closed))
        throw UsageError{"--seconds and --closed belong to play"};
    if (play)
    {
        if (options.positional.size() != 1)
            throw UsageError{"play takes a bundle, got " + juce::String(options.positional.size()) +
                             " arguments"};
        // Any render, info or snapshot-only option that moved off its default is refused for play.
        // State, size, click and button fall outside this test.
        if (options.sampleRate || options.blockSize != 512 || options.bits != 32 ||
            options.keepLatency || options.saveStateFile.isNotEmpty() ||
            !options.parameters.isEmpty() || options.frames != 10 ||
            options.componentId.isNotEmpty() || options.inputFile.isNotEmpty() ||
            options.sidechainFile.isNotEmpty())
            throw UsageError{"play takes only --state, --seconds, --closed, --size, --click and "
                             "--button"};
        // With the editor closed there is nothing to resize or click, so these options are refused
        // rather than ignored.
        if (options.closed && (options.size || options.click))
            throw UsageError{"--size and --click need the editor open"};
        return;
    }
    // Positional counts include the bundle: info needs 1, snapshot needs 2 (bundle and PNG), and
    // render needs 3 (bundle, input, output WAV).
    const int wanted = options.command == "info" ? 1 : (snapshot ? 2 : 3);
    if (options.positional.size() != wanted)
        throw UsageError{options.command + " takes " +
                         (wanted == 1   ? juce::String("a bundle")
                          : wanted == 2 ? juce::String("a bundle and an output file")
                                        : juce::String("a bundle, an input and an output file")) +
                         ", got " + juce::String(options.positional.size()) + " arguments"};
    // Options that only snapshot (or play, handled above) understands. --button is not in this
    // test; it only takes effect through --click.
    const bool snapshotOptions = options.size.has_value() || options.frames != 10 ||
                                 options.componentId.isNotEmpty() ||
                                 options.inputFile.isNotEmpty() || options.click.has_value();
    if (!snapshot && snapshotOptions)
        throw UsageError{
            "--size, --frames, --component, --click, --button and --input belong to snapshot"};
    // A click picture covers every shown window, while --component crops to one child, so only one
    // of the two may be given.
    if (options.click && options.componentId.isNotEmpty())
        throw UsageError{"--component and --click exclude each other"};
    if (snapshot && (options.sampleRate || options.blockSize != 512 || options.bits != 32 ||
                     options.keepLatency || options.saveStateFile.isNotEmpty() ||
                     !options.parameters.isEmpty()))
        throw UsageError{"snapshot takes only --state, --size, --frames, --component, --input "
                         "and --sidechain"};
    // For snapshot the side-chain is only fed during the --input render, so without an input it
    // would have nothing to feed.
    if (snapshot && options.sidechainFile.isNotEmpty() && options.inputFile.isEmpty())
        throw UsageError{"--sidechain needs --input for snapshot"};
    // info may take --rate and --block because describePlugin prepares and processes at that rate
    // and block size. Every render-only option is refused.
    if (options.command == "info" &&
        (options.bits != 32 || options.keepLatency || options.stateFile.isNotEmpty() ||
         options.saveStateFile.isNotEmpty() || options.sidechainFile.isNotEmpty() ||
         !options.parameters.isEmpty()))
        throw UsageError{"info takes only --rate and --block"};
}

// args[0] is the command, already checked by main; option scanning starts after it. readArgument
// advances i past any values it consumes.
Options parseArguments(const juce::StringArray& args)
{
    Options options;
    options.command = args[0];
    for (int i = 1; i < args.size(); ++i)
        readArgument(args, i, options);
    checkArgumentsFitTheCommand(options);
    return options;
}

juce::File fileFromArgument(const juce::String& path)
{
    // Relative paths resolve against the current directory; JUCE's getChildFile returns an
    // absolute path unchanged.
    return juce::File::getCurrentWorkingDirectory().getChildFile(path);
}

// Prints one failure line on stderr; the value to exit with.
int fail(const juce::String& message)
{
    // Returns the failure status so callers can write "return fail(...)" in one step.
    std::cerr << message << "\n";
    return exitFailure;
}

// An output file can be written where its folder exists and it is not a folder itself.
bool checkOutputFile(const juce::File& file, juce::String& error)
{
    // Checked before any slow work. For example, "out/x.wav" fails when the out folder is missing,
    // and "out" fails when it is itself a folder.
    if (file.getParentDirectory().isDirectory() && !file.isDirectory())
        return true;
    error = "Cannot write " + file.getFullPathName() + ": " +
            (file.isDirectory() ? "it is a folder" : "its folder does not exist");
    return false;
}

int runInfo(const Options& options)
{
    const auto bundle = fileFromArgument(options.positional[0]);
    juce::String error;
    auto plugin = loadBundle(bundle, error);
    if (plugin == nullptr)
        return fail(error);

    // Defaults to 44100 Hz when --rate is absent, because info has no input file to take a rate
    // from.
    const double rate = options.sampleRate.value_or(44100.0);
    const auto summary = describePlugin(*plugin, rate, options.blockSize);

    std::cout << summary.name << " " << summary.version << " by " << summary.vendor << "\n"
              << "Bundle: " << bundle.getFullPathName() << "\n\nBuses:\n";
    for (const auto& bus : summary.buses)
        std::cout << "  " << juce::String(bus.isInput ? "input " : "output").paddedRight(' ', 7)
                  << bus.name.paddedRight(' ', 12) << juce::String(bus.channels) << " ch  "
                  << (bus.enabled ? "enabled" : "disabled") << "\n";

    std::cout << "\nParameters in host order (" << summary.parameters.size() << "):\n"
              << "  index  name                 host ID      range            default\n";
    for (const auto& p : summary.parameters)
    {
        // Boolean parameters show on/off instead of a numeric range; the default counts as on from
        // 0.5 upward.
        const auto range = p.isBoolean
                               ? juce::String("on/off")
                               : formatNumber(p.minValue) + " .. " + formatNumber(p.maxValue);
        const auto def = p.isBoolean ? juce::String(p.defaultValue >= 0.5 ? "on" : "off")
                                     : formatNumber(p.defaultValue);
        std::cout << "  " << juce::String(p.index).paddedLeft(' ', 5) << "  "
                  << p.name.paddedRight(' ', 20) << " " << p.hostId.paddedRight(' ', 12) << " "
                  << range.paddedRight(' ', 16) << " " << def
                  << (p.label.isNotEmpty() ? " " + p.label : juce::String()) << "\n";
    }

    std::cout << "\nBypass parameter: "
              << (summary.hasBypassParameter ? summary.bypassParameterName : juce::String("none"))
              << "\nLatency at " << formatNumber(rate) << " Hz, block " << options.blockSize << ": "
              << summary.latencyAfterPrepare << " samples after prepareToPlay, "
              << summary.latencyAfterFirstBlock << " after the first block\n";
    return 0;
}

struct RenderFiles
{
    juce::File inputFile;
    juce::File outputFile;
    AudioFile input;
    std::optional<AudioFile> sidechain;
};

// Reads and checks every file before the (slower) plug-in load, so mistakes are reported at once.
std::optional<RenderFiles> readRenderFiles(const Options& options, juce::String& error)
{
    // Positional 1 is the input and positional 2 the output; parseArguments has already guaranteed
    // three positionals for render.
    RenderFiles files;
    files.inputFile = fileFromArgument(options.positional[1]);
    files.outputFile = fileFromArgument(options.positional[2]);
    auto input = readAudioFile(files.inputFile, error);
    if (!input)
        return std::nullopt;
    files.input = std::move(*input);
    // The side-chain is read only when asked for. Without it, files.sidechain stays empty and
    // render receives a null side-chain pointer.
    if (options.sidechainFile.isNotEmpty())
    {
        files.sidechain = readAudioFile(fileFromArgument(options.sidechainFile), error);
        if (!files.sidechain)
            return std::nullopt;
    }
    // Checked after the inputs are read, so an unreadable input is reported ahead of an unwritable
    // output.
    if (!checkOutputFile(files.outputFile, error))
        return std::nullopt;
    return files;
}

// The render's settings from the options: rate, block, latency and the --param values, checked
// against the plug-in's parameters.
std::optional<RenderSettings> renderSettingsFor(juce::AudioPluginInstance& plugin,
                                                const Options& options, const RenderFiles& files,
                                                juce::String& error)
{
    RenderSettings settings;
    // Without --rate, the input file's own rate is used; no resampling takes place, as
    // printRateNotes tells the user.
    settings.sampleRate = options.sampleRate.value_or(files.input.sampleRate);
    settings.blockSize = options.blockSize;
    settings.compensateLatency = !options.keepLatency;
    for (const auto& assignment : options.parameters)
    {
        // Needs the loaded plug-in to resolve each ID, name or host ID. Settings are kept in the
        // order given, and the first bad one stops the whole render with its error.
        const auto setting = parseParameterSetting(plugin, assignment, error);
        if (!setting)
            return std::nullopt;
        settings.parameters.push_back(*setting);
    }
    return settings;
}

void printRateNotes(const RenderFiles& files, double sampleRate)
{
    // An exact comparison: any difference at all prints the note, for example a 44100 Hz file
    // rendered with --rate 48000.
    if (sampleRate != files.input.sampleRate)
        std::cout << "Note: " << files.inputFile.getFileName() << " is "
                  << formatNumber(files.input.sampleRate) << " Hz; rendering at "
                  << formatNumber(sampleRate) << " Hz without resampling\n";
    if (files.sidechain && files.sidechain->sampleRate != sampleRate)
        std::cout << "Note: the side-chain file is " << formatNumber(files.sidechain->sampleRate)
                  << " Hz; used at " << formatNumber(sampleRate) << " Hz without resampling\n";
}

bool saveState(juce::AudioPluginInstance& plugin, const juce::String& path, juce::String& error)
{
    const auto stateFile = fileFromArgument(path);
    const auto state = getPluginState(plugin);
    // replaceWithData overwrites an existing file and returns false on failure.
    if (!stateFile.replaceWithData(state.getData(), state.getSize()))
    {
        error = "Cannot write state file " + stateFile.getFullPathName();
        return false;
    }
    std::cout << "State (" << state.getSize() << " bytes) written to "
              << stateFile.getFullPathName() << "\n";
    return true;
}

// Levels in and out, what is not finite, length and speed, and where the output went.
void printRenderReport(const Options& options, const RenderFiles& files,
                       const RenderSettings& settings, const RenderResult& result,
                       double wallSeconds)
{
    // Duration of the input at the processing rate, not the file's rate. For example, 96000
    // samples at --rate 48000 count as 2 s even if the file says 44100 Hz.
    const double audioSeconds = files.input.audio.getNumSamples() / settings.sampleRate;
    std::cout << "Input " << files.inputFile.getFileName() << ": "
              << files.input.audio.getNumChannels() << " ch, "
              << formatNumber(files.input.sampleRate) << " Hz\n"
              << levelLines(files.input.audio).joinIntoString("\n") << "\n"
              << "Output: " << result.output.getNumChannels() << " ch\n"
              << levelLines(result.output).joinIntoString("\n") << "\n"
              << "Non-finite output samples: " << countNonFinite(result.output) << "\n"
              << "Rendered " << speedText(audioSeconds, wallSeconds) << "\n"
              << "Wrote " << files.outputFile.getFullPathName() << ": "
              << result.output.getNumChannels() << " ch, " << formatNumber(settings.sampleRate)
              << " Hz, " << result.output.getNumSamples() << " samples, "
              << (options.bits == 32 ? "32-bit float" : "24-bit") << "; latency "
              << result.latencySamples << " samples "
              << (options.keepLatency ? "kept at the start" : "removed") << "\n";
}

// Renders with a progress line on a terminal for inputs longer than a few seconds; the wall
// time it took goes to `wallSeconds`.
RenderResult renderWithProgress(juce::AudioPluginInstance& plugin, const RenderFiles& files,
                                RenderSettings settings, double& wallSeconds)
{
    // The progress line appears only on a terminal and only for inputs longer than 5 s. For
    // example, 480000 samples at 48000 Hz is 10 s, so it shows when stderr is a tty.
    constexpr double progressFromSeconds = 5.0;
    const auto length = (juce::int64)files.input.audio.getNumSamples();
    ProgressLine progress(isatty(STDERR_FILENO) != 0 &&
                              (double)length / settings.sampleRate > progressFromSeconds,
                          length, settings.sampleRate);
    // settings is a by-value copy, so this callback does not reach the caller's settings. The
    // lambda refers to the local progress object and is used only during the render call below.
    settings.afterBlock = [&progress](int, int numSamples) { progress.advance(numSamples); };

    // Only the render itself is timed; loading and file reading are excluded from the speed
    // figure.
    const auto started = std::chrono::steady_clock::now();
    auto result = render(plugin, files.input.audio,
                         files.sidechain ? &files.sidechain->audio : nullptr, settings);
    wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

int runRender(const Options& options)
{
    juce::String error;
    const auto files = readRenderFiles(options, error);
    if (!files)
        return fail(error);

    // The plug-in loads only after every file has been read and checked, because loading is the
    // slow step.
    auto plugin = loadBundle(fileFromArgument(options.positional[0]), error);
    if (plugin == nullptr)
        return fail(error);
    // Parameter settings are resolved before any state is loaded. Per the usage text they take
    // effect with the first block, so they apply on top of the loaded state.
    const auto settings = renderSettingsFor(*plugin, options, *files, error);
    if (!settings)
        return fail(error);
    if (options.stateFile.isNotEmpty() &&
        !loadStateFile(*plugin, fileFromArgument(options.stateFile), error))
        return fail(error);
    printRateNotes(*files, settings->sampleRate);

    double wallSeconds = 0.0;
    const auto result = renderWithProgress(*plugin, *files, *settings, wallSeconds);
    // A render error is reported with the input's full path, and nothing is written.
    if (result.error.isNotEmpty())
        return fail("Cannot render " + files->inputFile.getFullPathName() + ": " + result.error);
    // The WAV is written at the processing rate, which may differ from the input file's rate.
    if (!writeWavFile(files->outputFile, result.output, settings->sampleRate, options.bits, error))
        return fail(error);
    // The state is saved after the render, so it holds whatever the plug-in kept from processing
    // and from the --param settings.
    if (options.saveStateFile.isNotEmpty() && !saveState(*plugin, options.saveStateFile, error))
        return fail(error);

    printRenderReport(options, *files, *settings, result, wallSeconds);
    // Non-finite samples still count as success (exit 0) but also get a stderr warning, on top of
    // the count already printed in the report.
    if (const auto nonFinite = countNonFinite(result.output); nonFinite > 0)
        std::cerr << "Warning: the plug-in produced " << nonFinite
                  << " non-finite samples (NaN or infinity)\n";
    return 0;
}

// Plays --input (and --sidechain) through the plug-in, its output dropped, so that the editor
// opened next shows what the audio left behind. Prints the reason and returns false on failure.
bool renderBeforeSnapshot(juce::AudioPluginInstance& plugin, const Options& options)
{
    juce::String error;
    // The side-chain is read only once the input has been read, so `error` holds the first
    // failure.
    const auto input = readAudioFile(fileFromArgument(options.inputFile), error);
    std::optional<AudioFile> sidechain;
    if (input && options.sidechainFile.isNotEmpty())
        sidechain = readAudioFile(fileFromArgument(options.sidechainFile), error);
    // Also covers a side-chain that was asked for but could not be read. The error has already
    // been printed here, so the caller returns exitFailure without calling fail.
    if (!input || (options.sidechainFile.isNotEmpty() && !sidechain))
    {
        std::cerr << error << "\n";
        return false;
    }
    RenderSettings settings;
    // Apart from the rate, the render uses the default RenderSettings (block size, latency
    // handling, no parameters). Its audio output is discarded.
    settings.sampleRate = input->sampleRate;
    const auto result =
        render(plugin, input->audio, sidechain ? &sidechain->audio : nullptr, settings);
    if (result.error.isNotEmpty())
    {
        std::cerr << "Cannot render " << options.inputFile << ": " << result.error << "\n";
        return false;
    }
    return true;
}

int runSnapshot(const Options& options)
{
    const auto bundle = fileFromArgument(options.positional[0]);
    const auto outputFile = fileFromArgument(options.positional[1]);
    juce::String error;
    // The PNG's folder is checked first so a bad output path fails before the slow plug-in load.
    if (!checkOutputFile(outputFile, error))
        return fail(error);

    auto plugin = loadBundle(bundle, error);
    if (plugin == nullptr)
        return fail(error);
    // The order matters: state is loaded, then the audio is rendered, and only then is the editor
    // opened, so the editor reflects both.
    if (options.stateFile.isNotEmpty() &&
        !loadStateFile(*plugin, fileFromArgument(options.stateFile), error))
        return fail(error);

    // renderBeforeSnapshot has already printed its own reason, so only the status is returned.
    if (options.inputFile.isNotEmpty() && !renderBeforeSnapshot(*plugin, options))
        return exitFailure;

    SnapshotSettings settings;
    settings.size = options.size;
    settings.frames = options.frames;
    settings.componentId = options.componentId;
    settings.click = options.click;
    // The returned image and editorBounds are used only when shot.error is empty.
    const auto shot = snapshotEditor(*plugin, settings);
    if (shot.error.isNotEmpty())
        return fail(shot.error);
    if (!writePngFile(outputFile, shot.image, error))
        return fail(error);
    std::cout << "Wrote " << outputFile.getFullPathName() << ": " << shot.image.getWidth() << " x "
              << shot.image.getHeight() << " pixels"
              << (options.componentId.isNotEmpty() ? " (" + options.componentId + ")"
                                                   : juce::String())
              << "; editor " << shot.editorBounds.getWidth() << " x "
              << shot.editorBounds.getHeight() << " after " << options.frames << " frames\n";
    return 0;
}

int runPlay(const Options& options)
{
    juce::String error;
    // play takes no audio files, so the bundle is the only positional argument.
    auto plugin = loadBundle(fileFromArgument(options.positional[0]), error);
    if (plugin == nullptr)
        return fail(error);
    if (options.stateFile.isNotEmpty() &&
        !loadStateFile(*plugin, fileFromArgument(options.stateFile), error))
        return fail(error);
    // warmUpSeconds keeps its default of 2 s, which is the settling time the usage text promises
    // before measuring starts.
    LivePlaySettings settings;
    // --closed maps to editorOpen = false; main also skips X display preparation in that case.
    settings.editorOpen = !options.closed;
    settings.size = options.size;
    settings.click = options.click;
    settings.seconds = options.seconds;
    const auto figures = playLive(*plugin, settings);
    if (figures.error.isNotEmpty())
        return fail(figures.error);
    // The share of a core is CPU time divided by wall time. For example, 5 s of CPU over 10 s of
    // wall time prints 0.5, and a value above 1 means more than one core was busy across threads.
    std::cout << "editor "
              << (options.closed ? juce::String("closed")
                                 : "open " + juce::String(figures.editorBounds.getWidth()) + "x" +
                                       juce::String(figures.editorBounds.getHeight()))
              << ": cpu " << formatNumber(figures.cpuSeconds) << " s over "
              << formatNumber(figures.wallSeconds) << " s (" << formatNumber(figures.audioSeconds)
              << " s of audio), share of a core "
              << formatNumber(figures.cpuSeconds / figures.wallSeconds) << "\n";
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // argv[0] is skipped, so args[0] is the command; arguments are decoded as UTF-8.
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add(juce::String::fromUTF8(argv[i]));

    // Help is checked before the command name, so "render x --help" prints the usage. The word
    // "help" is honoured only in first position.
    if (args.isEmpty() || args.contains("--help") || args.contains("-h") || args[0] == "help")
    {
        std::cout << usageText;
        // A bare invocation is a usage error (2), while an explicit request for help succeeds (0).
        return args.isEmpty() ? exitUsage : 0;
    }
    // Unknown commands are rejected before parsing, so parseArguments can assume args[0] is one of
    // these four.
    if (args[0] != "info" && args[0] != "render" && args[0] != "snapshot" && args[0] != "play")
    {
        std::cerr << "Unknown command '" << args[0]
                  << "': use info, render, snapshot or play (kestrun_host --help)\n";
        return exitUsage;
    }

    Options options;
    try
    {
        options = parseArguments(args);
    }
    catch (const UsageError& e)
    {
        std::cerr << e.message << "\n";
        return exitUsage;
    }

    // Before JUCE opens the display: a console program gets no X error handler of JUCE's.
    if (options.command == "snapshot" || (options.command == "play" && !options.closed))
        x_display::prepare();
    // Created only after parsing succeeds. Every run function needs it, because plug-in loading
    // and the editor rely on JUCE's message thread and runtime.
    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    StderrLogger logger;
    // The logger is a local declared after juceRuntime, so it is destroyed before JUCE shuts down.
    juce::Logger::setCurrentLogger(&logger);
    const int result = options.command == "info"     ? runInfo(options)
                       : options.command == "render" ? runRender(options)
                       : options.command == "play"   ? runPlay(options)
                                                     : runSnapshot(options);
    // The logger is uninstalled before the local logger is destroyed, so JUCE is never left
    // pointing at a dead logger during shutdown.
    juce::Logger::setCurrentLogger(nullptr);
    return result;
}
