// After every kind of load the 25 host parameters hold the engine's values and the host has been
// told, unless the host restored the session itself: it then reads the values, and is not told
// them back as if they were edits. A stale parameter is not cosmetic: JUCE's VST3 wrapper drops a
// host change equal to the parameter's current value, so automation that sends the pre-load
// value would be lost.

#include "support/processor_fixture.h"
#include "tools/host/message_loop.h"
#include "support/unique_temp.h"
#include <gtest/gtest.h>
#include <array>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
constexpr int numParameters = 25;
using Values = std::array<float, numParameters>;

// Real values in host order: A is what the host automates before a load, B what the load brings.
// Every value sits on its parameter's 0.01 grid, and every B differs from its A.
const Values valuesA{0, 0.5f,  0, 1,     0, 1.5f,  0, 1.25f, 0.75f, 0, 0.75f, 0,   0.75f,
                     0, 0.75f, 0, 0.75f, 0, 0.75f, 1, 0.75f, 0,     0, 0,     0.5f};
const Values valuesB{1, 0.25f, 1, 0,     1, 0.5f,  1, 0.75f, 0.25f, 1, 0.25f, 1,    0.25f,
                     1, 0.25f, 1, 0.25f, 1, 0.25f, 0, 0.25f, 1,     1, 1,     -0.5f};

// The engine setting behind parameter i, read independently of the processor's own mapping.
float engineValue(DATA_MANAGER& d, int i)
{
    auto flag = [](bool on) { return on ? 1.0f : 0.0f; };
    switch (i)
    {
    case 0:
        return flag(d.bypass);
    case 1:
        return d.dryWetGlobal;
    case 2:
        return flag(d.mono);
    case 3:
        return flag(d.switcher.useMidiIn);
    case 4:
        return flag(d.inputGain.mute);
    case 5:
        return d.inputGain.volume;
    case 6:
        return flag(d.masterGain.mute);
    case 7:
        return d.masterGain.volume;
    case 22:
        return flag(d.recorder.isOn());
    case 23:
        return flag(d.envFollower.isOn());
    case 24:
        return d.fftSettings.cutoffFader;
    default:
    {
        auto& curve = d.curves[(i - 8) / 2];
        return (i - 8) % 2 == 0 ? curve.dryWet.load() : flag(curve.isOn);
    }
    }
}

void setEngine(DATA_MANAGER& d, const Values& v)
{
    d.bypass = v[0] != 0;
    d.dryWetGlobal = v[1];
    d.updateDryWetApplied();
    d.mono = v[2] != 0;
    d.switcher.useMidiIn = v[3] != 0;
    d.inputGain.mute = v[4] != 0;
    d.inputGain.volume = v[5];
    d.masterGain.mute = v[6] != 0;
    d.masterGain.volume = v[7];
    for (int c = 0; c < curve_role::count; ++c)
    {
        d.curves[c].dryWet = v[(size_t)(8 + 2 * c)];
        d.curves[c].isOn = v[(size_t)(9 + 2 * c)] != 0;
    }
    d.recorder.on = v[22] != 0;
    d.envFollower.on = v[23] != 0;
    d.fftSettings.cutoffFader = v[24];
}

juce::RangedAudioParameter& parameter(KestrunAudioProcessor& p, int i)
{
    return *dynamic_cast<juce::RangedAudioParameter*>(p.getParameters()[i]);
}

// Automation, as a host sends it: off the message thread, through each parameter's callback.
void hostSets(KestrunAudioProcessor& p, const Values& v)
{
    std::thread(
        [&]
        {
            for (int i = 0; i < numParameters; ++i)
                parameter(p, i).setValueNotifyingHost(parameter(p, i).convertTo0to1(v[(size_t)i]));
        })
        .join();
}

// What the host last heard of each parameter.
struct HostEar : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        const std::lock_guard<std::mutex> lock(mutex);
        heard[(size_t)index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    float last(int i)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return heard[(size_t)i];
    }
    std::mutex mutex;
    std::array<float, numParameters> heard{};
};

bool parametersOnEngine(KestrunAudioProcessor& p, HostEar& ear)
{
    for (int i = 0; i < numParameters; ++i)
    {
        auto& param = parameter(p, i);
        if (std::abs(param.convertFrom0to1(param.getValue()) - engineValue(p.data, i)) > 1e-5f ||
            ear.last(i) != param.getValue())
            return false;
    }
    return true;
}

