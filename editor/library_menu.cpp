/*
 * Builds and shows the preset library popup: a row of buttons (close, library root, load from
 * disk, up one folder), then a grid of sub-folders and a grid of preset files sized to the
 * display's width. Items record what was pressed in a LIBRARY_REQUEST, which is kept in a shared
 * holder passed to the menu. The menu's close callback then either opens a file chooser or shows
 * the menu again. Changing folder stores and rescans it, sets reopen and closes every menu, so
 * moving between folders closes the menu and shows a new one. Chosen presets load through the
 * program, and failures go to the status line.
 */
#include "editor/library_menu.h"
#include "core/data_manager.h"
#include "core/preset_files.h"
#include "editor/forward_help_text.h"
#include "kit/kit_window.h"
#include "kit/zub_buttons.h"
#include "kit/zub_choosers.h"

namespace
{
// These are rows per column. The column count follows from the item count: for example, 30 folders
// over 14 rows give 3 columns.
constexpr int folderRows = 14, fileRows = 16;
constexpr int folderGridHeight = 350, fileGridHeight = 400;
constexpr int buttonWidth = 150, buttonHeight = 25;
// Without a display to measure, the menu is kept within a small screen's width.
constexpr int fallbackMenuWidth = 1280;

// Only a failed result reaches the status line, and only when a setter has been installed. A
// success shows nothing.
void showFailure(DATA_MANAGER& dm, const juce::Result& result)
{
    if (result.failed() && dm.statusLineSetter)
        dm.statusLineSetter(result.getErrorMessage());
}

// Unlike forwardHelpText, this holds the data manager by reference with no owner check, so it must
// not outlive dm.
std::function<void(const juce::String&)> statusLineForwarder(DATA_MANAGER& dm)
{
    return [&dm](const juce::String& text)
    {
        if (dm.statusLineSetter)
            dm.statusLineSetter(text);
    };
}

// A stored folder counts only as an absolute path to an existing directory. Anything else makes
// the builder rescan.
bool folderIsUsable(const juce::String& path)
{
    return juce::File::isAbsolutePath(path) && juce::File(path).isDirectory();
}

// Ceiling division. For example, 17 presets at 16 rows give 2 columns, and 0 items give 0 columns.
int columnsFor(int count, int rows)
{
    return (count + rows - 1) / rows;
}

// Moves to another folder; the menu is shown again for it once it has closed.
void changeFolder(DATA_MANAGER& dm, LIBRARY_REQUEST& request, const juce::File& folder)
{
    // The new folder is stored and scanned before the menus close, so the menu shown next is built
    // from its lists.
    dm.pgm.presetFolder = folder.getFullPathName();
    dm.pgm.scanPresetFolder();
    request.reopen = true;
    closeAllMenus();
}

// Outside an editor (a toolbar shown on its own) the target's own window holds the menu: a shown
// menu without a parent may close at once.
juce::Component& menuParentOf(juce::Component& target)
{
    if (auto* window = editorWindowOf(target))
        return *window;
    return *target.getTopLevelComponent();
}

// The usable width of the display under the target bounds the menu. When no display is found,
// fallbackMenuWidth is used.
int menuWidthLimit(const juce::Component& target)
{
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect(target.getScreenBounds());
    return display != nullptr ? display->userArea.getWidth() : fallbackMenuWidth;
}

// For example, 5 hidden folders give "5 more folders: open them with Load".
juce::String moreNote(int hidden, const char* what)
{
    return juce::String(hidden) + " more " + what + ": open them with Load";
}

// Close, back to the top folder, Load, up one folder.
void addLibraryButtons(KIT_MENU& kit, DATA_MANAGER& dm, LIBRARY_REQUEST& request,
                       const juce::File& folder, const HELP_FORWARDER& help)
{
    // Close, Library and "<<" are bound to flags in the request. Load's callback sets chooseFile,
    // which the close callback in showLibraryMenu reads.
    auto& close = kit.add<zub_button>(buttonWidth, buttonHeight, false, "Close",
                                      &request.closePressed, [] { closeAllMenus(); });
    setHelp(close, help, "Close the library.");
    kit.menu.addSeparator();

    auto& library = kit.add<zub_button>(
        buttonWidth, buttonHeight, false, "Library", &request.libraryPressed,
        [&dm, &request] { changeFolder(dm, request, dm.pgm.presetRoot(false)); });
    setHelp(library, help, "Back to the top folder of the preset library.");

    auto& load = kit.add<zub_button_cb>(buttonWidth, buttonHeight, true, "Load",
                                        [&request] { request.chooseFile = true; });
    setHelp(load, help, "Load program from disk in a different tree folder.");

    // The folder is captured by value because the builder's copy is gone by the time the button
    // fires.
    auto& up = kit.add<zub_button>(buttonWidth, buttonHeight, false, "<<", &request.upPressed,
                                   [&dm, &request, folder]
                                   { changeFolder(dm, request, folder.getParentDirectory()); });
    setHelp(up, help, "Up one folder.");
}

// The sub-folders, as many as the columns hold.
void addFolderGrid(KIT_MENU& kit, DATA_MANAGER& dm, LIBRARY_REQUEST& request,
                   const juce::File& folder, int columns, const HELP_FORWARDER& help)
{
    auto& pgm = dm.pgm;
    // With -1, no folder is marked: this grid only navigates.
    pgm.selectedFolderIndex = -1;
    juce::StringArray shown(pgm.presetFolders);
    // Keeps the first columns*folderRows names (2 columns keep 28). The rest are counted in the
    // note below.
    shown.removeRange(columns * folderRows, shown.size());
    // The callback captures the trimmed list by value, so index k maps to the name shown at
    // position k.
    auto& grid =
        kit.add<zub_mx_folder>(libraryColumnWidth * columns, folderGridHeight, false,
                               " Dir: ", &pgm.selectedFolderIndex, shown, columns, folderRows, true,
                               [&dm, &request, folder, shown](int k)
                               { changeFolder(dm, request, folder.getChildFile(shown[k])); });
    grid.justification = juce::Justification::centredLeft;
    setHelp(grid, help, "Open a folder of presets.");
    if (const int hidden = pgm.presetFolders.size() - shown.size(); hidden > 0)
        kit.menu.addSectionHeader(moreNote(hidden, "folders"));
}

// The folder's presets, as many as the columns hold.
void addPresetGrid(KIT_MENU& kit, DATA_MANAGER& dm, const juce::File& folder, int columns,
                   const HELP_FORWARDER& help)
{
    auto& pgm = dm.pgm;
    // Marks the loaded program's file, or the first entry when its name is not in this folder
    // (indexOf gives -1).
    pgm.presetIndex = juce::jmax(0, pgm.presetFiles.indexOf(pgm.presetName));
    juce::StringArray shown(pgm.presetFiles);
    // Keeps 16 names per column; the rest are counted in the note below.
    shown.removeRange(columns * fileRows, shown.size());
    auto& grid = kit.add<zub_mx_files>(
        libraryColumnWidth * columns, fileGridHeight, false, " Preset: ", &pgm.presetIndex, shown,
        columns, fileRows, true,
        [&dm, folder, shown](int k)
        {
            auto& p = dm.pgm;
            const auto result =
                p.loadPresetFile(folder.getChildFile(shown[k] + presets::extension));
            if (result.failed())
            {
                // The grid marks the program that is loaded, not the file that failed.
                p.presetIndex = juce::jmax(0, p.presetFiles.indexOf(p.presetName));
                showFailure(dm, result);
            }
        });
    grid.justification = juce::Justification::centredLeft;
    setHelp(grid, help, "Load a preset.");
    if (const int hidden = pgm.presetFiles.size() - shown.size(); hidden > 0)
        kit.menu.addSectionHeader(moreNote(hidden, "presets"));
}
} // namespace

