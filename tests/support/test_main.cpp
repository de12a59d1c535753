// GoogleTest entry point: the test thread becomes JUCE's message thread, and a JUCE assertion
// fails the running test instead of only being logged.

#include "tools/host/x_display.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

namespace
{
class AssertionFailingLogger : public juce::Logger
{
  public:
    void logMessage(const juce::String& message) override
    {
        if (message.contains("JUCE Assertion failure"))
            ADD_FAILURE() << message;
    }
};
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    x_display::prepare();
    juce::ScopedJuceInitialiser_GUI juceInit;
    AssertionFailingLogger logger;
    juce::Logger::setCurrentLogger(&logger);
    const int result = RUN_ALL_TESTS();
    juce::Logger::setCurrentLogger(nullptr);
    return result;
}
