#pragma once
// The preset Library menu (the current folder's sub-folders and presets as two grids, with
// Close, Library, Load and "<<") and the "Load" file dialog, over PGM_MANAGER's file operations.
// A failed operation shows its message in the status line.

#include "kit/kit_menu.h"

#include <memory>

class DATA_MANAGER;

// What a closed Library menu asks its caller to do next. A folder action cannot re-open the menu
// from inside it: the open menu still holds the items that would be rebuilt.
struct LIBRARY_REQUEST
{
    // "Library", "<<" or a folder cell changed the folder: show the menu again.
    bool reopen = false;
    // "Load": open the file dialog.
    bool chooseFile = false;
    // The flags the menu's buttons raise; nothing outside the menu reads them.
    bool closePressed = false, libraryPressed = false, upPressed = false;
};

// Each grid column is this wide; a menu is kept within maxMenuWidth by capping the columns, and
// names beyond the shown cells are counted in a note.
inline constexpr int libraryColumnWidth = 150;

// Builds the menu for the current folder (scanning it when its lists are empty or it has gone).
KIT_MENU buildLibraryMenu(DATA_MANAGER& dm, LIBRARY_REQUEST& request, int maxMenuWidth);

// Shows the menu above target (normally the toolbar) and returns at once. Once it has closed,
// a folder action shows it again for the new folder and "Load" opens the file dialog, while
// target exists. The dialog is kept in chooser, which must outlive target; its owner destroys it
// to close the dialog.
void showLibraryMenu(DATA_MANAGER& dm, juce::Component& target,
                     std::unique_ptr<juce::FileChooser>& chooser);

// The framework's own file browser for one "*.pgm" file, starting in the current folder,
// replacing any dialog in chooser.
void choosePresetFile(DATA_MANAGER& dm, juce::Component& parent,
                      std::unique_ptr<juce::FileChooser>& chooser);

// What the dialog does with its result: nothing for an empty result, a folder or a missing file;
// otherwise loads the file (a failure goes to the status line).
void loadChosenPresetFile(DATA_MANAGER& dm, const juce::File& chosen);

// The path from its n-th last separator on (n = 1: "/Presets"); the whole path when it has
// fewer separators after its first character.
juce::String folderPathTail(const juce::String& path, int separatorsFromEnd);
