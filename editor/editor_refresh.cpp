// The editor's per-frame refresh: polls the flags that the engine, the host parameters and the
// state loads raise, and repaints what they changed.

#include "editor/editor.h"
#include "core/processor.h"

#include <chrono>

namespace
{
// Some Linux VST3 hosts miss a window's first invalidation: the first frames repaint it whole.
constexpr int fullRepaintFrames = 3;

int64_t monotonicMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}
} // namespace

void KestrunAudioProcessorEditor::onVBlank()
{
    acceptFrame(monotonicMilliseconds());
}

bool KestrunAudioProcessorEditor::acceptFrame(int64_t nowMs)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (frameCount > 0 && nowMs - lastFrameTime < minFrameIntervalMs)
        return false;
    ++frameCount;
    lastFrameTime = nowMs;
    const auto divider = (unsigned)juce::jmax(1, data->frameModulo.load(std::memory_order_relaxed));
    if ((unsigned)frameCount % divider == 0)
        refreshFromEngine();
    return true;
}

void KestrunAudioProcessorEditor::refreshFromEngine()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (frameCount <= fullRepaintFrames)
        repaint();

    if (takeFlag(data->hostParamChanged))
        data->gui.repaintAll();

    if (takeFlag(data->windowSizeChanged))
        setSizeWithinLimits(data->lastSizeX, data->lastSizeY);

    if (takeFlag(data->switcher.slotChangedByMidi))
    {
        data->gui.repaintAll();
        return;
    }

    scope.repaintNewAudio();
}
