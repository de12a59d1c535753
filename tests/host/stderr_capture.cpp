#include "stderr_capture.h"
#include "support/unique_temp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace kestrun::host::test
{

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
}

StderrCapture::~StderrCapture()
{
    if (!isCapturing())
        return;
    std::cerr.flush();
    std::fflush(stderr);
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

} // namespace kestrun::host::test
