/*
 * Writes the scope options into a state node and reads them back. Each read goes through stateio's
 * helpers, which get a bound for the value: the two choices get the count of their name lists, and
 * the scale gets a 0.01 to 100 range.
 */
#include "engine/scope_settings.h"
#include "basics/state_io.h"

void SCOPE_SETTINGS::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    // The two atomics are read with load(); the plain members are stored as they are.
    node.setProperty(KEYS::SYNC_CHOICE, syncChoice.load(), undo);
    node.setProperty(KEYS::CHAN_CHOICE, chanChoice, undo);
    node.setProperty(KEYS::SCALE, (double)scale, undo);
    node.setProperty(KEYS::SHOW_TRANSPORT, showTransport, undo);
    node.setProperty(KEYS::SHOW_MAIN, showMain, undo);
    node.setProperty(KEYS::SHOW_SC, showSc, undo);
    node.setProperty(KEYS::SHOW_SUM, showSum, undo);
    node.setProperty(KEYS::HZ_MODE, hzMode.load(), undo);
}

void SCOPE_SETTINGS::load(const juce::ValueTree& node)
{
    // The bound for each choice is the count of entries in its name list.
    stateio::readChoice(node, KEYS::SYNC_CHOICE, syncChoice, syncRateNames.size());
    stateio::readChoice(node, KEYS::CHAN_CHOICE, chanChoice, channelNames.size());
    // The scope's vertical scale: a zero or negative scale would hide every trace.
    stateio::readFloat(node, KEYS::SCALE, scale, 0.01f, 100.0f);
    stateio::readBool(node, KEYS::SHOW_TRANSPORT, showTransport);
    stateio::readBool(node, KEYS::SHOW_MAIN, showMain);
    stateio::readBool(node, KEYS::SHOW_SC, showSc);
    stateio::readBool(node, KEYS::SHOW_SUM, showSum);
    stateio::readBool(node, KEYS::HZ_MODE, hzMode);
}
