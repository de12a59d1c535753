#include "engine/gain_stage.h"
#include "core/keys.h"
#include "core/state_io.h"

void GAIN_STAGE::prepare(const juce::dsp::ProcessSpec&) {}

void GAIN_STAGE::update() {}

void GAIN_STAGE::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::VOL, (double)volume.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::MUTE, mute.load(std::memory_order_relaxed), undo);
}

void GAIN_STAGE::load(const juce::ValueTree& node)
{
    stateio::readFloat(node, KEYS::VOL, volume, 0.0f, 2.0f);
    stateio::readBool(node, KEYS::MUTE, mute);
}
