#include "core/pgm_manager.h"
#include "core/data_manager.h"
#include "basics/state_io.h"
#include <juce_events/juce_events.h>

PGM_MANAGER::Entry::Entry(PGM_MANAGER& m) : manager(m)
{
    manager.stateLock.enter();
    ++manager.entryDepth;
}

PGM_MANAGER::Entry::~Entry()
{
    const bool outermost = --manager.entryDepth == 0;
    manager.stateLock.exit();
    // Publishing tells the host, which may call back into the plug-in: never under the lock.
    auto& publish = manager.owner->publishParameters;
    if (outermost && publish && juce::MessageManager::existsAndIsCurrentThread())
        publish();
}

namespace
{
// Changes nothing: it only marks the start of a gesture in the history.
struct GESTURE_MARK final : juce::UndoableAction
{
    bool perform() override { return true; }
    bool undo() override { return true; }
};
} // namespace

void PGM_MANAGER::storeUndoStep(int kind)
{
    const Entry entry(*this);
    undoManager.beginNewTransaction();
    undoPending = true;
    // A gesture after an undo starts a new branch: the steps that could be redone go, even when
    // the section it stores still holds what the tree has and so records no change of its own.
    // A host save is no gesture: it keeps them.
    if (kind != KIND_HOST && undoManager.canRedo())
        undoManager.perform(new GESTURE_MARK());
    storeState(kind);
}

void PGM_MANAGER::storeState(int kind)
{
    const Entry entry(*this);
    auto& d = *owner;
    auto* um = &undoManager;

    pgmTree.setProperty(KEYS::VERSION, kestrunVersionNumber, um);
    pgmTree.setProperty(KEYS::MINIMAL_MODE, d.minimalMode, um);
    pgmTree.setProperty(KEYS::DRY_WET_GLOBAL, (double)d.dryWetGlobal.load(), um);
    pgmTree.setProperty(KEYS::REMOVE_LATENCY, d.removeLatency.load(), um);
    pgmTree.setProperty(KEYS::GLOBAL_LATENCY, d.globalLatency.load(), um);
    pgmTree.setProperty(KEYS::OPTI_REPAINT, d.optiRepaint.load(), um);
    pgmTree.setProperty(KEYS::FRAME_MODULO, d.frameModulo.load(), um);
    pgmTree.setProperty(KEYS::SPECTRO_GAIN, (double)d.spectrogram.spectroGain, um);
    pgmTree.setProperty(KEYS::USE_GRADIENTS, d.useGradients.load(), um);
    // The bypass belongs to the session alone: presets, slots and undo never carry it, and the
    // host save takes it out of the tree again once written (saveHostSession).
    if (kind == KIND_HOST)
        pgmTree.setProperty(KEYS::GLOBAL_BYPASS, d.bypass.load(), nullptr);

    auto mainNode = pgmTree.getOrCreateChildWithName(KEYS::main, um);

    // The window size belongs to the session, not to the program: undo must not resize.
    if (kind == KIND_HOST || d.runningStandalone)
    {
        mainNode.setProperty(KEYS::LAST_SIZE_X, d.lastSizeX.load(std::memory_order_relaxed),
                             nullptr);
        mainNode.setProperty(KEYS::LAST_SIZE_Y, d.lastSizeY.load(std::memory_order_relaxed),
                             nullptr);
    }

    if (kind == KIND_CURVE)
    {
        auto curvesNode = mainNode.getOrCreateChildWithName(KEYS::curves, um);
        const int index = juce::jlimit(0, curve_role::count - 1,
                                       d.currentCurveIndex.load(std::memory_order_relaxed));
        auto node = curvesNode.getOrCreateChildWithName(KEYS::cv[(size_t)index], um);
        d.curves[index].save(node, um);
        return;
    }

    storeSections(mainNode, kind);

    if (kind == KIND_HOST || kind == KIND_FULL)
        storeSwitcher();
}

