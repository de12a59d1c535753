// The keyboard shortcuts: which key presses match (as X11 delivers them), "Keystrokes" and an
// open kit menu, the commands on the current curve and the undo history, and Delete's hovered
// point after the selection deletion.

#include "basics/roles.h"
#include "engine/curve_clipboard.h"
#include "kit/kit_menu_state.h"
#include "support/curve_editor_fixture.h"
#include "support/editor_fixture.h"

#include <functional>

namespace
{
using juce::KeyPress;
using juce::ModifierKeys;
// Modifier flags for building key presses the way X11 delivers them.
constexpr int ctrl = ModifierKeys::ctrlModifier;
constexpr int shift = ModifierKeys::shiftModifier;
} // namespace

TEST(KeyShortcuts, MatchesKeysAsX11DeliversThem)
{
    // match returns the index of the matching entry, or -1 when no entry matches.
    const KEY_SHORTCUTS keys;
    struct Row
    {
        const char* name;
        KeyPress key;
        int entry;
    };
    // X11 sends Ctrl+3 to Ctrl+7 with control codes 0x1b to 0x1f. Only Ctrl+0 to Ctrl+7 are
    // shapes: Ctrl+8 arrives as 0x7f and matches nothing. Caps Lock's unshifted 'Z' is still undo,
    // but Shift+z and Ctrl+z are not.
    const Row rows[] = {
        {"Delete", KeyPress(KeyPress::deleteKey, 0, 0), KEY_SHORTCUTS::deleteSelection},
        {"y", KeyPress('y', 0, 'y'), KEY_SHORTCUTS::invertY},
        {"d", KeyPress('d', 0, 'd'), KEY_SHORTCUTS::toggleDrawMode},
        {"z", KeyPress('z', 0, 'z'), KEY_SHORTCUTS::undo},
        {"z with Caps Lock", KeyPress('Z', 0, 'Z'), KEY_SHORTCUTS::undo},
        {"Shift+z", KeyPress('Z', shift, 'Z'), -1},
        {"Ctrl+0", KeyPress('0', ctrl, '0'), KEY_SHORTCUTS::firstShape},
        {"Ctrl+3 with the control code X11 sends", KeyPress('3', ctrl, 0x1b),
         KEY_SHORTCUTS::firstShape + 3},
        {"Ctrl+7 likewise", KeyPress('7', ctrl, 0x1f), KEY_SHORTCUTS::firstShape + 7},
        {"Ctrl+8", KeyPress('8', ctrl, 0x7f), -1},
        {"Ctrl+9", KeyPress('9', ctrl, '9'), -1},
        {"a digit without Ctrl", KeyPress('3', 0, '3'), -1},
        {"Ctrl+z", KeyPress('z', ctrl, 0x1a), -1},
        {"q", KeyPress('q', 0, 'q'), -1},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(keys.match(row.key), row.entry);
    }
}

class Keys : public EditorTest
{
  protected:
    // Returns whether the editor used the key. A false result leaves the key for the host.
    bool press(const KeyPress& key) { return gui_events::key(editor(), key); }
};

TEST_F(Keys, OnlyWhileKeystrokesIsOnAndNoKitMenuIsOpen)
{
    auto& d = data();
    const KeyPress draw('d', 0, 'd');
    // Recorded first, so the check below proves that both refused presses left draw mode alone.
    const bool before = d.drawMode;
    d.keystrokes = false;
    EXPECT_FALSE(press(draw));
    d.keystrokes = true;
    // Keystrokes is on but a kit menu is open, and that alone must refuse the key.
    kitMenuOpen = true;
    EXPECT_FALSE(press(draw));
    kitMenuOpen = false;
    EXPECT_EQ(d.drawMode, before);
    EXPECT_TRUE(press(draw));
    EXPECT_NE(d.drawMode, before);
    EXPECT_FALSE(press(KeyPress('q', 0, 'q'))) << "an unknown key goes back to the host";
    // A shape key with nothing hovered is used and changes nothing.
    const auto points = d.currentCurve->points.size();
    // With nothing hovered, Ctrl+3 is still used, but no point is added or removed.
    EXPECT_TRUE(press(KeyPress('3', ctrl, 0x1b)));
    EXPECT_EQ(d.currentCurve->points.size(), points);
}

