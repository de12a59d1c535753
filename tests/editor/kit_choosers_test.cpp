// Kit choosers: list rows and grid cells, selection by click, drag and wheel, menus closed by a
// right or double click, and layouts that have nothing to show.

#include "kit/zub_choosers.h"
#include "support/gui_events.h"
#include "support/kit_bindings.h"
#include "support/kit_pixels.h"

#include <gtest/gtest.h>

namespace
{
// Tests the index choosers: the `zub_mx` grids, the `zub_listbox` list and their folder and file
// variants. `setSize` lays out `cells`, with one rectangle per name; names below `firstIndex` are
// kept as hidden cells and are never selectable. The tests drive those cells with clicks, drags,
// wheel moves and right or double clicks, checking the bound index, the callback order and the
// shared `kitMenuOpen` flag. An out-of-range index is checked by comparing painted pixels cell by
// cell.
juce::StringArray names(int n)
{
    juce::StringArray s;
    for (int i = 0; i < n; ++i)
        s.add("n" + juce::String(i));
    return s;
}

juce::Point<float> centreOf(juce::Rectangle<int> r)
{
    return r.getCentre().toFloat();
}
} // namespace

// For a 316x400 grid the area is (8, 2, 300, 396). Column major puts entry 4 in column 0, row 4,
// at y = 2 + 4 * 44 = 178. Row major puts it in row 2, column 0, at y = 90. With `firstIndex` 6,
// the 12 shown entries fill 6 rows of 396 / 6 = 66; entry 17 is shown entry 11, in row 5, column
// 1, at (8 + 150, 2 + 5 * 66) = (158, 332).
TEST(KitChooserLayout, RowsAndCells)
{
    int index = 0;
    struct ROW
    {
        const char* name;
        int count, columns, rows, firstIndex;
        bool columnMajor;
        int w, h;
        // Expected: how many cells, and the first shown and last cells.
        int cells;
        juce::Rectangle<int> firstShown, last;
    };
    const ROW rows[] = {
        // Area (8, 2, 300, 396): 2 columns of 150, 9 rows of 44.
        {"column major", 5, 2, 9, 0, true, 316, 400, 5, {8, 2, 150, 44}, {8, 178, 150, 44}},
        {"row major", 5, 2, 9, 0, false, 316, 400, 5, {8, 2, 150, 44}, {8, 90, 150, 44}},
        // Entries 6..17 shown in 6 rows of 1.5 times the height; the hidden ones lie above.
        {"first index 6", 18, 2, 9, 6, false, 316, 400, 18, {8, 2, 150, 66}, {158, 332, 150, 66}},
        {"no names", 0, 2, 9, 0, true, 316, 400, 0, {}, {}},
        {"no columns", 5, 0, 9, 0, true, 316, 400, 0, {}, {}},
        {"no rows", 5, 2, 0, 0, true, 316, 400, 0, {}, {}},
        {"every row hidden", 8, 2, 3, 6, false, 316, 400, 0, {}, {}},
        {"too narrow", 5, 2, 9, 0, true, 17, 400, 0, {}, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A fresh grid for each row, bound to the same local index.
        zub_mx grid(" G: ", &index, names(row.count), row.columns, row.rows, row.columnMajor,
                    nullptr);
        grid.firstIndex = row.firstIndex;
        grid.setSize(row.w, row.h);
        // `cells` holds one rectangle for every name, hidden ones included (18 for the
        // `firstIndex` 6 row), or none at all when nothing can be laid out.
        ASSERT_EQ(grid.cells.size(), row.cells);
        if (row.count == 0)
        {
            gui_events::wheel(grid, {50.0f, 50.0f}, -1.0f);
            EXPECT_EQ(index, 0) << "an empty grid ignores the wheel";
        }
        // With no cells there is no first shown or last cell to compare.
        if (row.cells == 0)
            continue;
        EXPECT_EQ(grid.cells[row.firstIndex], row.firstShown);
        EXPECT_EQ(grid.cells.getLast(), row.last);
    }

    zub_listbox list(" L: ", &index, names(4), nullptr);
    list.setSize(116, 84); // area (8, 2, 100, 80): rows of 20
    ASSERT_EQ(list.cells.size(), 4);
    // The list's row 3 starts at y = 2 + 3 * 20 = 62.
    EXPECT_EQ(list.cells[3], juce::Rectangle<int>(8, 62, 100, 20));
    zub_listbox empty(" L: ", &index, {}, nullptr);
    empty.setSize(116, 84);
    EXPECT_TRUE(empty.cells.isEmpty());
    zub_listbox flat(" L: ", &index, names(40), nullptr);
    // 26 pixels cannot give each of 40 rows a pixel, so the list lays out no cells at all.
    flat.setSize(116, 30); // 26 pixels for 40 rows
    EXPECT_TRUE(flat.cells.isEmpty());
}

class KitChoosers : public ::testing::TestWithParam<BIND_KIND>
{
};

TEST_P(KitChoosers, ClicksDragsAndWheelSelectShownEntriesOnly)
{
    BOUND_SETTING<int> index(GetParam(), 7);
    std::vector<int> chosen;
    zub_mx grid(" Sync: ", index.binding(), names(18), 2, 9, false,
                [&](int i) { chosen.push_back(i); });
    // Entries 0 to 5 are hidden, so the current index 7 is the second shown entry.
    grid.firstIndex = 6;
    grid.setSize(316, 400);

    gui_events::click(grid, {2.0f, 1.0f}); // the margin above the area, where hidden cells end
    // (312, 398) is past the area's right edge at 8 + 300 = 308 and on its exclusive bottom edge
    // at 2 + 396 = 398.
    gui_events::click(grid, {312.0f, 398.0f});
    EXPECT_TRUE(chosen.empty()) << "outside every shown cell nothing changes";
    EXPECT_EQ(index.read(), 7);

    // Drag from cell 8 across 9 (twice) to 10: each change of selection is reported once.
    const auto from = centreOf(grid.cells[8]);
    // Pressing on cell 8 selects it and reports 8 before any drag.
    gui_events::down(grid, from);
    // Dragging over cell 9 twice reports 9 only once, so an unchanged selection is not reported
    // again.
    for (const int cell : {9, 9, 10})
        gui_events::drag(grid, from, centreOf(grid.cells[cell]));
    EXPECT_EQ(chosen, (std::vector<int>{8, 9, 10}));

    // Resetting the index to 7: four moves up would reach 3, but the index stops at 6, the first
    // shown entry.
    index.write(7);
    for (int i = 0; i < 4; ++i)
        gui_events::wheel(grid, from, 1.0f);
    EXPECT_EQ(index.read(), 6) << "the wheel never goes below the first shown entry";
    // From 16, four moves down stop at 17, the last name.
    index.write(16);
    for (int i = 0; i < 4; ++i)
        gui_events::wheel(grid, from, -1.0f);
    EXPECT_EQ(index.read(), 17);
}

TEST_P(KitChoosers, RightClickSelectsThenClosesMenusAndDoubleClickCloses)
{
    BOUND_SETTING<int> index(GetParam(), 0);
    int calls = 0;
    zub_listbox list(" Mode: ", index.binding(), names(3), [&](int) { ++calls; });
    list.setSize(116, 84);

    // A right press on a row both selects it, with one callback, and clears the open-menu flag.
    kitMenuOpen = true;
    gui_events::down(list, centreOf(list.cells[2]), juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ(index.read(), 2);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(kitMenuOpen);

    kitMenuOpen = true;
    // The double click clears the flag; its selection is not checked here.
    list.mouseDoubleClick(gui_events::make(list, centreOf(list.cells[1]), {}, 2));
    EXPECT_FALSE(kitMenuOpen);

    kitMenuOpen = true;
    // (2, 1) is in the margin above every row.
    gui_events::down(list, {2.0f, 1.0f}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_TRUE(kitMenuOpen) << "a right click on no row closes nothing";
    EXPECT_EQ(calls, 1);
    // Reset so later tests start with no menu open.
    kitMenuOpen = false;

    // An empty list bound to the same index adds no callback when wheeled.
    zub_listbox empty(" Mode: ", index.binding(), {}, [&](int) { ++calls; });
    empty.setSize(116, 84);
    gui_events::wheel(empty, {20.0f, 20.0f}, -1.0f);
    EXPECT_EQ(calls, 1) << "an empty list ignores the wheel";
}

INSTANTIATE_TEST_SUITE_P(Bindings, KitChoosers, KIT_BINDING_KINDS);

// An index outside the names (none chosen yet, or a list that shrank under it) selects nothing:
// each cell is drawn, name and glyph, exactly as while another entry is selected.
TEST(KitChooserLook, IndexOutsideTheNamesAndGlyphGridsPaintSafely)
{
    // Compares two images pixel by pixel, but only inside the given rectangle.
    auto sameIn = [](const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                    return false;
        return true;
    };
    // One index before the names, one just past the last, and one far past them.
    for (const int bad : {-1, 3, 1000})
    {
        SCOPED_TRACE(bad);
        int index = bad;
        zub_mx_folder folders(" Dir: ", &index, names(3), 1, 14, true, nullptr);
        zub_mx_files files(" Preset: ", &index, names(3), 1, 16, true, nullptr);
        zub_listbox list(" L: ", &index, names(3), nullptr);
        // All three are cast to `zub_index_chooser`, so one loop can resize and paint each of
        // them.
        for (zub_index_chooser* c :
             {(zub_index_chooser*)&folders, (zub_index_chooser*)&files, (zub_index_chooser*)&list})
        {
            SCOPED_TRACE(c->prefix);
            c->setSize(150, 350);
            ASSERT_EQ(c->cells.size(), 3);
            // First paint with the out-of-range index. Then, for each cell i, bind another entry,
            // (i + 1) % 3, so that cell i is unselected, and its pixels must match the first
            // paint.
            index = bad;
            const auto shown = kit_pixels::paint(*c);
            for (int i = 0; i < 3; ++i)
            {
                index = (i + 1) % 3;
                EXPECT_TRUE(sameIn(shown, kit_pixels::paint(*c), c->cells[i])) << "cell " << i;
            }
        }
    }
}

TEST(KitInfoInt, ShowsTheBoundNumberAfterRefresh)
{
    std::atomic<int> latency{128};
    // The bound number is formatted when the item is constructed.
    zub_infoInt info("Latency", &latency);
    EXPECT_EQ(info.valueText, "128");
    latency = -3;
    // `valueText` follows the atomic only after `refresh`, including negative values.
    info.refresh();
    EXPECT_EQ(info.valueText, "-3");
}
