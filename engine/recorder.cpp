#include "engine/recorder.h"
#include "core/keys.h"
#include "core/state_io.h"

void TRECORDER::prepare(const juce::dsp::ProcessSpec&) {}

void TRECORDER::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::IS_ON, isOn(), undo);
}

void TRECORDER::load(const juce::ValueTree& node)
{
    stateio::readBool(node, KEYS::IS_ON, on);
}