TEST_F(Keys, CurveCommandsAndUndo)
{
    auto& d = data();
    auto& curve = *d.currentCurve;
    const float y0 = curve.points[0].y;
    EXPECT_TRUE(press(KeyPress('y', 0, 'y')));
    // invertY maps y to 1 - y, so a point at 0.2 moves to 0.8.
    EXPECT_FLOAT_EQ(curve.points[0].y, 1.0f - y0);

    // Copy from this curve, paste into the phase curve: the phase curve keeps its kind.
    EXPECT_TRUE(press(KeyPress('c', 0, 'c')));
    // Keys act on whatever currentCurve points at, so this switch alone retargets the paste.
    d.currentCurve = &d.curves[curve_role::phase];
    const int kind = d.currentCurve->kind;
    EXPECT_TRUE(press(KeyPress('v', 0, 'v')));
    EXPECT_EQ(d.currentCurve->kind, kind);
    EXPECT_EQ(d.currentCurve->points.size(), curve.points.size());
    EXPECT_FLOAT_EQ(d.currentCurve->points[0].y, curve.points[0].y);
    d.currentCurve = &curve;

    // z and r go through the undo history.
    d.masterGain.volume = 0.5f;
    // The undo step stores 0.5; z goes back to it, then r restores the later 0.8.
    d.pgm.storeUndoStep(KIND_MASTER);
    d.masterGain.volume = 0.8f;
    EXPECT_TRUE(press(KeyPress('z', 0, 'z')));
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 0.5f);
    EXPECT_TRUE(press(KeyPress('r', 0, 'r')));
    EXPECT_FLOAT_EQ(d.masterGain.volume.load(), 0.8f);
}

TEST(KeyShortcutsDelete, HoveredPointGoesOnlyIfTheSelectionDeletionLeftIt)
{
    // Five main points: indices 0, 3, 6, 9, 12.
    auto makeCurve = []
    {
        CV_CURVE c;
        c.setKind(curve_role::phase);
        c.initDefault();
        // From the default three main points, this inserts at x = 0.61, then at x = 0.78, reaching
        // five.
        while (c.numMainPoints() < 5)
            c.insertPoint(0.1f + 0.17f * (float)c.numMainPoints(), 0.3f);
        return c;
    };
    // The erase closes over the curve by reference and runs inside deleteHoveredAfterSelection,
    // before the hovered point is handled.
    auto eraseMain = [](CV_CURVE& c, int m) { return [&c, m] { c.deletePoint(m); }; };

    struct Row
    {
        const char* name;
        int hovered;
        int deletedBySelection; // main point index, -1 none
        int mainPointsAfter;
    };
    // In the third row, deleting main point 3 moves the hovered point from index 9 to 6. It must
    // be found again by position and deleted, leaving 3 main points.
    const Row rows[] = {
        {"nothing selected: the hovered main point goes", 6, -1, 4},
        {"the selection took the hovered point: nothing more goes", 6, 6, 4},
        {"the selection took an earlier point: the hovered one is found again", 9, 3, 3},
        {"nothing hovered", -1, 3, 4},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto c = makeCurve();
        ASSERT_EQ(c.numMainPoints(), 5);
        // The coordinates are copied now, because deletions shift indices, and the point is
        // checked for by position later.
        const CV_POINT hoveredBefore = row.hovered >= 0 ? c.points[row.hovered] : CV_POINT{};
        std::function<void()> selection;
        if (row.deletedBySelection >= 0)
            selection = eraseMain(c, row.deletedBySelection);
        deleteHoveredAfterSelection(c, row.hovered, selection);
        EXPECT_EQ(c.numMainPoints(), row.mainPointsAfter);
        if (row.hovered >= 0)
        {
            // Stepping by 3 visits only main points, so the tangents between them are not
            // searched.
            for (int i = 0; i < c.points.size(); i += 3)
                EXPECT_FALSE(c.points[i].x == hoveredBefore.x && c.points[i].y == hoveredBefore.y);
        }
    }

    // A hovered tangent resets its segment's tangents to the middle of the segment.
    auto c = makeCurve();
    c.points[4].y = 0.95f;
    // Index 4 is the first tangent of the segment starting at main point 3. Deleting it moves it
    // to halfway between main points 3 and 6 in y, and no main point goes.
    deleteHoveredAfterSelection(c, 4, nullptr);
    EXPECT_EQ(c.numMainPoints(), 5);
    EXPECT_NEAR(c.points[4].y, 0.5f * (c.points[3].y + c.points[6].y), 1e-4f);
}

