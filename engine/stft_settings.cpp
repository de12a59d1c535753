#include "engine/stft_settings.h"
#include "core/keys.h"
#include "core/state_io.h"

void STFT_SETTINGS::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::IS_MONO, isMono.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::cutoff_fader, (double)cutoffFader.load(std::memory_order_relaxed), undo);
}

void STFT_SETTINGS::load(const juce::ValueTree& node, int)
{
    stateio::readBool(node, KEYS::IS_MONO, isMono);
    stateio::readFloat(node, KEYS::cutoff_fader, cutoffFader, -1.0f, 1.0f);
}
