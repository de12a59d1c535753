// The kestrun_host tool as a user runs it: errors are one line on stderr with a non-zero exit
// and no output file; renders and info work end to end on the built bundle.

#include "host_test_support.h"
#include "render_report.h"
#include "core/state_xml.h"
#include "support/nested_state.h"
#include "support/unique_temp.h"

#include <array>
#include <cmath>
#include <string>

namespace kestrun::host::test
{
namespace
{

// Result of one run of the host tool. When the process cannot be started, exitCode stays at -1, so
// the test also fails any check of exit code 0, 1 or 2.
struct ToolRun
{
    int exitCode = -1;
    juce::String output; // stdout or stderr, as asked
};

// withoutDisplay: run as on a machine with no X display, whatever this one has.
ToolRun runTool(const juce::StringArray& arguments, bool wantStdErr, bool withoutDisplay = false)
{
    // The command is an optional "env -u DISPLAY" prefix, then the tool's path, then the
    // arguments. With the prefix, command[0] is "env", so a start failure names env rather than
    // the tool.
    juce::StringArray command;
    if (withoutDisplay)
        command.addArray({"env", "-u", "DISPLAY"});
    command.add(hostToolPath().getFullPathName());
    command.addArray(arguments);

    // Only one stream is captured, chosen by wantStdErr. Error cases ask for standard error and
    // successful runs for standard output, so each check sees only the stream it expects.
    juce::ChildProcess process;
    ToolRun run;
    if (!process.start(command, wantStdErr ? juce::ChildProcess::wantStdErr
                                           : juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "cannot start " << command[0];
        return run;
    }
    // Output is read before waiting. The 60-second wait afterwards puts a limit on a child that
    // has closed its output but keeps running.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    run.exitCode = (int)process.getExitCode();
    return run;
}

// Each test gets its own temporary folder with fixed inputs: stereo noise, mono noise, a text
// file, unparsable XML and a fake bundle. TearDown removes the folder, so no output from one test
// can satisfy another.
class HostTool : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A fatal failure in SetUp means the test body never runs, so a tool or bundle that was
        // not built shows up as this one failure rather than many.
        ASSERT_TRUE(hostToolPath().existsAsFile()) << hostToolPath().getFullPathName();
        ASSERT_TRUE(folder.createDirectory());

        juce::String error;
        // Both noise files are inputLength (8000) frames at 44100 Hz, about 0.181 s. The stereo
        // file is 32-bit and the mono file 24-bit, so renders can take inputs with different
        // channel counts and bit depths.
        const auto noise = makeNoise(2, inputLength, 9);
        ASSERT_TRUE(writeWavFile(noiseWav(), noise, 44100.0, 32, error)) << error;
        ASSERT_TRUE(writeWavFile(monoWav(), makeNoise(1, inputLength, 10), 44100.0, 24, error))
            << error;
        ASSERT_TRUE(textFile().replaceWithText("this is not audio\n"));
        // The program element is never closed, so its text cannot parse. The "state as XML text
        // that does not parse" case relies on this.
        ASSERT_TRUE(brokenXml().replaceWithText("<pgm_node><main VOL=\"1\"\n"));
        // A plain text file named like a bundle, so info must reject it as "not a VST3 bundle"
        // rather than "no such file".
        ASSERT_TRUE(folder.getChildFile("Fake.vst3").replaceWithText("not a plug-in\n"));
    }

    void TearDown() override { folder.deleteRecursively(); }

    juce::File noiseWav() const { return folder.getChildFile("noise.wav"); }
    juce::File monoWav() const { return folder.getChildFile("mono.wav"); }
    juce::File textFile() const { return folder.getChildFile("notes.txt"); }
    juce::File brokenXml() const { return folder.getChildFile("broken.xml"); }
    juce::File outWav() const { return folder.getChildFile("out.wav"); }
    juce::File outPng() const { return folder.getChildFile("editor.png"); }
    juce::String bundle() const { return bundlePath().getFullPathName(); }

    static constexpr int inputLength = 8000;
    // A fresh uniquely named child of the temporary folder for each fixture instance; SetUp
    // creates it and TearDown deletes it with everything in it.
    const juce::File folder = uniqueTempChild("kestrun_host_cli");
};

// Help goes to standard output and exits 0. A bare invocation also prints usage to standard
// output, but exits non-zero because nothing was asked for.
TEST_F(HostTool, HelpAndNoArgumentsPrintUsage)
{
    const auto help = runTool({"--help"}, false);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.contains("Usage:")) << help.output;
    EXPECT_TRUE(help.output.contains("--param")) << help.output;

