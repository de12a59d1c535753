// The preset Library menu and the "Load" dialog under a temporary home folder: missing, empty,
// huge and dotted folders, folder moves, loads that work and loads that fail.

#include "editor/library_menu.h"
#include "core/data_manager.h"
#include "kit/zub_buttons.h"
#include "kit/zub_choosers.h"
#include "support/gui_events.h"
#include "support/menu_driver.h"
#include "support/temp_home.h"
#include "tools/host/message_loop.h"

#include <gtest/gtest.h>

namespace
{
// Tests the preset Library menu against real folders and files in a temporary home.
// `buildLibraryMenu(data, request, screenWidth)` lists folders and presets from the data manager's
// preset folder into a `KIT_MENU`. Folder actions change `pgm` and set `request.reopen`, while
// Load sets `request.chooseFile` instead. `MENU_WALK` reads a built menu's headers, item titles,
// column breaks and the two grids, along with the size the menu grants each grid. `clickCell` lays
// a grid out at that size before clicking, and load failures are collected from the status line.
// The display tests show the real menu and let `MENU_DRIVER` click it from timer callbacks.
juce::String programWithVolume(float v)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<pgm_node VERSION=\"1104\"><main><master "
           "VOL=\"" +
           juce::String(v) + "\"/></main></pgm_node>\n";
}

// What a built menu holds, in order.
struct MENU_WALK
{
    // Walks the menu's top-level entries once, in order, and keeps whatever each test inspects.
    explicit MENU_WALK(const KIT_MENU& kit)
    {
        for (juce::PopupMenu::MenuItemIterator it(kit.menu); it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                headers.add(item.text);
            if (item.shouldBreakAfter)
                ++columnBreaks;
            if (auto* wrapper = item.customComponent.get())
            {
                int w = 0, h = 0;
                // The ideal size is the size the menu gives the wrapper, which is also the size
                // the grid is laid out at when shown.
                wrapper->getIdealSize(w, h);
                auto* shown = wrapper->getChildComponent(0);
                if (auto* b = dynamic_cast<zub_item_base*>(shown))
                    titles.add(b->getTitle());
                if (auto* g = dynamic_cast<zub_mx_folder*>(shown))
                {
                    folders = g;
                    folderSize = {w, h};
                }
                if (auto* g = dynamic_cast<zub_mx_files*>(shown))
                {
                    files = g;
                    fileSize = {w, h};
                }
            }
        }
    }

    // Searches the kit's own items, not the menu, and returns the first one of the given type
    // whose title matches.
    template <typename ITEM> static ITEM* find(const KIT_MENU& kit, const juce::String& title)
    {
        for (int i = 0; i < kit.numItems(); ++i)
            if (auto* item = dynamic_cast<ITEM*>(&kit.item(i)); item && item->getTitle() == title)
                return item;
        return nullptr;
    }

    juce::StringArray headers, titles;
    int columnBreaks = 0;
    zub_mx_folder* folders = nullptr;
    zub_mx_files* files = nullptr;
    juce::Point<int> folderSize, fileSize;
};

// Clicks the grid's cell k as the user would (the grid laid out at its menu size first).
void clickCell(zub_mx& grid, juce::Point<int> size, int k)
{
    // The cells exist only after `setSize`, so the grid is laid out at its menu size before a cell
    // is chosen.
    grid.setSize(size.x, size.y);
    // A failed assertion ends only this helper; the calling test keeps running but has already
    // been marked as failed.
    ASSERT_LT(k, grid.cells.size());
    gui_events::click(grid, grid.cells[k].getCentre().toFloat());
}

struct LibraryMenu : ::testing::Test
{
    // `temp` is declared before `d`, so it is set up before the data manager is built and torn
    // down after it is destroyed.
    TEMP_HOME temp;
    std::unique_ptr<DATA_MANAGER> d = std::make_unique<DATA_MANAGER>();
    juce::StringArray status;