void PGM_MANAGER::storeSections(juce::ValueTree& mainNode, int kind)
{
    auto& d = *owner;
    auto* um = &undoManager;
    const bool full = isFullKind(kind);
    auto section = [&](const juce::Identifier& type)
    { return mainNode.getOrCreateChildWithName(type, um); };

    if (full)
    {
        auto curvesNode = section(KEYS::curves);
        for (int i = 0; i < curve_role::count; ++i)
            d.curves[i].save(curvesNode.getOrCreateChildWithName(KEYS::cv[(size_t)i], um), um);
    }
    if (full || kind == KIND_LFO1 || kind == KIND_LFO2)
        d.lfos.save(section(KEYS::lfos), um,
                    full ? lfo_pick::both
                         : (kind == KIND_LFO1 ? lfo_pick::first : lfo_pick::second));
    if (full || kind == KIND_PHASE)
    {
        d.firPhase.save(section(KEYS::phase), um);
        d.iirShifter.save(section(KEYS::tap), um);
    }
    if (full || kind == KIND_FFT)
        d.fftSettings.save(section(KEYS::fft), um);
    if (full || kind == KIND_CORRO)
        d.corro.save(section(KEYS::corro), um);
    if (full || kind == KIND_SHAPER)
        d.shaper.save(section(KEYS::shaper), um);
    if (full || kind == KIND_SCOPE)
        d.scopeSettings.save(section(KEYS::scope), um);
    if (full || kind == KIND_MASTER)
        d.masterGain.save(section(KEYS::master), um);
    if (full || kind == KIND_INPUT)
        d.inputGain.save(section(KEYS::input), um);
    if (full || kind == KIND_DYNA)
        d.dyna.save(section(KEYS::dyna), um);
    if (full || kind == KIND_RECORDER)
        d.recorder.save(section(KEYS::recorder), um);
    if (full || kind == KIND_ENV)
        d.envFollower.save(section(KEYS::env), um);
}

void PGM_MANAGER::storeSwitcher()
{
    auto& sw = owner->switcher;
    sw.tree.removeAllChildren(nullptr);
    for (auto& slot : sw.slots)
    {
        // A slot tree may still hang in the tree it was loaded from.
        if (slot.getParent().isValid())
            slot.getParent().removeChild(slot, nullptr);
        sw.tree.appendChild(slot, nullptr);
    }
    sw.tree.setProperty(KEYS::USE_MIDI_IN, sw.useMidiIn.load(), nullptr);
    sw.tree.setProperty(KEYS::selected_id, sw.selectedId.load(), nullptr);
    pgmTree.getOrCreateChildWithName(KEYS::switcher, nullptr)
        .copyPropertiesAndChildrenFrom(sw.tree, nullptr);
}

void PGM_MANAGER::loadState(int kind, int slot)
{
    const Entry entry(*this);
    if (!pgmTree.isValid())
        return;
    auto& d = *owner;

    stateio::readFloat(pgmTree, KEYS::DRY_WET_GLOBAL, d.dryWetGlobal, 0.0f, 1.0f);
    if (kind == KIND_HOST)
    {
        // A session saved before the bypass was kept has none: it opens with bypass off.
        bool bypass = false;
        stateio::readBool(pgmTree, KEYS::GLOBAL_BYPASS, bypass);
        d.bypass = bypass;
        pgmTree.removeProperty(KEYS::GLOBAL_BYPASS, nullptr);
    }
    d.updateDryWetApplied();

    if (kind != KIND_INIT)
    {
        stateio::readBool(pgmTree, KEYS::REMOVE_LATENCY, d.removeLatency);
        stateio::readInt(pgmTree, KEYS::GLOBAL_LATENCY, d.globalLatency, 0, 65536);
        stateio::readBool(pgmTree, KEYS::OPTI_REPAINT, d.optiRepaint);
        stateio::readInt(pgmTree, KEYS::FRAME_MODULO, d.frameModulo, 1, 8);
        stateio::readFloat(pgmTree, KEYS::SPECTRO_GAIN, d.spectrogram.spectroGain, 0.25f, 4.0f);
        stateio::readBool(pgmTree, KEYS::USE_GRADIENTS, d.useGradients);
    }

    auto mainNode = pgmTree.getChildWithName(KEYS::main);
    if (mainNode.isValid())
        loadSections(mainNode, kind, slot);

    if (kind == KIND_HOST || kind == KIND_PRESET)
    {
        auto switcherNode = pgmTree.getChildWithName(KEYS::switcher);
        if (switcherNode.isValid())
        {
            for (auto& valid : d.slotTablesValid)
                valid = false;
            d.switcher.tree = switcherNode.createCopy();
            d.switcher.load();
        }
    }

    for (auto& curve : d.curves)
        curve.modAmount = 1.0f;
    d.flashCount = 1;
    raise(d.programLoaded);
    raise(d.lfoPanelDirty);
    // The scope keeps its picture and redraws only the new audio: a load, which may bring other
    // scope settings, gradients or envelopes to show, redraws all of it.
    raise(d.scopeFullRepaint);
    d.modMatrix.refresh();
    raise(d.parametersStale);
    if (!audioThreadLoad)
        d.gui.repaintAll();
}

