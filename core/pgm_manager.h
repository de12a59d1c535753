#pragma once
// The state manager: moves the engine's settings into the program tree and back, by kind,
// with undo and redo.

#include "basics/constants.h"
#include "basics/state_kind.h"
#include <juce_data_structures/juce_data_structures.h>

class DATA_MANAGER;

class PGM_MANAGER
{
  public:
    explicit PGM_MANAGER(DATA_MANAGER* ownerToUse) : owner(ownerToUse) {}

    // Guarded entries. The MIDI slot switch loads a program on the audio thread while the host
    // saves or restores the session and the editor loads, stores and undoes on other threads;
    // juce::ValueTree is not thread-safe. So every entry below that touches the program tree or
    // the slot trees holds stateLock for its whole run (entries may call one another: the lock
    // is re-entrant), and the audio thread only tries the lock (tryLoadSlotFromMidi). The editor
    // and the processor call these and nothing else to reach the trees. When the outermost entry
    // returns on the message thread, the host parameters are brought to what a load left in the
    // engine (DATA_MANAGER::publishParameters), after the lock is released.
    void storeUndoStep(int kind);       // [message], host save on the host's thread
    void storeState(int kind);          // [message]
    void loadState(int kind, int slot); // [message]; the MIDI switch runs it under the lock
    void undo();                        // [message]
    void redo();                        // [message]
    // The toolbar's Init: back to the program of a new instance, as one undo step.
    void initProgram(); // [message]

    // Program slots (core/program_slots.cpp). Store copies the program into slot s, keeping its
    // name and colour, refreshes its curve tables and records an undo step; load copies slot s
    // into "main" without an undo step (an empty slot loads nothing); clear empties it; the name
    // keeps legal characters only, at most 16, and the colour is 0xAARRGGBB. An index outside
    // 0..11 does nothing. [message]
    void storeSlot(int slot);
    void loadSlot(int slot);
    void clearSlot(int slot);
    void setSlotNameAndColour(int slot, const juce::String& name, juce::uint32 argb);

    // The host session: the program tree as the host stores it (KIND_HOST, with the window
    // size, the slots and the bypass), and its restore from a tree already checked to be a
    // program. The restore is not published to the host, which reads the values itself.
    // [message] or the host's thread
    std::unique_ptr<juce::XmlElement> saveHostSession();
    void restoreHostSession(const juce::ValueTree& tree);

    // The MIDI switch's load of slot s: only tries the lock, and returns false without loading
    // when another entry holds it (the caller retries in the next block). [audio]
    bool tryLoadSlotFromMidi(int slot);

    static bool isFullKind(int kind)
    {
        return kind == KIND_SLOT || kind == KIND_HOST || kind == KIND_FULL;
    }

    // Preset files (core/preset_files.cpp). A failure comes back as a message naming the file and
    // the reason, for the editor to show; it is also logged. Loads and writes are guarded entries.
    juce::File presetRoot(bool setFolder);                       // [message]
    juce::File currentPresetFolder();                            // [message]
    bool scanPresetFolder();                                     // [message]
    juce::File presetPath(int index);                            // [message]
    juce::Result loadPresetFile(const juce::File& file);         // [message]
    juce::Result loadPreviousPreset();                           // [message]
    juce::Result loadNextPreset();                               // [message]
    juce::Result writePresetFile(const juce::String& name = {}); // [message]
    // The file writePresetFile writes for a name: made legal, without a doubled extension, in
    // the current folder; an empty name gives the first free "Program N". [message]
    juce::File presetFileForName(const juce::String& name);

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
    // The one lock of the trees (see the guarded entries above).
    juce::CriticalSection stateLock;
    DATA_MANAGER* owner;

  private:
    // Holds stateLock for one guarded entry; the outermost one publishes after releasing it.
    class Entry
    {
      public:
        explicit Entry(PGM_MANAGER& manager);
        ~Entry();

      private:
        PGM_MANAGER& manager;
        JUCE_DECLARE_NON_COPYABLE(Entry)
    };

    void storeSections(juce::ValueTree& mainNode, int kind);
    void storeSwitcher();
    void loadSections(const juce::ValueTree& mainNode, int kind, int slot);
    void loadSlotHeld(int slot); // the caller holds stateLock
    juce::Result stepPreset(int direction);

    // Guarded entries running on this manager, nested ones included; changed only under the lock.
    int entryDepth = 0;

    // The file that "<" and ">" step from after a load that failed, while the shown name is
    // still the one it was then: stepping must get past a broken file.
    juce::String failedPresetName;
    juce::String nameAtFailure;
};
