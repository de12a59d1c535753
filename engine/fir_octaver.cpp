/*
 * Holds and persists the FIR and octaver settings as atomics; nothing depends on the rate, so
 * prepare does nothing. While linked the left general angle leads: setGeneralL mirrors it to the
 * right, and setLink copies left to right when the link is turned on. save writes every setting as
 * a property, and load reads each back clamped to the ranges the options menu offers.
 */
#include "engine/fir_octaver.h"
#include "basics/keys.h"
#include "basics/state_io.h"

void FIR_OCTAVER::prepare(const juce::dsp::ProcessSpec&) {}

void FIR_OCTAVER::setGeneralL(float degrees)
{
    generalL.store(degrees, std::memory_order_relaxed);
    // The link is read once per call, so a link turned on later takes effect through setLink's
    // copy.
    if (lrLink.load(std::memory_order_relaxed))
        generalR.store(degrees, std::memory_order_relaxed);
}

void FIR_OCTAVER::setLink(bool shouldLink)
{
    lrLink.store(shouldLink, std::memory_order_relaxed);
    // Only turning the link on copies; turning it off leaves the right angle as it stands.
    if (shouldLink)
        generalR.store(generalL.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void FIR_OCTAVER::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    auto get = [](const auto& a) { return a.load(std::memory_order_relaxed); };
    node.setProperty(KEYS::fir_on, get(firOn), undo);
    node.setProperty(KEYS::general_L, (double)get(generalL), undo);
    node.setProperty(KEYS::general_R, (double)get(generalR), undo);
    node.setProperty(KEYS::depth_mult, (double)get(depthMult), undo);
    node.setProperty(KEYS::invert_L, get(invertL), undo);
    node.setProperty(KEYS::invert_R, get(invertR), undo);
    node.setProperty(KEYS::LR_link, get(lrLink), undo);
    node.setProperty(KEYS::octaver_on, get(octaverOn), undo);
    node.setProperty(KEYS::octave_level, (double)get(octaveLevel), undo);
    node.setProperty(KEYS::base_level, (double)get(baseLevel), undo);
}

void FIR_OCTAVER::load(const juce::ValueTree& node)
{
    // Ranges are those the options menu offers.
    stateio::readBool(node, KEYS::fir_on, firOn);
    stateio::readFloat(node, KEYS::general_L, generalL, -180.0f, 180.0f);
    stateio::readFloat(node, KEYS::general_R, generalR, -180.0f, 180.0f);
    // A multiplier of at least 1 is kept on load.
    stateio::readFloat(node, KEYS::depth_mult, depthMult, 1.0f, 1000.0f);
    stateio::readBool(node, KEYS::invert_L, invertL);
    stateio::readBool(node, KEYS::invert_R, invertR);
    stateio::readBool(node, KEYS::LR_link, lrLink);
    stateio::readBool(node, KEYS::octaver_on, octaverOn);
    stateio::readFloat(node, KEYS::octave_level, octaveLevel, 0.0f, 1.0f);
    stateio::readFloat(node, KEYS::base_level, baseLevel, 0.0f, 1.0f);
}
