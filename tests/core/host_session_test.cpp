// The host session blob: a blob nested deep enough to overflow the XML reader's recursion is
// refused before it is read.

#include "support/processor_fixture.h"
#include <gtest/gtest.h>
#include <string>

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

TEST(HostSession, DeeplyNestedBlobIsRefusedWithOneLogLine)
{
    auto p = makeProcessor();
    p->data.masterGain.volume = 0.4f;
    const auto before = saveState(*p);

    // JUCE's binary XML wrapper around a program nested 200,000 levels deep.
    std::string text("<pgm_node>");
    for (int i = 0; i < 200000; ++i)
        text += "<main>";
    juce::MemoryBlock deep;
    {
        juce::MemoryOutputStream out(deep, false);
        out.writeInt(0x21324356);
        out.writeInt((int)text.size());
        out.write(text.data(), text.size());
        out.writeByte(0);
    }

    LogCapture log;
    restore(*p, deep);
    ASSERT_EQ(log.lines.size(), 1) << log.lines.joinIntoString("\n");
    EXPECT_TRUE(log.lines[0].contains("nests deeper than 64 levels")) << log.lines[0];
    EXPECT_FLOAT_EQ(p->data.masterGain.volume.load(), 0.4f);
    EXPECT_EQ(saveState(*p), before);
}
