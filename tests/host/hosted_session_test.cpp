// The built Kestrun.vst3 across loads, as a DAW meets it: the bypass comes back with a saved
// session, and after a load the host's parameters hold what the plug-in now plays, so a host
// edit back to the value a parameter had before the load is not dropped as "unchanged".

#include "host_test_support.h"
#include "message_loop.h"

#include <array>
#include <atomic>
#include <thread>

namespace kestrun::host::test
{
namespace
{

constexpr double rate = 44100.0;
constexpr int blockSize = 512;

// Polls the host's view of a parameter, running the message loop, until it reads `expected`.
bool hostSeesWithin(juce::AudioProcessorParameter& parameter, float expected, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 10)
    {
        if (parameter.getValue() == expected)
            return true;
        message_loop::runFor(10);
    }
    return parameter.getValue() == expected;
}

// A prepared instance with a running transport, processed block by block on an audio thread
// of its own while the message loop runs, as a host does.
class Session
{
  public:
    explicit Session(juce::AudioPluginInstance& p) : plugin(p), transport(rate)
    {
        plugin.setPlayHead(&transport);
        plugin.prepareToPlay(rate, blockSize);
    }
    ~Session()
    {
        plugin.releaseResources();
        plugin.setPlayHead(nullptr);
    }

    // Plays `blocks` blocks of noise; `edits` reach the plug-in with the first block, as
    // automation does, and a channel-1 note-on `note` (when not negative) starts it. Returns the
    // main output's largest magnitude over the last `tailBlocks` blocks.
    float play(int blocks, const std::vector<ParameterSetting>& edits = {}, int note = -1,
               int tailBlocks = 8)
    {
        float tailPeak = 0.0f;
        std::atomic<bool> done{false};
        std::thread audio(
            [&]
            {
                const int channels =
                    std::max(plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
                juce::AudioBuffer<float> buffer(channels, blockSize);
                juce::MidiBuffer midi;
                for (const auto& edit : edits)
                    edit.parameter->setValue(edit.normalised);
                for (int block = 0; block < blocks; ++block)
                {
                    buffer.clear();
                    const auto noise = makeNoise(2, blockSize, 100 + block);
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.copyFrom(ch, 0, noise, ch, 0, blockSize);
                    midi.clear();
                    if (block == 0 && note >= 0)
                        midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8)100), 0);
                    plugin.processBlock(buffer, midi);
                    transport.advance(blockSize);
                    if (block >= blocks - tailBlocks)
                        tailPeak = std::max(tailPeak, buffer.getMagnitude(0, 0, blockSize));
                }
                done = true;
            });
        while (!done.load())
            message_loop::runFor(2);
        audio.join();
        return tailPeak;
    }

  private:
    juce::AudioPluginInstance& plugin;
    PlayingTransport transport;
};

// The plug-in's own state with the program's master stage muted, either in the program itself
// or only in program slot 1 with MIDI switching on.
juce::MemoryBlock stateWithMutedMaster(juce::AudioPluginInstance& plugin, bool inSlotOne)
{
    const auto raw = getPluginState(plugin);
    auto xml = juce::AudioProcessor::getXmlFromBinary(raw.getData(), (int)raw.getSize());
    if (xml == nullptr)
        return {};
    auto* main = xml->getChildByName("main");
    auto* switcher = xml->getChildByName("switcher");
    if (main == nullptr || switcher == nullptr || main->getChildByName("master") == nullptr)
        return {};
    if (inSlotOne)
    {
        auto slot = std::make_unique<juce::XmlElement>(*main);
        slot->setTagName("sub_pgm_1");
        slot->getChildByName("master")->setAttribute("MUTE", 1);
        if (auto* old = switcher->getChildByName("sub_pgm_1"))
            switcher->replaceChildElement(old, slot.release());
        else
            switcher->addChildElement(slot.release());
        switcher->setAttribute("USE_MIDI_IN", 1);
    }
    else
    {
        main->getChildByName("master")->setAttribute("MUTE", 1);
    }
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary(*xml, state);
    return state;
}

TEST(HostedSession, BypassSurvivesASavedSessionAndTheHostSeesIt)
{
    auto plugin = loadKestrun();
    ASSERT_NE(plugin, nullptr);
    auto* bypass = plugin->getBypassParameter();
    ASSERT_NE(bypass, nullptr);

    juce::MemoryBlock session;
    {
        Session s(*plugin);
        s.play(2, settingsFor(*plugin, {"global_bypass=1", "mono=0"}));
        plugin->getStateInformation(session);
        s.play(2, settingsFor(*plugin, {"global_bypass=0"}));
    }
    ASSERT_TRUE(hostSeesWithin(*bypass, 0.0f, 1000));

    plugin->setStateInformation(session.getData(), (int)session.getSize());
    EXPECT_TRUE(hostSeesWithin(*bypass, 1.0f, 3000));

    // And it is on in the audio: the output is the input, delayed by the reported latency.
    RenderSettings settings;
    settings.sampleRate = rate;
    settings.blockSize = blockSize;
    const auto input = makeNoise(2, 12000, 31);
    const auto result = render(*plugin, input, nullptr, settings);
    ASSERT_TRUE(result.error.isEmpty()) << result.error;
    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            worst =
                std::max(worst, std::abs(result.output.getSample(ch, i) - input.getSample(ch, i)));
    EXPECT_LT(worst, 1e-5f);
}

TEST(HostedSession, AHostEditBackToThePreLoadValueIsHeardAfterALoad)
{
    struct Case
    {
        const char* name;
        bool byMidiSlot; // else the host restores a session that carries the mute
    };
    constexpr std::array<Case, 2> cases{{{"MIDI program slot", true}, {"host restore", false}}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto plugin = loadKestrun();
        ASSERT_NE(plugin, nullptr);
        auto* mute = findParameter(*plugin, "output_mute");
        ASSERT_NE(mute, nullptr);
        const auto state = stateWithMutedMaster(*plugin, c.byMidiSlot);
        ASSERT_FALSE(state.isEmpty());

        setPluginState(*plugin, state);
        Session s(*plugin);
        if (c.byMidiSlot)
        {
            ASSERT_TRUE(hostSeesWithin(*mute, 0.0f, 1000));
            // The note comes out of the modulation delay (2049 samples) and loads slot 1.
            s.play(16, {}, 61, 4);
        }
        EXPECT_TRUE(hostSeesWithin(*mute, 1.0f, 3000)) << "the host still shows the old value";
        EXPECT_LT(s.play(16), 1e-6f) << "the load mutes the output";

        // The host moves the mute back to off, the value it showed before the load.
        EXPECT_GT(s.play(24, settingsFor(*plugin, {"output_mute=0"})), 0.01f)
            << "the host's edit was dropped";
    }
}

} // namespace
} // namespace kestrun::host::test
