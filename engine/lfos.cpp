#include "engine/lfos.h"
#include "core/keys.h"
#include "core/state_io.h"
#include "engine/clocks.h"

void TLFOS::save(juce::ValueTree node, juce::UndoManager* undo, int) const
{
    node.setProperty(KEYS::LOOK_HEAD_MS, (double)lookAheadMs, undo);
}

void TLFOS::load(const juce::ValueTree& node, int kind)
{
    if (kind != 2 && stateio::readFloat(node, KEYS::LOOK_HEAD_MS, lookAheadMs, 0.1f, 10.0f))
        updateLookAhead(lfo[0].clock != nullptr ? lfo[0].clock->sampleRate : 44100.0);
}

void TLFOS::updateLookAhead(double sampleRate)
{
    lookAheadSamples = (int)((float)(lookAheadMs / 1000.0f) * (float)sampleRate);
}