// Keeps the path from its n-th separator from the end, separator included. For example, "/a/b/c"
// gives "/c" for 1 and "/b/c" for 2. For 3, only the leading separator remains (index 0), so the
// whole path is returned.
juce::String folderPathTail(const juce::String& path, int separatorsFromEnd)
{
    const auto separator = juce::File::getSeparatorChar();
    int from = path.length();
    for (int n = 0; n < separatorsFromEnd; ++n)
    {
        from = path.substring(0, from).lastIndexOfChar(separator);
        if (from <= 0)
            return path;
    }
    return path.substring(from);
}

// The request must live as long as the menu, since the buttons and grids capture it by reference.
KIT_MENU buildLibraryMenu(DATA_MANAGER& dm, LIBRARY_REQUEST& request, int maxMenuWidth)
{
    auto& pgm = dm.pgm;
    // Rescans when nothing is listed or the stored folder is not a usable directory, so the lists
    // below are filled before sizing.
    if (pgm.presetFiles.isEmpty() || !folderIsUsable(pgm.presetFolder))
        pgm.scanPresetFolder();
    const auto folder = pgm.currentPresetFolder();
    const auto path = folder.getFullPathName();
    const auto help = statusLineForwarder(dm);

    // Folders take at most a third of the width, presets the rest.
    const int columnBudget = juce::jmax(2, maxMenuWidth / libraryColumnWidth);
    const int folderColumns = juce::jmin(columnsFor(pgm.presetFolders.size(), folderRows),
                                         juce::jmax(1, columnBudget / 3));
    const int fileColumns = juce::jmin(columnsFor(pgm.presetFiles.size(), fileRows),
                                       juce::jmax(1, columnBudget - folderColumns));

    KIT_MENU kit;
    addLibraryButtons(kit, dm, request, folder, help);

    // The two headers show the last one and the last two parts of the path, such as "/c" and
    // "/b/c".
    kit.menu.addSectionHeader(folderPathTail(path, 1));
    kit.menu.addSeparator();
    // No sub-folders give 0 columns and no grid, but the column break still follows.
    if (folderColumns > 0)
        addFolderGrid(kit, dm, request, folder, folderColumns, help);
    kit.menu.addColumnBreak();

    kit.menu.addSectionHeader(folderPathTail(path, 2));
    kit.menu.addSeparator();
    // Here fileColumns would be 0, so only the note is shown.
    if (pgm.presetFiles.isEmpty())
    {
        kit.menu.addSectionHeader("No presets in folder..");
        return kit;
    }
    addPresetGrid(kit, dm, folder, fileColumns, help);
    return kit;
}

