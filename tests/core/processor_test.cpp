/*
 * Tests the processor as a host sees it: parameter order, ranges and defaults, latency reporting,
 * bus layouts, the unused host programs, automation reaching the engine, the session blob, and
 * real-time allocation. Two helpers are shared. `saveState` returns the blob a host would store,
 * and tests compare these blobs byte for byte to prove a restore changed nothing.
 * `hostSetsFromAudioThread` delivers a change from a thread other than the message thread. Most
 * tests use `makeProcessor` from the fixture; the latency and layout tests build the processor
 * themselves because they must observe or set up the state before `prepareToPlay`.
 */
#include "support/alloc_counter.h"
#include "support/processor_fixture.h"
#include <gtest/gtest.h>
#include <thread>

namespace
{
juce::MemoryBlock saveState(KestrunAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}

// Host automation arrives off the message thread; run the change on a thread of its own.
void hostSetsFromAudioThread(juce::AudioProcessorParameter& param, float normalised)
{
    // Joining before returning means the parameter callback has finished when the caller checks
    // the engine, so the by-reference capture never outlives `param`.
    std::thread([&] { param.setValueNotifyingHost(normalised); }).join();
}
} // namespace

TEST(Processor, ParametersInHostOrderWithTheirRangesAndDefaults)
{
    struct Row
    {
        const char* id;
        bool isBool;
        float lo, hi, def;
    };
    // Rows are in host order: row i must describe `params[i]`, and the 25 rows are checked against
    // the parameter count first.
    const Row rows[] = {
        {"global_bypass", true, 0, 1, 0}, {"global_dw", false, 0, 1, 1},
        {"mono", true, 0, 1, 0},          {"switcher_midi", true, 0, 1, 0},
        {"input_mute", true, 0, 1, 0},    {"input_vol", false, 0, 2, 1},
        {"output_mute", true, 0, 1, 0},   {"output_vol", false, 0, 2, 1},
        {"cv_phase_dw", false, 0, 1, 1},  {"cv_phase_on", true, 0, 1, 0},
        {"cv_freq_dw", false, 0, 1, 1},   {"cv_freq_on", true, 0, 1, 0},
        {"cv_corr_dw", false, 0, 1, 1},   {"cv_corr_on", true, 0, 1, 0},
        {"cv_dyna_dw", false, 0, 1, 1},   {"cv_dyna_on", true, 0, 1, 0},
        {"cv_shaper_dw", false, 0, 1, 1}, {"cv_shaper_on", true, 0, 1, 0},
        {"cv_lfo1_dw", false, 0, 1, 1},   {"cv_lfo1_on", true, 0, 1, 0},
        {"cv_lfo2_dw", false, 0, 1, 1},   {"cv_lfo2_on", true, 0, 1, 0},
        {"recorder_on", true, 0, 1, 0},   {"env_follower_on", true, 0, 1, 0},
        {"cutoff", false, -1, 1, 0},
    };
    auto p = makeProcessor();
    const auto& params = p->getParameters();
    // This check must come before the loop, since it keeps `rows[i]` in range for every index the
    // loop visits.
    ASSERT_EQ(params.size(), (int)std::size(rows));
    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE(row.id);
        auto* withId = dynamic_cast<juce::RangedAudioParameter*>(params[i]);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getParameterID(), row.id);
        // The display name must equal the ID; the 100 is only the length limit passed to
        // `getName`.
        EXPECT_EQ(withId->getName(100), row.id);
        EXPECT_EQ(dynamic_cast<juce::AudioParameterBool*>(params[i]) != nullptr, row.isBool);
        const auto& range = withId->getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.lo);
        EXPECT_FLOAT_EQ(range.end, row.hi);
        // `getDefaultValue` is normalised, so it is converted back before comparing. For cutoff,
        // the real default 0 in -1..1 is 0.5 normalised and converts back to 0.
        EXPECT_FLOAT_EQ(withId->convertFrom0to1(withId->getDefaultValue()), row.def);
    }
    // The first parameter in host order is also the one the host uses for its own bypass.
    EXPECT_EQ(p->getBypassParameter(), params[0]);
}

