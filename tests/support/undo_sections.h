#pragma once
// What one gesture records for undo, seen in the program tree: the nodes under "main" are set
// aside, the gesture runs, and the nodes it stored are what appears (with the curve or LFO
// child named, for the kinds that store only one). Afterwards the tree and an empty undo
// history are put back.

#include "core/data_manager.h"
#include "basics/keys.h"

#include <functional>

inline juce::StringArray sectionsStoredBy(DATA_MANAGER& d, const std::function<void()>& gesture)
{
    auto& pgm = d.pgm;
    auto mainNode = pgm.pgmTree.getOrCreateChildWithName(KEYS::main, nullptr);
    const auto kept = mainNode.createCopy();
    mainNode.removeAllChildren(nullptr);
    pgm.undoManager.clearUndoHistory();

    gesture();

    juce::StringArray stored;
    for (const auto& node : mainNode)
    {
        stored.add(node.getType().toString());
        if (node.hasType(KEYS::curves) || node.hasType(KEYS::lfos))
            for (const auto& child : node)
                stored.add(child.getType().toString());
    }
    mainNode.copyPropertiesAndChildrenFrom(kept, nullptr);
    pgm.undoManager.clearUndoHistory();
    return stored;
}

// The sections a step of each kind stores, as sectionsStoredBy lists them.
inline juce::StringArray sectionsOfKind(int kind)
{
    switch (kind)
    {
    case KIND_PHASE:
        return {"phase", "tap"};
    case KIND_FFT:
        return {"fft"};
    case KIND_CORRO:
        return {"corro"};
    case KIND_DYNA:
        return {"dyna"};
    case KIND_SHAPER:
        return {"shaper"};
    case KIND_LFO1:
        return {"lfos", "lfo_0"};
    case KIND_LFO2:
        return {"lfos", "lfo_1"};
    default:
        return {};
    }
}