void showLibraryMenu(DATA_MANAGER& dm, juce::Component& target,
                     std::unique_ptr<juce::FileChooser>& chooser)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The request the items fill in lives with them until the menu has closed.
    struct SHOWN_LIBRARY
    {
        LIBRARY_REQUEST request;
        KIT_MENU kit;
    };
    // The callback reads the request through a raw pointer into this holder, which is handed to
    // show along with the menu.
    auto shown = std::make_shared<SHOWN_LIBRARY>();
    shown->kit = buildLibraryMenu(dm, shown->request, menuWidthLimit(target));
    // The target area is moved a quarter of the target's width to the right and 5 pixels down, and
    // the menu prefers to open upwards from it.
    const auto area = target.getScreenBounds().translated(target.getWidth() / 4, 5);
    juce::Component::SafePointer<juce::Component> alive(&target);
    const auto* request = &shown->request;
    shown->kit.show(
        juce::PopupMenu::Options()
            .withTargetScreenArea(area)
            .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::upwards)
            .withParentComponent(&menuParentOf(target)),
        shown,
        [alive, &dm, &chooser, request](int)
        {
            // The editor, which owns the chooser, may have closed while the menu was open.
            if (alive == nullptr)
                return;
            // Only one follow-up runs, and a Load press takes precedence over a folder change.
            if (request->chooseFile)
                choosePresetFile(dm, menuParentOf(*alive), chooser);
            else if (request->reopen)
                showLibraryMenu(dm, *alive, chooser);
        });
}

void loadChosenPresetFile(DATA_MANAGER& dm, const juce::File& chosen)
{
    // A cancelled chooser yields an empty File, which is ignored like any path that is not an
    // existing file.
    if (chosen == juce::File() || !chosen.existsAsFile())
        return;
    showFailure(dm, dm.pgm.loadPresetFile(chosen));
}

void choosePresetFile(DATA_MANAGER& dm, juce::Component& parent,
                      std::unique_ptr<juce::FileChooser>& chooser)
{
    JUCE_ASSERT_MESSAGE_THREAD
    chooser =
        std::make_unique<juce::FileChooser>("Choose preset file...", dm.pgm.currentPresetFolder(),
                                            presets::wildcard, false, false, &parent);
    // The chooser is held in the caller's pointer so it outlives this call while the async dialog
    // is open. A new call replaces the previous chooser.
    chooser->launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [&dm](const juce::FileChooser& fc) { loadChosenPresetFile(dm, fc.getResult()); });
}