TEST(Processor, LatencyIsFftSizeThenAddsTheLookAheadFromPrepareOn)
{
    // Hosts read the latency between prepareToPlay and the first block: it is whole by then.
    auto p = std::make_unique<KestrunAudioProcessor>();
    // Before `prepareToPlay` only the FFT size (4096) is reported; prepare adds the 44-sample
    // look-ahead.
    EXPECT_EQ(p->getLatencySamples(), 4096);
    p->setRateAndBufferSizeDetails(44100.0, 512);
    p->prepareToPlay(44100.0, 512);
    EXPECT_EQ(p->getLatencySamples(), 4096 + 44);
    processSilence(*p, 512);
    // The first processed block must leave the already complete figure unchanged.
    EXPECT_EQ(p->getLatencySamples(), 4096 + 44);
}

TEST(Processor, MinimumLatencyDropsTheFftSizeOnlyWhenSpectralPathIsIdle)
{
    // 4140 is 4096 + 44. Minimum latency drops the 4096 only when the phase curve is off or bypass
    // is on; bypass without minimum latency keeps the full figure.
    struct Row
    {
        const char* name;
        bool removeLatency, phaseOn, bypass;
        int expected;
    } rows[] = {
        {"default", false, false, false, 4140},
        {"minimum latency, spectral off", true, false, false, 44},
        {"minimum latency, phase curve on", true, true, false, 4140},
        {"minimum latency and bypass, phase on", true, true, true, 44},
        {"bypass alone", false, true, true, 4140},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto p = makeProcessor();
        p->data.removeLatency = row.removeLatency;
        p->data.curves[curve_role::phase].isOn = row.phaseOn;
        p->data.bypass = row.bypass;
        // The latency for these settings is read after one block has been processed with them.
        processSilence(*p, 256);
        EXPECT_EQ(p->getLatencySamples(), row.expected);
    }
}

TEST(Processor, BusLayouts)
{
    using CS = juce::AudioChannelSet;
    struct Row
    {
        const char* name;
        CS input, sidechain, output;
        bool supported;
    } rows[] = {
        {"stereo with side-chain", CS::stereo(), CS::stereo(), CS::stereo(), true},
        {"mono output", CS::stereo(), CS::stereo(), CS::mono(), true},
        {"side-chain disabled", CS::stereo(), CS::disabled(), CS::stereo(), true},
        {"5.1 output", CS::stereo(), CS::stereo(), CS::create5point1(), false},
        {"mono side-chain", CS::stereo(), CS::mono(), CS::stereo(), true},
        {"mono input, mono side-chain", CS::mono(), CS::mono(), CS::stereo(), true},
        {"mono input and output", CS::mono(), CS::disabled(), CS::mono(), true},
        {"5.1 input, read as stereo", CS::create5point1(), CS::stereo(), CS::stereo(), true},
        {"input disabled", CS::disabled(), CS::disabled(), CS::stereo(), true},
    };
    auto p = makeProcessor();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A layout is the main input, the side-chain as a second input, and one output. Of these
        // rows only the 5.1 output is refused, while a 5.1 input is accepted.
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(row.input);
        layout.inputBuses.add(row.sidechain);
        layout.outputBuses.add(row.output);
        EXPECT_EQ(p->checkBusesLayoutSupported(layout), row.supported);
    }
}

TEST(Processor, ProcessesAnySupportedLayoutWithoutTouchingMissingChannels)
{
    using CS = juce::AudioChannelSet;
    for (auto [sidechain, output] :
         {std::pair{CS::stereo(), CS::mono()}, std::pair{CS::disabled(), CS::stereo()}})
    {
        auto p = std::make_unique<KestrunAudioProcessor>();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(CS::stereo());
        layout.inputBuses.add(sidechain);
        layout.outputBuses.add(output);
        // The layout is set before prepare so the processor prepares for it; `sidechainAvailable`
        // must then follow whether the side-chain bus is disabled.
        ASSERT_TRUE(p->setBusesLayout(layout));
        p->setRateAndBufferSizeDetails(48000.0, 128);
        p->prepareToPlay(48000.0, 128);
        processSilence(*p, 128);
        EXPECT_EQ(p->data.sidechainAvailable.load(), !sidechain.isDisabled());
    }
}

