#pragma once

// Sends this process's standard error (file descriptor 2) to a file while a scope is open, and
// counts the JUCE assertions logged there. A hosted plug-in carries its own copy of JUCE, which
// logs its jasserts to standard error, out of reach of the host's juce::Logger: this is how a
// long run counts them. Nothing is lost if the process dies meanwhile: a sanitizer's fatal report,
// an abort or a crash signal first writes everything captured (the report included) to the real
// standard error, and the file keeps every line.

#include <juce_core/juce_core.h>

#include <mutex>

namespace kestrun::host::test
{

class StderrCapture
{
  public:
    // [message] Opens the file (a temporary one) and points descriptor 2 at it.
    StderrCapture();
    // [message] Points descriptor 2 back, writes what was captured to it, deletes the file.
    ~StderrCapture();

    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    bool isCapturing() const { return savedDescriptor >= 0; }
    const juce::File& file() const { return captureFile; }

    // [message] The lines written since the last call that report a JUCE assertion failure.
    juce::StringArray takeNewAssertions();

    // [any] Writes everything captured so far to the real standard error, then the last words,
    // and points descriptor 2 back at it, once: for a run that must end at once.
    // Async-signal-safe.
    static void replayBeforeDying();

    // [message] What a dying process writes after the replay: a run's figures and the last
    // actions it sent, kept up to date as it goes (at most 16 KB; empty for none). Cleared when
    // the capture ends.
    static void setLastWords(const juce::String& text);

  private:
    juce::File captureFile;
    int savedDescriptor = -1;
    bool replayArmed = false;
    juce::int64 readUpTo = 0;
};

// Counts the host side's JUCE assertions, apart from the one VST3 hosting always logs, and writes
// every message to standard error (the capture), as the test main's logger does. Installed as the
// current logger for its lifetime.
class HostAssertionLog final : public juce::Logger
{
  public:
    HostAssertionLog();
    ~HostAssertionLog() override;

    juce::StringArray take(); // [message]

  private:
    void logMessage(const juce::String& message) override; // [any]

    juce::Logger* previous;
    std::mutex mutex;
    juce::StringArray found;
};

} // namespace kestrun::host::test