void PGM_MANAGER::loadSections(const juce::ValueTree& mainNode, int kind, int slot)
{
    auto& d = *owner;

    if (d.runningStandalone || kind == KIND_HOST)
    {
        const bool x = stateio::readInt(mainNode, KEYS::LAST_SIZE_X, d.lastSizeX,
                                        DATA_MANAGER::minEditorWidth, DATA_MANAGER::maxEditorWidth);
        const bool y =
            stateio::readInt(mainNode, KEYS::LAST_SIZE_Y, d.lastSizeY,
                             DATA_MANAGER::minEditorHeight, DATA_MANAGER::maxEditorHeight);
        if (x || y)
            raise(d.windowSizeChanged);
    }

    auto curvesNode = mainNode.getChildWithName(KEYS::curves);
    if (curvesNode.isValid())
        for (int i = 0; i < curve_role::count; ++i)
        {
            auto node = curvesNode.getChildWithName(KEYS::cv[(size_t)i]);
            if (node.isValid())
                d.curves[i].load(node);
        }

    auto withNode = [&](const juce::Identifier& type, auto&& load)
    {
        auto node = mainNode.getChildWithName(type);
        if (node.isValid())
            load(node);
    };
    withNode(KEYS::lfos, [&](const juce::ValueTree& n) { d.lfos.load(n, kind); });
    withNode(KEYS::phase, [&](const juce::ValueTree& n) { d.firPhase.load(n); });
    withNode(KEYS::fft, [&](const juce::ValueTree& n) { d.fftSettings.load(n, kind); });
    withNode(KEYS::corro, [&](const juce::ValueTree& n) { d.corro.load(n); });
    withNode(KEYS::shaper, [&](const juce::ValueTree& n) { d.shaper.load(n); });
    withNode(KEYS::master, [&](const juce::ValueTree& n) { d.masterGain.load(n); });
    withNode(KEYS::input, [&](const juce::ValueTree& n) { d.inputGain.load(n); });
    withNode(KEYS::tap, [&](const juce::ValueTree& n) { d.iirShifter.load(n); });
    withNode(KEYS::env, [&](const juce::ValueTree& n) { d.envFollower.load(n); });
    withNode(KEYS::dyna, [&](const juce::ValueTree& n) { d.dyna.load(n); });
    withNode(KEYS::recorder, [&](const juce::ValueTree& n) { d.recorder.load(n); });

    // The tables depend on the FFT size just loaded, so they are rebuilt after "fft".
    d.updateCurveTables(DATA_MANAGER::allCurves, slot);

    if (kind != KIND_SLOT)
    {
        withNode(KEYS::scope, [&](const juce::ValueTree& n) { d.scopeSettings.load(n); });
        auto& hostClock = d.clocks.clocks[clock_role::host];
        hostClock.setCycleBeats(syncRateBeats[juce::jlimit(0, kestrun_limits::syncRateCount - 1,
                                                           d.scopeSettings.syncChoice.load())]);
    }
}

void PGM_MANAGER::undo()
{
    const Entry entry(*this);
    if (!undoManager.canUndo())
        return;
    if (!undoManager.canRedo() && undoPending)
    {
        storeUndoStep(KIND_FULL);
        undoPending = false;
    }
    undoManager.undo();
    loadState(KIND_GLOBALS, -1);
}

void PGM_MANAGER::redo()
{
    const Entry entry(*this);
    if (!undoManager.canRedo())
        return;
    undoManager.redo();
    loadState(KIND_GLOBALS, -1);
}

void PGM_MANAGER::initProgram()
{
    const Entry entry(*this);
    storeUndoStep(KIND_FULL);
    // The factory program goes in a transaction of its own: sharing one with the store above
    // would make undo skip back past the last edit made before Init.
    undoManager.beginNewTransaction();
    pgmTree.copyPropertiesAndChildrenFrom(initTree, &undoManager);
    loadState(KIND_INIT, -1);
    // The tree takes what the load kept (the global settings), in the same step: else the
    // first undo would only restore those to the tree, and Init would seem to undo nothing.
    storeState(KIND_FULL);
    presetName = "Init";
    owner->gui.repaintAll();
}

std::unique_ptr<juce::XmlElement> PGM_MANAGER::saveHostSession()
{
    const Entry entry(*this);
    storeUndoStep(KIND_HOST);
    auto xml = pgmTree.createXml();
    pgmTree.removeProperty(KEYS::GLOBAL_BYPASS, nullptr);
    return xml;
}

void PGM_MANAGER::restoreHostSession(const juce::ValueTree& tree)
{
    const Entry entry(*this);
    pgmTree = tree;
    loadState(KIND_HOST, -1);
    // Not published: the host reads the parameters itself (KestrunAudioProcessor::
    // setStateInformation brings them to the restored values).
    takeFlag(owner->parametersStale);
}