TEST(Processor, HostProgramsAreNotUsed)
{
    auto p = makeProcessor();
    // There is one program, and `setCurrentProgram(3)` leaves the current program at 0.
    EXPECT_EQ(p->getNumPrograms(), 1);
    EXPECT_FALSE(p->getProgramName(0).isEmpty());
    p->setCurrentProgram(3);
    EXPECT_EQ(p->getCurrentProgram(), 0);
}

TEST(Parameters, HostAutomationWritesTheEngineSettings)
{
    auto p = makeProcessor();
    auto& d = p->data;

    hostSetsFromAudioThread(*p->globalDwParam, 0.5f);
    // The applied mix follows the global dry/wet; the bypass below forces it to 0 whatever the
    // global value.
    EXPECT_FLOAT_EQ(d.dryWetApplied, 0.5f);
    EXPECT_TRUE(takeFlag(d.hostParamChanged));

    hostSetsFromAudioThread(*p->globalBypassParam, 1.0f);
    EXPECT_TRUE(d.bypass.load());
    EXPECT_FLOAT_EQ(d.dryWetApplied, 0.0f);

    hostSetsFromAudioThread(*p->cutoffParam, 0.0f);
    // Normalised 0 maps to the range start, so cutoff reads -1.
    EXPECT_FLOAT_EQ(d.fftSettings.cutoffFader, -1.0f);

    hostSetsFromAudioThread(*p->outputVolParam, 0.25f);
    // In the 0..2 output range, normalised 0.25 is 0.5.
    EXPECT_FLOAT_EQ(d.masterGain.volume, 0.5f);

    hostSetsFromAudioThread(*p->cvPhaseOnParam, 0.7f);
    // A bool parameter set to 0.7 is read as on.
    EXPECT_TRUE(d.curves[curve_role::phase].isOn.load()) << "a bool set to 0.7 reads as on";

    hostSetsFromAudioThread(*p->monoParam, 0.0f);
    EXPECT_FALSE(d.mono.load());
}

TEST(Parameters, EditorEditIsNotAppliedTwiceButHostEditsOnTheMessageThreadAre)
{
    auto p = makeProcessor();
    auto& d = p->data;

    // The editor writes the setting itself, then tells the host.
    d.inputGain.volume = 0.3f;
    // `setFromEditor` moves the parameter and informs the host without writing the engine again,
    // so the engine keeps the 0.3 the editor wrote.
    p->inputVolParam->setFromEditor(p->inputVolParam->convertTo0to1(1.6f));
    EXPECT_FLOAT_EQ(d.inputGain.volume, 0.3f) << "the echo must not apply the edit again";
    EXPECT_FLOAT_EQ(p->inputVolParam->get(), 1.6f);

    // A host edit delivered on the message thread is a real change.
    p->inputVolParam->setValueNotifyingHost(p->inputVolParam->convertTo0to1(0.8f));
    // The same call made from the message thread is applied: a host edit there is not taken as the
    // editor's echo.
    EXPECT_FLOAT_EQ(d.inputGain.volume, 0.8f);
}

TEST(HostState, RestoredIntoAFreshInstanceSavesBackIdentical)
{
    auto a = makeProcessor();
    a->data.masterGain.volume = 0.4f;
    a->data.curves[curve_role::freq].isOn = true;
    a->data.lastSizeX = 1200;
    a->data.switcher.selectedId = 3;
    a->data.switcher.slots[3].setProperty(KEYS::SLOT_NAME, "verse", nullptr);
    const auto blob = saveState(*a);

    auto b = makeProcessor();
    b->setStateInformation(blob.getData(), (int)blob.getSize());
    EXPECT_FLOAT_EQ(b->data.masterGain.volume, 0.4f);
    EXPECT_TRUE(b->data.curves[curve_role::freq].isOn.load());
    EXPECT_EQ(b->data.lastSizeX.load(), 1200);
    EXPECT_EQ(b->data.switcher.selectedId, 3);
    EXPECT_EQ(b->data.switcher.slots[3][KEYS::SLOT_NAME].toString(), "verse");
    // A byte-identical blob from the fresh instance shows every saved field survives, including
    // the window width and slot names.
    EXPECT_EQ(saveState(*b), blob);
}

