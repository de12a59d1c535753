#pragma once
// The state manager: moves the engine's settings into the program tree and back, by kind,
// with undo and redo.

#include "core/constants.h"
#include <juce_data_structures/juce_data_structures.h>

class DATA_MANAGER;

// What storeState writes and loadState reads.
enum STATE_KIND
{
    KIND_GLOBALS = 0,
    KIND_CURVE = 1,
    KIND_SLOT = 2,
    KIND_HOST = 3,
    KIND_PRESET = 4,
    KIND_FULL = 5,
    KIND_LFO1 = 6,
    KIND_LFO2 = 7,
    KIND_PHASE = 8,
    KIND_FFT = 9,
    KIND_CORRO = 10,
    KIND_DYNA = 11,
    KIND_SHAPER = 12,
    KIND_RECORDER = 13,
    KIND_SCOPE = 14,
    KIND_MASTER = 15,
    KIND_INPUT = 16,
    KIND_ENV = 17,
    KIND_INIT = 19
};

class PGM_MANAGER
{
  public:
    explicit PGM_MANAGER(DATA_MANAGER* owner) : owner(owner) {}

    void storeUndoStep(int kind);       // [message], host save on the host's thread
    void storeState(int kind);          // [message]
    void loadState(int kind, int slot); // [message]; the MIDI slot switch runs it on [audio]
    void undo();                        // [message]
    void redo();                        // [message]
    // The toolbar's Init: back to the program of a new instance, as one undo step.
    void initProgram(); // [message]

    static bool isFullKind(int kind)
    {
        return kind == KIND_SLOT || kind == KIND_HOST || kind == KIND_FULL;
    }

    // Preset files (core/preset_files.cpp). A failure comes back as a message naming the file and
    // the reason, for the editor to show; it is also logged.
    juce::File presetRoot(bool setFolder);                       // [message]
    juce::File currentPresetFolder();                            // [message]
    bool scanPresetFolder();                                     // [message]
    juce::File presetPath(int index);                            // [message]
    juce::Result loadPresetFile(const juce::File& file);         // [message]
    juce::Result loadPreviousPreset();                           // [message]
    juce::Result loadNextPreset();                               // [message]
    juce::Result writePresetFile(const juce::String& name = {}); // [message]

    juce::StringArray presetFiles;
    juce::StringArray presetFolders;
    int selectedFolderIndex = 0;
    juce::String presetName{"reloaded"};
    int presetIndex = 0;
    juce::String presetFolder;
    juce::ValueTree pgmTree{KEYS::pgm_node};
    juce::ValueTree initTree{KEYS::init_node};
    juce::UndoManager undoManager;
    bool undoPending = true;
    // Set around the MIDI slot switch: a load on the audio thread never touches a component.
    bool audioThreadLoad = false;
    DATA_MANAGER* owner;

  private:
    void storeSections(juce::ValueTree& mainNode, int kind);
    void storeSwitcher();
    void loadSections(const juce::ValueTree& mainNode, int kind, int slot);
    juce::Result stepPreset(int direction);

    // The file that "<" and ">" step from after a load that failed, while the shown name is
    // still the one it was then: stepping must get past a broken file.
    juce::String failedPresetName;
    juce::String nameAtFailure;
};
