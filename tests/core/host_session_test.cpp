// The host session blob: the bypass travels with it and with nothing else, a restored FFT size
// holds from the first block after prepare, and a blob nested deep enough to overflow the XML
// reader's recursion is refused before it is read.

#include "support/nested_state.h"
#include "support/processor_fixture.h"
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace
{
juce::MemoryBlock saveState(KestrunAudioProcessor& p)
{
    juce::MemoryBlock blob;
    p.getStateInformation(blob);
    return blob;
}

void restore(KestrunAudioProcessor& p, const juce::MemoryBlock& blob)
{
    p.setStateInformation(blob.getData(), (int)blob.getSize());
}

void hostSetsBypass(KestrunAudioProcessor& p, bool on)
{
    std::thread([&] { p.globalBypassParam->setValueNotifyingHost(on ? 1.0f : 0.0f); }).join();
}

// Keeps the lines logged while it lives; a JUCE assertion still fails the test.
struct LogCapture : juce::Logger
{
    LogCapture() : previous(juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger(this);
    }
    ~LogCapture() override { juce::Logger::setCurrentLogger(previous); }
    void logMessage(const juce::String& message) override
    {
        if (message.contains("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        lines.add(message);
    }
    juce::Logger* previous;
    juce::StringArray lines;
};
} // namespace

TEST(HostSession, BypassSurvivesASavedSessionAndTheHostSeesIt)
{
    auto a = makeProcessor();
    hostSetsBypass(*a, true);
    const auto blob = saveState(*a);
    hostSetsBypass(*a, false);
    ASSERT_FALSE(a->data.bypass.load());

    restore(*a, blob);
    EXPECT_TRUE(a->data.bypass.load());
    EXPECT_EQ(a->data.dryWetApplied.load(), 0.0f);
    EXPECT_TRUE(a->globalBypassParam->get());

    auto fresh = makeProcessor();
    restore(*fresh, blob);
    EXPECT_TRUE(fresh->data.bypass.load());
    EXPECT_TRUE(fresh->globalBypassParam->get());
}

TEST(HostSession, OnlyTheHostSessionCarriesTheBypass)
{
    auto p = makeProcessor();
    auto& d = p->data;
    auto& pgm = d.pgm;
    hostSetsBypass(*p, true);

    // Written by the host save alone, and gone from the program tree once the blob is out, so a
    // preset written later does not carry it.
    pgm.storeState(KIND_FULL);
    EXPECT_FALSE(pgm.pgmTree.hasProperty(KEYS::GLOBAL_BYPASS));
    const auto blob = saveState(*p);
    const auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->getBoolAttribute(KEYS::GLOBAL_BYPASS.toString(), false));
    EXPECT_FALSE(pgm.pgmTree.hasProperty(KEYS::GLOBAL_BYPASS));
    pgm.storeSlot(0);
    EXPECT_FALSE(d.switcher.slots[0].hasProperty(KEYS::GLOBAL_BYPASS));

    // Read by the host restore alone: a tree that carries it loaded any other way leaves the
    // bypass as it is.
    struct Row
    {
        const char* name;
        int kind;
        bool bypassAfter;
    } rows[] = {{"undo and redo", KIND_GLOBALS, false},
                {"program slot", KIND_SLOT, false},
                {"preset file", KIND_PRESET, false},
                {"Init", KIND_INIT, false},
                {"host restore", KIND_HOST, true}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        d.bypass = false;
        pgm.pgmTree.setProperty(KEYS::GLOBAL_BYPASS, true, nullptr);
        pgm.loadState(row.kind, row.kind == KIND_SLOT ? 0 : -1);
        EXPECT_EQ(d.bypass.load(), row.bypassAfter);
    }
}

TEST(HostSession, ASessionSavedWithoutTheBypassOpensWithBypassOff)
{
    auto old = makeProcessor();
    old->data.masterGain.volume = 0.5f;
    const auto blob = saveState(*old);
    auto xml = juce::AudioProcessor::getXmlFromBinary(blob.getData(), (int)blob.getSize());
    ASSERT_NE(xml, nullptr);
    xml->removeAttribute(KEYS::GLOBAL_BYPASS.toString());
    juce::MemoryBlock oldBlob;
    juce::AudioProcessor::copyXmlToBinary(*xml, oldBlob);

    auto p = makeProcessor();
    hostSetsBypass(*p, true);
    restore(*p, oldBlob);
    EXPECT_FLOAT_EQ(p->data.masterGain.volume.load(), 0.5f);
    EXPECT_FALSE(p->data.bypass.load());
    EXPECT_FALSE(p->globalBypassParam->get());
}

TEST(HostSession, ARestoredFftSizeHoldsFromTheFirstBlockAfterPrepare)
{
    auto saved = makeProcessor();
    saved->data.fftSettings.fftSizeChoice = 5; // 16384
    saved->data.fftSettings.hopSizeChoice = 0; // 32
    const auto blob = saveState(*saved);

    // A host restoring a session and rendering at once: no time passes for the request to
    // settle.
    auto p = std::make_unique<KestrunAudioProcessor>();
    restore(*p, blob);
    ASSERT_TRUE(p->data.stft.isPending());
    p->setRateAndBufferSizeDetails(44100.0, 512);
    p->prepareToPlay(44100.0, 512);
    EXPECT_FALSE(p->data.stft.isPending());
    EXPECT_EQ(p->data.stft.getFftSize(), 16384);
    EXPECT_EQ(p->data.stft.getHopSize(), 32);
    processSilence(*p, 512);
    EXPECT_EQ(p->getLatencySamples(), 16384 + 44);
}

TEST(HostSession, DeeplyNestedBlobIsRefusedWithOneLogLine)
{
    auto p = makeProcessor();
    p->data.masterGain.volume = 0.4f;
    const auto before = saveState(*p);

    const auto deep = deeplyNestedProgramBlob();

    LogCapture log;
    restore(*p, deep);
    ASSERT_EQ(log.lines.size(), 1) << log.lines.joinIntoString("\n");
    EXPECT_TRUE(log.lines[0].contains("nests deeper than 64 levels")) << log.lines[0];
    EXPECT_FLOAT_EQ(p->data.masterGain.volume.load(), 0.4f);
    EXPECT_EQ(saveState(*p), before);
}