    const auto bare = runTool({}, false);
    EXPECT_NE(bare.exitCode, 0);
    EXPECT_TRUE(bare.output.contains("Usage:")) << bare.output;
}

// Every malformed or failing request must exit with its code, print exactly one error line and
// write no output file.
TEST_F(HostTool, BadRequestsFailWithOneLine)
{
    const auto in = noiseWav().getFullPathName();
    const auto out = outWav().getFullPathName();
    const auto missing = folder.getChildFile("missing.wav").getFullPathName();
    const auto png = outPng().getFullPathName();

    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        int exitCode;
        const char* messagePart;
    };
    // In this table, exit code 2 goes with faults found in the command line alone (options,
    // counts, combinations). Exit code 1 goes with faults found only by reading files, the bundle
    // or the plug-in's parameters.
    const std::vector<Case> cases{
        {"unknown command", {"record", bundle()}, 2, "Unknown command"},
        {"render without files", {"render", bundle()}, 2, "takes a bundle, an input and an output"},
        {"unknown option", {"render", bundle(), in, out, "--loud"}, 2, "Unknown option"},
        {"option without value", {"render", bundle(), in, out, "--block"}, 2, "needs a value"},
        {"block not a number", {"render", bundle(), in, out, "--block", "12x"}, 2, "Bad --block"},
        {"block zero", {"render", bundle(), in, out, "--block", "0"}, 2, "Bad --block"},
        {"negative rate", {"render", bundle(), in, out, "--rate", "-48000"}, 2, "Bad --rate"},
        {"16-bit output", {"render", bundle(), in, out, "--bits", "16"}, 2, "Bad --bits"},
        {"info with render options", {"info", bundle(), "--param", "mono=1"}, 2, "info takes only"},
        {"missing bundle",
         {"info", folder.getChildFile("None.vst3").getFullPathName()},
         1,
         "no such file"},
        {"text file as bundle",
         {"info", folder.getChildFile("Fake.vst3").getFullPathName()},
         1,
         "not a VST3 bundle"},
        {"missing input", {"render", bundle(), missing, out}, 1, "no such file"},
        {"text file as input",
         {"render", bundle(), textFile().getFullPathName(), out},
         1,
         "not an audio file"},
        {"text file as side-chain",
         {"render", bundle(), in, out, "--sidechain", textFile().getFullPathName()},
         1,
         "not an audio file"},
        {"output folder missing",
         {"render", bundle(), in, folder.getChildFile("no/such/dir/out.wav").getFullPathName()},
         1,
         "folder does not exist"},
        {"unknown parameter",
         {"render", bundle(), in, out, "--param", "volume=1"},
         1,
         "Unknown parameter ID 'volume'"},
        {"value out of range",
         {"render", bundle(), in, out, "--param", "input_vol=3"},
         1,
         "range is 0 to 2"},
        {"value not a number",
         {"render", bundle(), in, out, "--param", "cutoff=low"},
         1,
         "not a number"},
        {"bad on/off value",
         {"render", bundle(), in, out, "--param", "mono=maybe"},
         1,
         "give 1 or 0"},
        {"missing state file",
         {"render", bundle(), in, out, "--state", missing},
         1,
         "no such file"},
        {"state as XML text that does not parse",
         {"render", bundle(), in, out, "--state", brokenXml().getFullPathName()},
         1,
         "its XML text does not parse"},
        {"snapshot without output", {"snapshot", bundle()}, 2, "takes a bundle and an output"},
        {"size without height", {"snapshot", bundle(), png, "--size", "800"}, 2, "Bad --size"},
        {"size zero", {"snapshot", bundle(), png, "--size", "0x600"}, 2, "Bad --size"},
        {"negative frames", {"snapshot", bundle(), png, "--frames", "-1"}, 2, "Bad --frames"},
        {"click outside its component",
         {"snapshot", bundle(), png, "--click", "toolbar@1.5,0.5"},
         2,
         "Bad --click"},
        {"click with an unknown button",
         {"snapshot", bundle(), png, "--click", "toolbar", "--button", "side"},
         2,
         "Bad --button"},
        {"click and crop at once",
         {"snapshot", bundle(), png, "--click", "toolbar", "--component", "scope"},
         2,
         "exclude each other"},
        {"render with a size",
         {"render", bundle(), in, out, "--size", "800x600"},
         2,
         "belong to snapshot"},
        {"snapshot with a parameter",
         {"snapshot", bundle(), png, "--param", "mono=1"},
         2,
         "snapshot takes only"},
        {"snapshot side-chain without input",
         {"snapshot", bundle(), png, "--sidechain", in},
         2,
         "needs --input"},
        {"render with an input option",
         {"render", bundle(), in, out, "--input", in},
         2,
         "belong to snapshot"},
        {"play with an output file", {"play", bundle(), out}, 2, "play takes a bundle"},
        {"play for no time", {"play", bundle(), "--seconds", "0"}, 2, "Bad --seconds"},
        {"play closed at a size",
         {"play", bundle(), "--closed", "--size", "800x600"},
         2,
         "need the editor open"},
        {"render for a time", {"render", bundle(), in, out, "--seconds", "5"}, 2, "belong to play"},
    };

    // One loop runs all cases, so the output files are checked after each case. A stray file from
    // one case would therefore fail every case after it.
    for (const auto& c : cases)
    {
        // Labels any failure below with the case's name.
        SCOPED_TRACE(c.name);
        const auto run = runTool(c.arguments, true);
        EXPECT_EQ(run.exitCode, c.exitCode);
        // trimEnd drops the final newline, so "Unknown command\n" gives one line rather than a
        // line and an empty one.
        auto lines = juce::StringArray::fromLines(run.output.trimEnd());
        // A Debug build of the plug-in prints JUCE's version banner when it is loaded.
        lines.strings.removeIf([](const juce::String& line) { return line.startsWith("JUCE v"); });
        // An ASSERT returns from the test, ending the loop at the first case with more or fewer
        // than one line. The lines[0] check below is only reached when there is exactly one line.
        ASSERT_EQ(lines.size(), 1) << run.output;
        EXPECT_TRUE(lines[0].contains(c.messagePart)) << lines[0];
        EXPECT_FALSE(outWav().exists());
        EXPECT_FALSE(outPng().exists());
    }
}

