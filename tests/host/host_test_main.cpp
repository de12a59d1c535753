// GoogleTest main for the host integration tests: the test thread is JUCE's message thread,
// and a jassert in the host code fails the running test instead of only being logged.

#include "plugin_host.h"
#include "x_display.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>

namespace
{

class FailOnAssertionLogger final : public juce::Logger
{
    void logMessage(const juce::String& message) override
    {
        if (kestrun::host::isExpectedHostingAssertion(message))
            return;
        if (message.contains("JUCE Assertion failure"))
            ADD_FAILURE() << message;
        else
            std::cerr << message << "\n";
    }
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    x_display::prepare();

    const juce::ScopedJuceInitialiser_GUI juceRuntime;
    FailOnAssertionLogger logger;
    juce::Logger::setCurrentLogger(&logger);

    const int result = RUN_ALL_TESTS();

    juce::Logger::setCurrentLogger(nullptr);
    return result;
}
