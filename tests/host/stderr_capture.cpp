#include "stderr_capture.h"
#include "support/unique_temp.h"
#include "plugin_host.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <iostream>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#define KESTRUN_SANITIZER_BUILD 1
#endif

namespace kestrun::host::test
{
namespace
{
// What a dying process replays: the open capture's file and the real standard error. Plain
// data, read by signal handlers.
char dyingCapturePath[4096];
std::atomic<int> dyingRealStderr{-1};
// Two buffers for the last words: the one not being read is written, then becomes current.
constexpr size_t lastWordsCapacity = 16384;
char lastWords[2][lastWordsCapacity];
size_t lastWordsSize[2] = {0, 0};
std::atomic<int> currentLastWords{0};

void writeAll(int fd, const char* data, size_t size)
{
    for (size_t written = 0; written < size;)
    {
        const ssize_t w = ::write(fd, data + written, size - written);
        if (w <= 0)
            return;
        written += (size_t)w;
    }
}

// A sanitizer handles the memory faults itself and calls its death callback after its report;
// an abort (a failed check, a sanitizer's abort_on_error) and a trap reach the handler in every
// build.
#ifdef KESTRUN_SANITIZER_BUILD
constexpr int fatalSignals[] = {SIGABRT, SIGILL};
#else
constexpr int fatalSignals[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
#endif
constexpr int fatalSignalCount = (int)(sizeof(fatalSignals) / sizeof(fatalSignals[0]));
struct sigaction previousActions[fatalSignalCount];

void onFatalSignal(int signalNumber)
{
    StderrCapture::replayBeforeDying();
    for (int i = 0; i < fatalSignalCount; ++i)
        if (fatalSignals[i] == signalNumber)
            ::sigaction(signalNumber, &previousActions[i], nullptr);
    ::raise(signalNumber);
}

#ifdef KESTRUN_SANITIZER_BUILD
void onSanitizerDeath()
{
    StderrCapture::replayBeforeDying();
}
#endif

// False when another capture is armed or the path does not fit.
bool armReplay(const juce::File& file, int realStderr)
{
    const auto path = file.getFullPathName().toStdString();
    if (path.size() >= sizeof(dyingCapturePath) || dyingRealStderr.load() >= 0)
        return false;
    std::memcpy(dyingCapturePath, path.c_str(), path.size() + 1);
    dyingRealStderr.store(realStderr);
    struct sigaction action
    {
    };
    action.sa_handler = onFatalSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < fatalSignalCount; ++i)
        ::sigaction(fatalSignals[i], &action, &previousActions[i]);
#ifdef KESTRUN_SANITIZER_BUILD
    __sanitizer_set_death_callback(onSanitizerDeath);
#endif
    return true;
}

// Restores the handlers. False when the capture was replayed meanwhile.
bool disarmReplay(int realStderr)
{
    int expected = realStderr;
    const bool stillArmed = dyingRealStderr.compare_exchange_strong(expected, -1);
#ifdef KESTRUN_SANITIZER_BUILD
    __sanitizer_set_death_callback(nullptr);
#endif
    for (int i = 0; i < fatalSignalCount; ++i)
        ::sigaction(fatalSignals[i], &previousActions[i], nullptr);
    return stillArmed;
}
} // namespace

void StderrCapture::replayBeforeDying()
{
    const int realStderr = dyingRealStderr.exchange(-1);
    if (realStderr < 0)
        return;
    const int fd = ::open(dyingCapturePath, O_RDONLY);
    if (fd >= 0)
    {
        char buffer[4096];
        for (ssize_t n = ::read(fd, buffer, sizeof(buffer)); n > 0;
             n = ::read(fd, buffer, sizeof(buffer)))
            writeAll(realStderr, buffer, (size_t)n);
        ::close(fd);
    }
    const int words = currentLastWords.load();
    writeAll(realStderr, lastWords[words], lastWordsSize[words]);
    ::dup2(realStderr, STDERR_FILENO);
}

void StderrCapture::setLastWords(const juce::String& text)
{
    const int next = 1 - currentLastWords.load();
    const auto size = juce::jmin(text.getNumBytesAsUTF8(), lastWordsCapacity);
    std::memcpy(lastWords[next], text.toRawUTF8(), size);
    lastWordsSize[next] = size;
    currentLastWords.store(next);
}

StderrCapture::StderrCapture() : captureFile(uniqueTempChild("kestrun_soak_stderr", ".log"))
{
    std::cerr.flush();
    std::fflush(stderr);
    const int fd = ::open(captureFile.getFullPathName().toRawUTF8(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (fd < 0)
        return;
    savedDescriptor = ::dup(STDERR_FILENO);
    if (savedDescriptor < 0 || ::dup2(fd, STDERR_FILENO) < 0)
    {
        if (savedDescriptor >= 0)
            ::close(savedDescriptor);
        savedDescriptor = -1;
    }
    ::close(fd);
    if (isCapturing())
        replayArmed = armReplay(captureFile, savedDescriptor);
}

StderrCapture::~StderrCapture()
{
    if (!isCapturing())
        return;
    std::cerr.flush();
    std::fflush(stderr);
    setLastWords({});
    if (replayArmed && !disarmReplay(savedDescriptor))
    {
        // Replayed already (a run that ended at once).
        ::close(savedDescriptor);
        captureFile.deleteFile();
        return;
    }
    ::dup2(savedDescriptor, STDERR_FILENO);
    ::close(savedDescriptor);

    // Replayed whole, so a test runner that scans the output still sees every line.
    const auto captured = captureFile.loadFileAsString();
    if (captured.isNotEmpty())
        std::cerr << captured << std::flush;
    captureFile.deleteFile();
}

juce::StringArray StderrCapture::takeNewAssertions()
{
    juce::StringArray found;
    if (!isCapturing())
        return found;
    std::cerr.flush();
    std::fflush(stderr);

    juce::FileInputStream in(captureFile);
    if (!in.openedOk())
        return found;
    const auto size = in.getTotalLength();
    // Only whole lines: a line being written right now is read next time.
    in.setPosition(readUpTo);
    juce::MemoryBlock fresh;
    in.readIntoMemoryBlock(fresh, (ssize_t)(size - readUpTo));
    const auto text = fresh.toString();
    const int end = text.lastIndexOfChar('\n') + 1;
    readUpTo += (juce::int64)text.substring(0, end).getNumBytesAsUTF8();

    for (const auto& line : juce::StringArray::fromLines(text.substring(0, end)))
        if (line.contains("JUCE Assertion failure"))
            found.add(line);
    return found;
}

HostAssertionLog::HostAssertionLog() : previous(juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger(this);
}

HostAssertionLog::~HostAssertionLog()
{
    juce::Logger::setCurrentLogger(previous);
}

juce::StringArray HostAssertionLog::take()
{
    const std::lock_guard<std::mutex> lock(mutex);
    auto taken = found;
    found.clear();
    return taken;
}

void HostAssertionLog::logMessage(const juce::String& message)
{
    if (isExpectedHostingAssertion(message))
        return;
    if (message.contains("JUCE Assertion failure"))
    {
        const std::lock_guard<std::mutex> lock(mutex);
        found.add(message);
    }
    std::cerr << message << "\n";
}

} // namespace kestrun::host::test