// Run with DISPLAY unset. The snapshot must fail with exit code 1, give a hint that names xvfb-run
// and leave no image behind.
TEST_F(HostTool, SnapshotWithoutADisplaySaysHowToGetOne)
{
    const auto run = runTool({"snapshot", bundle(), outPng().getFullPathName()}, true, true);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains("No X display")) << run.output;
    EXPECT_TRUE(run.output.contains("xvfb-run")) << run.output;
    EXPECT_FALSE(outPng().exists());
}

// The first render shows that one --param can take several assignments ("global_dw=0.5" and
// "mono=on"), that "on" is accepted for a switch, and that --save-state writes a file. The second
// render reloads that state.
TEST_F(HostTool, RendersWithParametersStateAndSidechain)
{
    const auto state = folder.getChildFile("state.bin");
    const auto first =
        runTool({"render", bundle(), noiseWav().getFullPathName(), outWav().getFullPathName(),
                 "--param", "global_dw=0.5", "mono=on", "--param", "cutoff=-0.25", "--bits", "24",
                 "--save-state", state.getFullPathName()},
                false);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    // On success, standard output names the file written.
    EXPECT_TRUE(first.output.contains(outWav().getFullPathName())) << first.output;
    ASSERT_TRUE(state.existsAsFile());

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    {
        std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(outWav()));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_EQ(reader->bitsPerSample, 24u);
        // Without --keep-latency the output has exactly as many frames as the input: 8000.
        EXPECT_EQ(reader->lengthInSamples, inputLength);
    }

    // The saved state reloads, and the tail is kept when asked: the file grows by the latency.
    const auto second =
        runTool({"render", bundle(), monoWav().getFullPathName(), outWav().getFullPathName(),
                 "--state", state.getFullPathName(), "--sidechain", monoWav().getFullPathName(),
                 "--keep-latency", "--block", "300"},
                false);
    ASSERT_EQ(second.exitCode, 0) << second.output;

    juce::String error;
    const auto rendered = readAudioFile(outWav(), error);
    ASSERT_TRUE(rendered.has_value()) << error;
    EXPECT_EQ(rendered->audio.getNumChannels(), 2);
    // With --keep-latency the file grows by 4140 samples, the latency the info test reports: 8000
    // + 4140 = 12140. The 1-channel input still comes out as 2 channels.
    EXPECT_EQ(rendered->audio.getNumSamples(), inputLength + 4140);
    EXPECT_EQ(rendered->sampleRate, 44100.0);
    EXPECT_TRUE(allFinite(rendered->audio));
}