    LibraryMenu()
    {
        // Every status message is collected, so a test can check both whether a load failed and
        // which file the message names.
        d->statusLineSetter = [this](const juce::String& s) { status.add(s); };
    }

    juce::File root() const { return temp.presetRoot(); }
    float volume() const { return d->masterGain.volume.load(); }

    static void writePreset(const juce::File& folder, const juce::String& name, float volume)
    {
        folder.createDirectory();
        // Presets are written as files with a ".pgm" extension holding the given master volume.
        ASSERT_TRUE(folder.getChildFile(name + ".pgm").replaceWithText(programWithVolume(volume)));
    }
};
} // namespace

TEST_F(LibraryMenu, MissingRootIsCreatedAndAnEmptyFolderSaysSo)
{
    ASSERT_FALSE(root().exists());
    LIBRARY_REQUEST request;
    // 1920 is the screen width the menu is sized against.
    const auto kit = buildLibraryMenu(*d, request, 1920);
    EXPECT_TRUE(root().isDirectory());

    const MENU_WALK walk(kit);
    EXPECT_EQ(walk.titles, juce::StringArray({"Close", "Library", "Load", "<<"}));
    // The headers show the folder path tail at one and at two levels, then the empty-folder
    // notice.
    EXPECT_EQ(walk.headers,
              juce::StringArray({"/Presets", "/Kestrun/Presets", "No presets in folder.."}));
    EXPECT_EQ(walk.folders, nullptr) << "no folder grid without folders";
    EXPECT_EQ(walk.files, nullptr);
    // One column break in total in this empty-folder menu.
    EXPECT_EQ(walk.columnBreaks, 1);
}

TEST_F(LibraryMenu, GridsTakeAColumnPerFourteenFoldersAndSixteenPresets)
{
    for (int i = 0; i < 15; ++i)
        root().getChildFile("dir" + juce::String(i).paddedLeft('0', 2)).createDirectory();
    for (int i = 0; i < 17; ++i)
        writePreset(root(), "p" + juce::String(i).paddedLeft('0', 2), 0.5f);
    // A preset name that matches none of the files.
    d->pgm.presetName = "not in the list";

    LIBRARY_REQUEST request;
    const auto kit = buildLibraryMenu(*d, request, 1920);
    const MENU_WALK walk(kit);
    ASSERT_NE(walk.folders, nullptr);
    ASSERT_NE(walk.files, nullptr);
    // 15 folders need 2 columns of 14, and 17 presets need 2 columns of 16; at 150 pixels a
    // column, both grids are 300 wide.
    EXPECT_EQ(walk.folderSize, juce::Point<int>(300, 350));
    EXPECT_EQ(walk.fileSize, juce::Point<int>(300, 400));
    EXPECT_EQ(walk.folders->columns, 2);
    EXPECT_EQ(walk.files->columns, 2);
    EXPECT_EQ(walk.folders->items.size(), 15);
    EXPECT_EQ(walk.files->items.size(), 17);
    // With no folder to mark, the folder index is -1, while the preset index falls back to the
    // first cell, 0.
    EXPECT_EQ(d->pgm.selectedFolderIndex, -1) << "no folder cell marked";
    EXPECT_EQ(d->pgm.presetIndex, 0) << "a name not in the list marks the first cell";
}

TEST_F(LibraryMenu, AHugeFolderIsCappedToTheScreenAndCountsTheRest)
{
    for (int i = 0; i < 100; ++i)
        root().getChildFile("dir" + juce::String(i).paddedLeft('0', 3)).createDirectory();
    for (int i = 0; i < 500; ++i)
        writePreset(root(), "p" + juce::String(i).paddedLeft('0', 3), 0.5f);

    LIBRARY_REQUEST request;
    // A 1280-pixel screen cannot hold columns enough for 100 folders and 500 presets.
    const auto kit = buildLibraryMenu(*d, request, 1280);
    const MENU_WALK walk(kit);
    ASSERT_NE(walk.folders, nullptr);
    ASSERT_NE(walk.files, nullptr);
    // The two grids together fit the screen width.
    EXPECT_LE(walk.folderSize.x + walk.fileSize.x, 1280);
    // Each grid keeps only whole columns: 14 folders or 16 presets per column.
    EXPECT_EQ(walk.folders->items.size(), walk.folders->columns * 14);
    EXPECT_EQ(walk.files->items.size(), walk.files->columns * 16);
    // The entries left out are counted in a header that points to Load.
    EXPECT_TRUE(walk.headers.contains(juce::String(100 - walk.folders->items.size()) +
                                      " more folders: open them with Load"));
    EXPECT_TRUE(walk.headers.contains(juce::String(500 - walk.files->items.size()) +
                                      " more presets: open them with Load"));
}