// The keys that act on the curve editor, pressed on the editor window as a host delivers them.
class KeysOnTheCurve : public CurveEditorTest
{
  protected:
    void SetUp() override
    {
        CurveEditorTest::SetUp();
        showModule(curve_role::phase);
        // Snapping is off on both axes before any key acts on the curve.
        curve().initDefault(); // flat: main points 0, 3 and 6
        curve().snapX = curve().snapY = false;
    }
    bool press(const KeyPress& key) { return gui_events::key(editor(), key); }
    // Ctrl and a digit, with the text character X11 sends.
    static KeyPress ctrlDigit(int digit)
    {
        // Digits 3 to 7 get 0x18 + digit, so 3 gives 0x1b and 7 gives 0x1f. Every other digit
        // keeps its own character, so 1 gives '1'.
        return KeyPress('0' + digit, ctrl, digit >= 3 && digit <= 7 ? 0x18 + digit : '0' + digit);
    }
};

TEST_F(KeysOnTheCurve, ShapeKeysSetTheSegmentOfTheHoveredPoint)
{
    struct Row
    {
        const char* name;
        int hovered, digit, segment;
    } rows[] = {
        {"a main point: its own segment", 3, 3, 3},
        {"its first tangent", 4, 7, 3},
        {"its second tangent", 5, 4, 3},
        {"the second tangent of the first segment", 2, 1, 0},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Each row starts from the default curve, so an earlier row's shape does not remain.
        curve().initDefault();
        hover(screenOf(row.hovered));
        ASSERT_EQ(cv().hoveredIndex, row.hovered);
        EXPECT_TRUE(press(ctrlDigit(row.digit)));
        for (int m : {0, 3})
            EXPECT_EQ(curve().points[m].segType, m == row.segment ? row.digit : (int)CV_BEZIER2)
                << "segment " << m;
    }
}

TEST_F(KeysOnTheCurve, XMirrorsTheCurveIResetsItAndASelectsEveryPoint)
{
    curve().points[1].y = 0.9f;
    const auto before = pointsOf(curve());
    EXPECT_TRUE(press(KeyPress('x', 0, 'x')));
    const auto mirrored = pointsOf(curve());
    ASSERT_EQ(mirrored.size(), before.size());
    // Mirroring reverses the point order and maps x to 1 - x, keeping y. So the first point
    // afterwards is the old last one, reflected.
    for (size_t i = 0; i < before.size(); ++i)
    {
        const auto& from = before[before.size() - 1 - i];
        EXPECT_FLOAT_EQ(mirrored[i].x, 1.0f - from.x) << i;
        EXPECT_FLOAT_EQ(mirrored[i].y, from.y) << i;
    }

    EXPECT_TRUE(press(KeyPress('i', 0, 'i')));
    CV_CURVE fresh;
    fresh.setKind(curve_role::phase);
    fresh.initDefault();
    // i restores the phase kind's default points exactly.
    EXPECT_EQ(pointsOf(curve()), pointsOf(fresh));

    EXPECT_TRUE(press(KeyPress('a', 0, 'a')));
    EXPECT_TRUE(cv().selection.ready);
    // a selects every point, tangents included, not only the main points.
    EXPECT_EQ((int)cv().selection.selected.size(), curve().points.size());
}

TEST_F(KeysOnTheCurve, DeleteTakesTheSelectionOrTheHoveredPoint)
{
    struct Row
    {
        const char* name;
        std::function<void()> prepare;
    } rows[] = {
        {"a hovered main point", [this] { hover(screenOf(3)); }},
        {"the selected main point, nothing hovered",
         [this]
         {
             const float x = screenOf(3).x;
             hover({x - 20.0f, 2.0f});
             ASSERT_LT(cv().hoveredIndex, 0);
             // The drag spans x - 20 to x + 20 over nearly the full height. It starts at a point
             // that hovers nothing and boxes in only main point 3.
             dragPath({x - 20.0f, 2.0f}, {{x + 20.0f, height() - 2.0f}});
             ASSERT_EQ(cv().selection.selected, (std::vector<int>{3}));
         }},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        curve().initDefault();
        cv().resetSelection();
        row.prepare();
        EXPECT_TRUE(press(KeyPress(KeyPress::deleteKey, 0, 0)));
        // Both cases take one of the default three main points, and the selection must end
        // inactive.
        EXPECT_EQ(curve().numMainPoints(), 2);
        EXPECT_FALSE(cv().selection.active);
    }

    // A hovered tangent goes back to the middle of its segment.
    curve().initDefault();
    curve().points[4].y = 0.9f;
    hover(screenOf(4));
    EXPECT_TRUE(press(KeyPress(KeyPress::deleteKey, 0, 0)));
    EXPECT_EQ(curve().numMainPoints(), 3);
    // On the flat default curve, halfway between the neighbouring main points is y = 0.5.
    EXPECT_FLOAT_EQ(curve().points[4].y, 0.5f);
}