// At 44100 Hz a 441 Hz sine has a period of 100 samples, so sin(2πi/100) gives 80 whole cycles in
// 8000 samples. The peak is 0.5, which is 20·log10(0.5) = -6.02 dBFS. The RMS is 0.5/√2 ≈ 0.354,
// which is -9.03 dBFS. The silent channel gives -inf for both.
TEST_F(HostTool, ReportsLevelsInAndOutNonFiniteSamplesAndSpeed)
{
    // Left: a 441 Hz sine of amplitude 0.5, a whole number of cycles (-6.02 dBFS peak, -9.03
    // dBFS RMS); right: silence.
    juce::AudioBuffer<float> input(2, inputLength);
    input.clear();
    for (int i = 0; i < inputLength; ++i)
        input.setSample(0, i, 0.5f * (float)std::sin(juce::MathConstants<double>::twoPi * i / 100));
    const auto inWav = folder.getChildFile("sine.wav");
    juce::String error;
    ASSERT_TRUE(writeWavFile(inWav, input, 44100.0, 32, error)) << error;

    const auto run =
        runTool({"render", bundle(), inWav.getFullPathName(), outWav().getFullPathName()}, false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto lines = juce::StringArray::fromLines(run.output.trimEnd());
    const auto rendered = readAudioFile(outWav(), error);
    ASSERT_TRUE(rendered.has_value()) << error;

    juce::StringArray expected{"Input sine.wav: 2 ch, 44100 Hz",
                               "  ch 1  peak   -6.02 dBFS  RMS   -9.03 dBFS",
                               "  ch 2  peak    -inf dBFS  RMS    -inf dBFS", "Output: 2 ch"};
    // The output's lines describe the file written.
    expected.addArray(levelLines(rendered->audio));
    expected.add("Non-finite output samples: 0");
    // The report is found by its first line, so any lines printed before it are skipped. Then the
    // lines must follow in exactly the expected order.
    const int first = lines.indexOf(expected[0]);
    ASSERT_GE(first, 0) << run.output;
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(lines[first + i], expected[i]);
    // 8000 / 44100 = 0.1814 s prints as "0.181 s". The speed figure changes from run to run, so
    // only the line's start and end are checked.
    EXPECT_TRUE(lines[first + expected.size()].startsWith("Rendered 0.181 s of audio in "))
        << run.output;
    EXPECT_TRUE(lines[first + expected.size()].endsWith("x real time")) << run.output;
    EXPECT_TRUE(lines[first + expected.size() + 1].startsWith("Wrote ")) << run.output;
}

// A state saved as JUCE binary XML and the same state converted to XML text must render
// identically. A render without any state must differ from them by more than 0.01, which proves
// the state had an effect.
TEST_F(HostTool, StateAsXmlTextRendersAsItsBytes)
{
    const auto bytes = folder.getChildFile("state.bin");
    ASSERT_EQ(runTool({"render", bundle(), noiseWav().getFullPathName(), outWav().getFullPathName(),
                       "--param", "input_vol=0.5", "cv_shaper_on=1", "mono=0", "--save-state",
                       bytes.getFullPathName()},
                      false)
                  .exitCode,
              0);
    juce::MemoryBlock data;
    ASSERT_TRUE(bytes.loadFileAsData(data));
    juce::String text;
    // Decodes the binary XML the plug-in saved into plain XML text, which is written to state.xml.
    ASSERT_TRUE(statexml::textOfBinaryXml(data.getData(), data.getSize(), text));
    const auto xmlText = folder.getChildFile("state.xml");
    ASSERT_TRUE(xmlText.replaceWithText(text));

    auto renderWith = [&](const juce::StringArray& extra)
    {
        juce::StringArray arguments{"render", bundle(), noiseWav().getFullPathName(),
                                    outWav().getFullPathName()};
        arguments.addArray(extra);
        const auto run = runTool(arguments, false);
        EXPECT_EQ(run.exitCode, 0) << run.output;
        juce::String error;
        auto rendered = readAudioFile(outWav(), error);
        EXPECT_TRUE(rendered.has_value()) << error;
        // A failed render yields an empty buffer, so the remaining renders and checks still run.
        // The length ASSERT on fromText catches an empty result.
        return rendered ? rendered->audio : juce::AudioBuffer<float>();
    };
    const auto fromBytes = renderWith({"--state", bytes.getFullPathName()});
    const auto fromText = renderWith({"--state", xmlText.getFullPathName()});
    const auto withoutState = renderWith({});
    ASSERT_EQ(fromText.getNumSamples(), inputLength);
    EXPECT_EQ(maxAbsDifference(fromBytes, fromText), 0.0f);
    EXPECT_GT(maxAbsDifference(fromBytes, withoutState), 0.01f) << "the state took effect";
}

// A 44100 Hz file rendered with --rate 48000 keeps its 8000 frames and is written with a 48000 Hz
// rate. The tool must say that it did not resample.
TEST_F(HostTool, RunsAtAnotherRateWithoutResampling)
{
    const auto run = runTool({"render", bundle(), noiseWav().getFullPathName(),
                              outWav().getFullPathName(), "--rate", "48000"},
                             false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(run.output.contains("without resampling")) << run.output;

    juce::String error;
    const auto rendered = readAudioFile(outWav(), error);
    ASSERT_TRUE(rendered.has_value()) << error;
    EXPECT_EQ(rendered->sampleRate, 48000.0);
    EXPECT_EQ(rendered->audio.getNumSamples(), inputLength);
}

// Info must report the sidechain bus, the parameter count in host order, a known parameter ID, the
// bypass parameter and the latency. The latency must be the same 4140 samples after prepareToPlay
// and after the first block.
TEST_F(HostTool, InfoListsBusesParametersAndLatency)
{
    const auto run = runTool({"info", bundle()}, false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    for (const char* part : {"Kestrun 1.1.04 by ZR61", "Sidechain", "Parameters in host order (25)",
                             "env_follower_on", "Bypass parameter: global_bypass",
                             "4140 samples after prepareToPlay, 4140 after the first block"})
        EXPECT_TRUE(run.output.contains(part)) << part << "\n" << run.output;
}

// Two blobs are tried. One is the plug-in's nested program bytes on their own. The other is those
// bytes base64-encoded in an IComponent element inside a VST3PluginState, stored as binary XML.
// Each must be refused with exit code 1 and the depth message, and write no output.
TEST_F(HostTool, DeeplyNestedStateFilesAreRefused)
{
    // The plug-in's own bytes (JUCE's binary XML) nested 200,000 levels deep, alone and inside
    // the blob a JUCE host saves.
    auto deep = deeplyNestedProgramBlob();
    juce::XmlElement hostState("VST3PluginState");
    hostState.createNewChildElement("IComponent")->addTextElement(deep.toBase64Encoding());
    juce::MemoryBlock hostBlob;
    juce::AudioProcessor::copyXmlToBinary(hostState, hostBlob);

    // Both blobs are written in turn to the same file. Because it is a pointer loop, neither block
    // is copied.
    for (const auto* blob : {&deep, &hostBlob})
    {
        const auto state = folder.getChildFile("deep.bin");
        ASSERT_TRUE(state.replaceWithData(blob->getData(), blob->getSize()));
        const auto run = runTool({"render", bundle(), noiseWav().getFullPathName(),
                                  outWav().getFullPathName(), "--state", state.getFullPathName()},
                                 true);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.output.contains("nests deeper than 64 levels")) << run.output;
        EXPECT_FALSE(outWav().exists());
    }
}

// The snapshot command on a virtual display (run under Xvfb).
class HostToolDisplay : public HostTool
{
};

// Each case asks for a window size and checks the PNG's size: 800×600 for a new instance, 599×599
// when asked for 400×300, 1920×1080 when asked for 2560×1440, and the asked 1000×700 with zero
// frames.
TEST_F(HostToolDisplay, SnapshotShowsTheEditorWithinItsLimits)
{
    struct Case
    {
        const char* name;
        juce::StringArray options;
        int width, height;
    };
    const Case cases[] = {
        {"a new instance", {}, 800, 600},
        // The host asks the plug-in to check the size before it resizes its window.
        {"a host asking for less than the minimum", {"--size", "400x300"}, 599, 599},
        {"a host asking for more than the maximum", {"--size", "2560x1440"}, 1920, 1080},
        {"no frames", {"--size", "1000x700", "--frames", "0"}, 1000, 700},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::StringArray arguments{"snapshot", bundle(), outPng().getFullPathName()};
        arguments.addArray(c.options);
        const auto run = runTool(arguments, false);
        ASSERT_EQ(run.exitCode, 0) << run.output;
        const auto image = juce::ImageFileFormat::loadFrom(outPng());
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), c.width);
        EXPECT_EQ(image.getHeight(), c.height);
        // The plug-in's own pixels, read from the display: the status line's background and
        // the right-hand column's above its text, not the black of the host's empty window.
        EXPECT_EQ(image.getPixelAt(10, c.height - 8).getARGB(), 0xff212122u);
        EXPECT_EQ(image.getPixelAt(c.width - 30, 5).getARGB(), 0xff202020u);
        // Deleted so that the next case can only load the image its own run wrote.
        outPng().deleteFile();
    }
}