TEST_F(LibraryMenu, FolderCellsLibraryAndUpMoveTheFolderAndAskToReopen)
{
    // A folder with a dot in its name must still be listed as a folder.
    writePreset(root().getChildFile("v1.2"), "dotted", 0.3f);
    writePreset(root(), "top", 0.4f);

    {
        LIBRARY_REQUEST request;
        const auto kit = buildLibraryMenu(*d, request, 1920);
        const MENU_WALK walk(kit);
        ASSERT_NE(walk.folders, nullptr);
        ASSERT_EQ(walk.folders->items, juce::StringArray({"v1.2"}));
        kitMenuOpen = true;
        // Clicking a folder cell moves into it, asks for the menu to be rebuilt and clears the
        // open-menu flag.
        clickCell(*walk.folders, walk.folderSize, 0);
        EXPECT_TRUE(request.reopen);
        EXPECT_FALSE(kitMenuOpen);
        EXPECT_EQ(d->pgm.presetFolder, root().getChildFile("v1.2").getFullPathName());
        // Preset files are listed by name, without the ".pgm" extension.
        EXPECT_EQ(d->pgm.presetFiles, juce::StringArray({"dotted"}));
    }
    {
        LIBRARY_REQUEST request;
        const auto kit = buildLibraryMenu(*d, request, 1920);
        EXPECT_TRUE(MENU_WALK(kit).headers.contains("/v1.2"));
        // The rebuilt menu heads with the new folder's tail; "<<" returns to its parent.
        auto* up = MENU_WALK::find<zub_button>(kit, "<<");
        ASSERT_NE(up, nullptr);
        gui_events::click(*up, {10.0f, 10.0f});
        EXPECT_TRUE(request.reopen);
        EXPECT_EQ(d->pgm.presetFolder, root().getFullPathName());
    }
    {
        // "<<" climbs above the preset root.
        LIBRARY_REQUEST request;
        const auto kit = buildLibraryMenu(*d, request, 1920);
        // A further "<<" goes above the preset root, to its parent.
        gui_events::click(*MENU_WALK::find<zub_button>(kit, "<<"), {10.0f, 10.0f});
        EXPECT_EQ(d->pgm.presetFolder, root().getParentDirectory().getFullPathName());
    }
    {
        LIBRARY_REQUEST request;
        const auto kit = buildLibraryMenu(*d, request, 1920);
        // "Library" goes back to the preset root from anywhere and relists its presets.
        gui_events::click(*MENU_WALK::find<zub_button>(kit, "Library"), {10.0f, 10.0f});
        EXPECT_TRUE(request.reopen);
        EXPECT_EQ(d->pgm.presetFolder, root().getFullPathName());
        EXPECT_EQ(d->pgm.presetFiles, juce::StringArray({"top"}));
    }
}