// Runs the message loop (the processor's timer) until the parameters have caught up.
void waitForParameters(KestrunAudioProcessor& p, HostEar& ear)
{
    for (int waited = 0; waited < 3000 && !parametersOnEngine(p, ear); waited += 10)
        message_loop::runFor(10);
}

// Lets the MIDI slot switch load `slot` on a thread of the host's.
void switchSlotByMidi(KestrunAudioProcessor& p, int slot)
{
    playUntilMidiSwitchesSlot(p, slot);
    ASSERT_TRUE(takeFlag(p.data.switcher.slotChangedByMidi));
}
} // namespace

TEST(ParameterPublishing, EveryKindOfLoadLeavesTheParametersOnTheEngineValues)
{
    const auto presetFile = uniqueTempChild("kestrun_publish", ".pgm");
    juce::MemoryBlock blob;

    // Each case prepares B where its load will find it, then lets the host automate A.
    using Step = std::function<void(KestrunAudioProcessor&)>;
    struct Case
    {
        const char* name;
        Step prepare, load;
        bool hostReadsItself = false;
    };
    const Case cases[] = {
        {"preset file",
         [&](auto& p)
         {
             setEngine(p.data, valuesB);
             p.data.pgm.storeState(KIND_FULL);
             ASSERT_TRUE(p.data.pgm.pgmTree.createXml()->writeTo(presetFile));
         },
         [&](auto& p) { ASSERT_TRUE(p.data.pgm.loadPresetFile(presetFile).wasOk()); }},
        {"program slot",
         [](auto& p)
         {
             setEngine(p.data, valuesB);
             p.data.pgm.storeSlot(3);
         },
         [](auto& p) { p.data.pgm.loadSlot(3); }},
        {"MIDI slot switch on the audio thread",
         [](auto& p)
         {
             setEngine(p.data, valuesB);
             p.data.pgm.storeSlot(3);
         },
         [](auto& p) { switchSlotByMidi(p, 3); }},
        {"undo",
         [](auto& p)
         {
             setEngine(p.data, valuesB);
             p.data.pgm.storeUndoStep(KIND_FULL);
         },
         [](auto& p)
         {
             p.data.pgm.storeUndoStep(KIND_FULL); // the gesture that undo reverts
             p.data.pgm.undo();
         }},
        {"redo",
         [](auto& p)
         {
             p.data.pgm.storeUndoStep(KIND_FULL);
             setEngine(p.data, valuesB);
             p.data.pgm.storeUndoStep(KIND_FULL);
             p.data.pgm.undo();
         },
         [](auto& p) { p.data.pgm.redo(); }},
        {"Init", [](auto&) {}, [](auto& p) { p.data.pgm.initProgram(); }},
        {"host restore",
         [&](auto& p)
         {
             setEngine(p.data, valuesB);
             p.getStateInformation(blob);
         },
         [&](auto& p) { p.setStateInformation(blob.getData(), (int)blob.getSize()); }, true},
        {"host restore on the host's own thread",
         [&](auto& p)
         {
             setEngine(p.data, valuesB);
             p.getStateInformation(blob);
         },
         [&](auto& p)
         {
             std::thread([&] { p.setStateInformation(blob.getData(), (int)blob.getSize()); })
                 .join();
             // The host asks for the values right after a restore: they are there already.
             EXPECT_FLOAT_EQ(p.outputVolParam->get(), valuesB[7]);
         },
         true},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto p = makeProcessor(44100.0, 512);
        HostEar ear;
        p->addListener(&ear);
        c.prepare(*p);
        hostSets(*p, valuesA);
        ASSERT_FLOAT_EQ(p->data.masterGain.volume.load(), valuesA[7]);

        c.load(*p);
        EXPECT_NE(p->data.masterGain.volume.load(), valuesA[7]) << "the load changed nothing";
        if (c.hostReadsItself)
            message_loop::runFor(50);
        else
            waitForParameters(*p, ear);
        for (int i = 0; i < numParameters; ++i)
        {
            auto& param = parameter(*p, i);
            SCOPED_TRACE(param.getParameterID());
            EXPECT_NEAR(param.convertFrom0to1(param.getValue()), engineValue(p->data, i), 1e-5f);
            if (c.hostReadsItself)
                EXPECT_EQ(ear.last(i), param.convertTo0to1(valuesA[(size_t)i]))
                    << "the restore was told back to the host";
            else
                EXPECT_EQ(ear.last(i), param.getValue()) << "the host was not told";
        }
        p->removeListener(&ear);
    }
    presetFile.deleteFile();
}