// Cropping to the scope at a 1000×700 window gives 0.746 × 1000 = 746 pixels wide and 0.17 /
// 0.71575 × 700 ≈ 166.3 pixels high. The one-pixel tolerance allows for rounding.
TEST_F(HostToolDisplay, SnapshotOfOneComponent)
{
    const auto run = runTool({"snapshot", bundle(), outPng().getFullPathName(), "--size",
                              "1000x700", "--component", "scope"},
                             false);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const auto image = juce::ImageFileFormat::loadFrom(outPng());
    ASSERT_TRUE(image.isValid());
    EXPECT_NEAR(image.getWidth(), 0.746 * 1000, 1.0);
    EXPECT_NEAR(image.getHeight(), 0.17 / 0.71575 * 700, 1.0);

    // An unknown component ID fails with exit code 1 and names the ID on standard error.
    const auto missing = runTool(
        {"snapshot", bundle(), outPng().getFullPathName(), "--component", "no_such_panel"}, true);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.output.contains("no component with the ID 'no_such_panel'"))
        << missing.output;
}

// Two snapshots are taken at the default size, one plain and one after a click on the toolbar at
// 20% of its width and half its height. At least 20000 pixels must differ between them.
TEST_F(HostToolDisplay, SnapshotAfterAClickShowsTheMenuItOpened)
{
    const auto plain = runTool({"snapshot", bundle(), outPng().getFullPathName()}, false);
    ASSERT_EQ(plain.exitCode, 0) << plain.output;
    const auto before = juce::ImageFileFormat::loadFrom(outPng());
    // The toolbar's Setup box opens the Setup menu over the curve area.
    const auto clicked = runTool(
        {"snapshot", bundle(), outPng().getFullPathName(), "--click", "toolbar@0.2,0.5"}, false);
    ASSERT_EQ(clicked.exitCode, 0) << clicked.output;
    const auto after = juce::ImageFileFormat::loadFrom(outPng());
    ASSERT_TRUE(before.isValid() && after.isValid());
    ASSERT_EQ(after.getBounds(), before.getBounds());
    // Counts every pixel that differs between the two images. This is possible because the ASSERT
    // above guarantees the bounds match.
    int changed = 0;
    for (int y = 0; y < after.getHeight(); ++y)
        for (int x = 0; x < after.getWidth(); ++x)
            changed += after.getPixelAt(x, y) != before.getPixelAt(x, y) ? 1 : 0;
    // The menu covers a good part of the curve area, not a few pixels of hover highlight.
    EXPECT_GT(changed, 20000);
}