TEST(HostState, CorruptOrForeignBlobsChangeNothing)
{
    auto p = makeProcessor();
    p->data.masterGain.volume = 0.4f;
    const auto good = saveState(*p);

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary(juce::XmlElement("OTHER_PLUGIN"), foreign);
    // This is XML text not produced by `copyXmlToBinary`, so it lacks that binary wrapper; 26 is
    // the length of the literal.
    juce::MemoryBlock plainXml("<pgm_node VERSION=\"1104\"/>", 26);
    juce::MemoryBlock garbage(333);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char)(i * 7919);
    // Half of a valid blob, cut mid-stream.
    const juce::MemoryBlock truncated(good.getData(), good.getSize() / 2);

    struct Row
    {
        const char* name;
        const juce::MemoryBlock* blob;
    } rows[] = {{"foreign root", &foreign},
                {"bare xml", &plainXml},
                {"garbage", &garbage},
                {"truncated", &truncated}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        p->setStateInformation(row.blob->getData(), (int)row.blob->getSize());
        EXPECT_FLOAT_EQ(p->data.masterGain.volume, 0.4f);
        EXPECT_EQ(saveState(*p), good);
    }
    // A null pointer with size 0 must also leave the state as it was.
    p->setStateInformation(nullptr, 0);
    EXPECT_EQ(saveState(*p), good);
}

TEST(RealTime, ProcessBlockDoesNotAllocate)
{
    auto p = makeProcessor(48000.0, 512);
    juce::AudioBuffer<float> buffer(4, 512);
    juce::MidiBuffer midi;
    buffer.clear();
    p->processBlock(buffer, midi); // warm-up: the first block reports the latency
    for (int block = 0; block < 20; ++block)
    {
        // Counting starts only after the warm-up block and is reset for each block, so a failure
        // names the block that allocated.
        alloc_counter::start();
        p->processBlock(buffer, midi);
        EXPECT_EQ(alloc_counter::stop(), 0u) << "block " << block;
    }
}

TEST(Parameters, StartFromTheEngineSoAHostChangeToTheDefaultIsApplied)
{
    auto p = makeProcessor();
    // The parameter starts from the engine's "on" rather than its declared default, so a host
    // setting 0 is a change the callback applies to the engine.
    EXPECT_TRUE(p->monoParam->get()) << "a new instance processes in mono";
    EXPECT_TRUE(p->cvLfo1OnParam->get());
    EXPECT_EQ(static_cast<juce::AudioProcessorParameter&>(*p->monoParam).getDefaultValue(), 0.0f)
        << "the declared default stays off";

    hostSetsFromAudioThread(*p->monoParam, 0.0f);
    EXPECT_FALSE(p->data.mono.load());
    hostSetsFromAudioThread(*p->cvLfo1OnParam, 0.0f);
    EXPECT_FALSE(p->data.curves[curve_role::lfo1].isOn.load());
}

TEST(Parameters, HostRestoreBringsTheParametersAlong)
{
    auto a = makeProcessor();
    a->data.masterGain.volume = 0.5f;
    a->data.curves[curve_role::dyna].isOn = true;
    const auto blob = saveState(*a);

    auto b = makeProcessor();
    b->setStateInformation(blob.getData(), (int)blob.getSize());
    // The restored values are on the parameters as soon as `setStateInformation` returns, with no
    // message loop run.
    EXPECT_FLOAT_EQ(b->outputVolParam->get(), 0.5f);
    EXPECT_TRUE(b->cvDynaOnParam->get());
}