TEST_F(LibraryMenu, FileCellsLoadAndAFailureGoesToTheStatusLine)
{
    writePreset(root(), "a", 0.3f);
    // "b.pgm" is truncated XML, so loading it must fail.
    ASSERT_TRUE(root().getChildFile("b.pgm").replaceWithText("<pgm_node><main>"));
    writePreset(root(), "c", 0.7f);

    LIBRARY_REQUEST request;
    const auto kit = buildLibraryMenu(*d, request, 1920);
    const MENU_WALK walk(kit);
    ASSERT_NE(walk.files, nullptr);
    kitMenuOpen = true;

    // Cells follow name order a, b, c, so cell 2 is "c", with volume 0.7.
    clickCell(*walk.files, walk.fileSize, 2);
    EXPECT_FLOAT_EQ(volume(), 0.7f);
    EXPECT_EQ(d->pgm.presetName, "c");
    EXPECT_EQ(d->pgm.presetIndex, 2);
    // Loading a preset keeps the menu open and does not ask for a rebuild.
    EXPECT_TRUE(kitMenuOpen) << "the menu stays open after a load";
    EXPECT_FALSE(request.reopen);
    EXPECT_TRUE(status.isEmpty());

    // Loading the broken preset leaves volume, name and index as they were and reports one status
    // line.
    clickCell(*walk.files, walk.fileSize, 1);
    EXPECT_FLOAT_EQ(volume(), 0.7f) << "a broken preset loads nothing";
    EXPECT_EQ(d->pgm.presetName, "c");
    EXPECT_EQ(d->pgm.presetIndex, 2) << "the grid keeps marking the loaded program";
    ASSERT_EQ(status.size(), 1);
    // The status message names the file that failed.
    EXPECT_TRUE(status[0].contains("b.pgm"));
    kitMenuOpen = false;
}

TEST_F(LibraryMenu, LoadAsksForTheDialogWhichIgnoresNothingUsable)
{
    writePreset(root(), "a", 0.3f);
    LIBRARY_REQUEST request;
    const auto kit = buildLibraryMenu(*d, request, 1920);
    auto* load = MENU_WALK::find<zub_button_cb>(kit, "Load");
    ASSERT_NE(load, nullptr);
    // The Load button is triggered automatically; clicking it only sets `chooseFile`, and the
    // dialog is opened by the caller.
    EXPECT_TRUE(load->isTriggeredAutomatically());
    gui_events::click(*load, {10.0f, 10.0f});
    EXPECT_TRUE(request.chooseFile);

    const float before = volume();
    // An empty file, a folder and a missing file are each ignored with no status message, and the
    // volume does not change.
    for (const auto& f : {juce::File(), root(), root().getChildFile("missing.pgm")})
        loadChosenPresetFile(*d, f);
    EXPECT_EQ(volume(), before);
    EXPECT_TRUE(status.isEmpty());
    loadChosenPresetFile(*d, root().getChildFile("a.pgm"));
    EXPECT_FLOAT_EQ(volume(), 0.3f);
}