TEST_F(HostToolDisplay, SnapshotAfterAFileShowsItInTheScope)
{
    // Rows of the scope's picture that hold a trace's colour (the rest is grey).
    auto traceRows = [](const juce::Image& image)
    {
        int rows = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt(x, y);
                const int r = c.getRed(), g = c.getGreen(), b = c.getBlue();
                if (juce::jmax(r, g, b) - juce::jmin(r, g, b) > 60)
                {
                    ++rows;
                    break;
                }
            }
        return rows;
    };
    const juce::StringArray scope{"snapshot", bundle(),   outPng().getFullPathName(),
                                  "--size",   "1000x700", "--component",
                                  "scope"};
    const auto silent = runTool(scope, false);
    ASSERT_EQ(silent.exitCode, 0) << silent.output;
    const int silentRows = traceRows(juce::ImageFileFormat::loadFrom(outPng()));

    // The same scope snapshot fed with stereo noise and a mono side-chain. The silent run may
    // colour at most 3 rows, and the fed run must colour more than 20.
    auto withInput = scope;
    withInput.addArray(
        {"--input", noiseWav().getFullPathName(), "--sidechain", monoWav().getFullPathName()});
    const auto played = runTool(withInput, false);
    ASSERT_EQ(played.exitCode, 0) << played.output;
    const auto image = juce::ImageFileFormat::loadFrom(outPng());
    ASSERT_TRUE(image.isValid());
    EXPECT_LE(silentRows, 3) << "a new instance shows a flat line";
    EXPECT_GT(traceRows(image), 20) << "the noise fills the scope";
}

} // namespace
} // namespace kestrun::host::test
