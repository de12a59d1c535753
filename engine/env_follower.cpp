#include "engine/env_follower.h"
#include "core/keys.h"
#include "core/state_io.h"

void TENV_FOLLOWER::prepare(const juce::dsp::ProcessSpec&) {}

void TENV_FOLLOWER::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::IS_ON, isOn(), undo);
}

void TENV_FOLLOWER::load(const juce::ValueTree& node)
{
    stateio::readBool(node, KEYS::IS_ON, on);
}