// `folderPathTail(path, n)` keeps the last n components with a leading slash. When the path has
// fewer components, the whole path is returned, and the root "/" stays as it is.
TEST(LibraryMenuPaths, FolderHeadersAreTheTailFromASeparator)
{
    struct ROW
    {
        const char* path;
        int n;
        const char* tail;
    };
    const ROW rows[] = {
        {"/home/u/Documents/Kestrun/Presets", 1, "/Presets"},
        {"/home/u/Documents/Kestrun/Presets", 2, "/Kestrun/Presets"},
        {"/home", 1, "/home"},
        {"/home", 2, "/home"},
        {"/", 1, "/"},
        {"/a/b", 2, "/a/b"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(folderPathTail(row.path, row.n), row.tail) << row.path << " " << row.n;
}

namespace
{
// Finds a kit item by title among the children of a component, at any depth.
template <typename ITEM> ITEM* findShown(juce::Component& in, const juce::String& title)
{
    // Depth-first through all descendants, returning the first match found.
    for (auto* child : in.getChildren())
    {
        if (auto* item = dynamic_cast<ITEM*>(child); item && item->getTitle() == title)
            return item;
        if (auto* found = findShown<ITEM>(*child, title))
            return found;
    }
    return nullptr;
}

// Plays the user while a menu is shown: each step waits for its item to show, then clicks it.
// Gives up (closing every menu) after a few seconds.
struct MENU_DRIVER
{
    juce::Component& window;
    // Titles to click, in order; `next` is the index of the next one still to click.
    std::vector<juce::String> clicks;
    size_t next = 0;
    // Becomes null once the clicked item is deleted, which happens when its menu goes away. Until
    // then no further click is tried, so each click lands in a newly shown menu.
    juce::Component::SafePointer<juce::Component> lastClicked{};
    // 250 polls at 20 ms each give up after about five seconds.
    int polls = 0;

    void start()
    {
        juce::Timer::callAfterDelay(20, [this] { poll(); });
    }

    void poll()
    {
        if (next == clicks.size())
            return;
        if (++polls > 250)
        {
            ADD_FAILURE() << "no \"" << clicks[next] << "\" in the shown menu";
            closeAllMenus();
            return;
        }
        // A click must land in a menu shown after the previous click's menu went.
        auto* item =
            lastClicked == nullptr ? findShown<zub_item_base>(window, clicks[next]) : nullptr;
        // The item must also be showing on screen, not just present in the tree.
        if (item != nullptr && item->isShowing())
        {
            lastClicked = item;
            // A mouse press alone triggers the item.
            gui_events::down(*item, {10.0f, 10.0f});
            ++next;
        }
        // No poll is left pending after the last click: the test may end before it would run,
        // and its timer would leak.
        if (next < clicks.size())
            start();
    }
};
} // namespace

// Shown menus and dialogs need a display.
struct LibraryMenuDisplay : LibraryMenu
{
};

TEST_F(LibraryMenuDisplay, ShownMenuReopensAfterAFolderActionAndClosesOnClose)
{
    writePreset(root(), "a", 0.3f);
    // The menu is shown from the toolbar, a child near the bottom of the window.
    juce::Component window, toolbar;
    window.setBounds(100, 100, 800, 600);
    window.addAndMakeVisible(toolbar);
    toolbar.setBounds(0, 500, 800, 40);
    window.addToDesktop(0);
    window.setVisible(true);

    std::unique_ptr<juce::FileChooser> chooser;
    // "Library" rebuilds and reshows the menu, and "Close" then ends it.
    MENU_DRIVER driver{window, {"Library", "Close"}};
    driver.start();
    // Shows the menu and returns; the driver's timers do the clicking while the loop below runs.
    showLibraryMenu(*d, toolbar, chooser);
    // Gives the driver up to 8000 ms to make both clicks.
    menu_driver::runUntil([&driver] { return driver.next == driver.clicks.size(); }, 8000);
    EXPECT_TRUE(menu_driver::waitForMenusToClose());

    EXPECT_EQ(driver.next, 2u) << "the menu came back after \"Library\" and closed on \"Close\"";
    EXPECT_FALSE(kitMenuOpen);
    // No file dialog was created, because Load was never clicked.
    EXPECT_EQ(chooser, nullptr);
    window.removeFromDesktop();
}

TEST_F(LibraryMenuDisplay, LoadOpensTheDialogWhichItsOwnerClosesIt)
{
    writePreset(root(), "a", 0.3f);
    juce::Component window;
    window.setBounds(100, 100, 800, 600);
    window.addToDesktop(0);
    window.setVisible(true);

    std::unique_ptr<juce::FileChooser> chooser;
    // `choosePresetFile` creates the file chooser and opens its dialog, keeping the chooser in
    // `chooser`.
    choosePresetFile(*d, window, chooser);
    ASSERT_NE(chooser, nullptr);
    // Pumps messages for 50 ms so the dialog can appear and become modal.
    message_loop::runFor(50);
    auto* dialog = juce::Component::getCurrentlyModalComponent();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "Choose preset file...");

    // Closing the editor destroys the dialog: no orphan stays modal.
    chooser.reset();
    // Gives the destroyed dialog 50 ms to leave the modal stack.
    message_loop::runFor(50);
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
    // The window is taken off the desktop before it goes out of scope.
    window.removeFromDesktop();
}
