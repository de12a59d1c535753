// The editor window: its size within the limits on every path, the layout by fractions, compact
// view, the status line's 80-character rule, and the links it publishes while it exists.

#include "editor/forward_help_text.h"
#include "support/editor_fixture.h"

#include <cmath>
#include <cstring>

namespace
{
using Editor = KestrunAudioProcessorEditor;

// Pixels in `area` of the editor that differ from the status line's background: text.
int textPixels(Editor& editor, juce::Rectangle<int> area)
{
    // Scale 1.0 keeps one snapshot pixel per component pixel. Passing true for children means text
    // drawn by child components is counted too.
    const auto image = editor.createComponentSnapshot(area, true, 1.0f);
    // This must equal the colour the status line is filled with, or background pixels are counted
    // as text.
    const auto background = juce::Colour(0xff212122);
    int count = 0;
    // A two-pixel margin on every side is skipped, so the rim of the area never counts. An area
    // four pixels or less across counts nothing.
    for (int y = 2; y < image.getHeight() - 2; ++y)
        for (int x = 2; x < image.getWidth() - 2; ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // Sums the per-channel distance and ignores alpha. A pixel off by 10 in each channel
            // sums to 30, above 24, so it counts; one off by 8 in each sums to exactly 24 and does
            // not.
            const int diff = std::abs(c.getRed() - background.getRed()) +
                             std::abs(c.getGreen() - background.getGreen()) +
                             std::abs(c.getBlue() - background.getBlue());
            count += diff > 24 ? 1 : 0;
        }
    return count;
}
} // namespace

// The rows show the limits: 599 x 599 at least and 1920 x 1080 at most, with width and height
// clamped separately. So 300 x 200 becomes 599 x 599, while 599 x 1080 is already at both limits
// and stays.
TEST(EditorSize, EveryPathStaysWithinTheResizeLimits)
{
    struct Row
    {
        const char* name;
        int storedW, storedH; // the size a state restore asked for
        int expectW, expectH;
    };
    const Row rows[] = {
        {"a new instance", 800, 600, 800, 600},
        {"too small", 300, 200, 599, 599},
        {"too large", 2560, 1440, 1920, 1080},
        {"at the limits", 599, 1080, 599, 1080},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A new harness for each row keeps one row's stored size from reaching the next.
        EditorHarness h;
        // Opening at the stored size.
        h.data().lastSizeX = row.storedW;
        h.data().lastSizeY = row.storedH;
        auto& editor = h.open();
        EXPECT_EQ(editor.getWidth(), row.expectW);
        EXPECT_EQ(editor.getHeight(), row.expectH);

        // A size restored by a state load while the editor is open.
        editor.setSizeWithinLimits(700, 700);
        h.data().lastSizeX = row.storedW;
        h.data().lastSizeY = row.storedH;
        // The restore is signalled by this flag and only applied at the next refresh. The check
        // below requires that refresh to reset the flag to 0.
        raise(h.data().windowSizeChanged);
        editor.refreshFromEngine();
        EXPECT_EQ(editor.getWidth(), row.expectW);
        EXPECT_EQ(editor.getHeight(), row.expectH);
        EXPECT_EQ(h.data().windowSizeChanged.load(), 0);
    }
}

// 400 x 300 is below both minimums. The layout must still fit: the right column ends at the new
// right edge, and the status area ends inside the height, at zero height or more.
TEST(EditorSize, AHostForcedSizeIsLaidOutNotFought)
{
    // A host that skips the size check sets the editor's bounds directly (the VST3 wrapper's
    // onSize): the editor lays out at that size and never resizes itself from there.
    EditorHarness h;
    auto& editor = h.open();
    // Unlike setSizeWithinLimits, setBounds applies no limits, which is how such a host's resize
    // arrives.
    editor.setBounds(0, 0, 400, 300);
    EXPECT_EQ(editor.getBounds(), juce::Rectangle<int>(0, 0, 400, 300));
    EXPECT_EQ(editor.right.getRight(), 400);
    EXPECT_LE(editor.getStatusArea().getBottom(), 300);
    EXPECT_GE(editor.getStatusArea().getHeight(), 0);
    h.close();
    // The next editor opens within the limits again.
    EXPECT_EQ(h.open().getBounds(), juce::Rectangle<int>(0, 0, 599, 599));
}

TEST(EditorSize, EveryResizeStoresTheSizeForTheSessionAndTheNextEditor)
{
    EditorHarness h;
    // Every resize writes lastSizeX and lastSizeY at once, not only when the editor closes.
    h.open().setSizeWithinLimits(1000, 700);
    // Stored while the editor is still open: a host may save the session now.
    EXPECT_EQ(h.data().lastSizeX.load(), 1000);
    EXPECT_EQ(h.data().lastSizeY.load(), 700);
    h.close();
    EXPECT_EQ(h.data().lastSizeX.load(), 1000);
    EXPECT_EQ(h.data().lastSizeY.load(), 700);
    // The stored 1000 x 700 lies inside the limits, so the next editor opens at exactly that size.
    EXPECT_EQ(h.open().getBounds(), juce::Rectangle<int>(0, 0, 1000, 700));
}

TEST(EditorCompactView, TogglesSizeAndPanelsWithinTheLimits)
{
    struct Row
    {
        const char* name;
        int w, h;
        bool startCompact;
        int expectW, expectH;
    };
    // Widths scale by 3/4 on entering compact view and by 4/3 on leaving it: 800 becomes 600, 600
    // becomes 800, and 1920 becomes 1440.
    const Row rows[] = {
        {"entering from 800 x 600", 800, 600, false, 600, 600},
        {"leaving from 600 x 600", 600, 600, true, 800, 652},
        // 600 x 600 gives 600 x 600 again: the layout must still change.
        {"entering at the same size", 600, 600, false, 600, 600},
        // 1920 x 4/3 = 2560 is more than the window may be.
        {"leaving at 1920 wide", 1920, 1080, true, 1920, 1080},
        {"entering from 1920 x 1080", 1920, 1080, false, 1440, 993},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EditorHarness h;
        // This is set before open, so the editor is built already in that view.
        h.data().minimalMode = row.startCompact;
        auto& editor = h.open();
        editor.setSizeWithinLimits(row.w, row.h);
        // The toggle goes through the callback the editor publishes in the shared data, the same
        // path other code uses.
        h.data().compactViewToggle();

        const bool compact = !row.startCompact;
        EXPECT_EQ(h.data().minimalMode, compact);
        EXPECT_EQ(editor.getWidth(), row.expectW);
        EXPECT_EQ(editor.getHeight(), row.expectH);
        EXPECT_EQ(editor.right.isVisible(), !compact);
        EXPECT_EQ(editor.switcher.isVisible(), !compact);
        EXPECT_EQ(editor.toolbar.isVisible(), !compact);
        // The left column takes the whole width in compact view, three quarters otherwise.
        const float column = compact ? 1.0f : 0.75f;
        // The 0.004 is the scope's margin share. At 600 wide in compact view the scope is 0.996 x
        // 600 ≈ 597.6 pixels; at 800 wide in the normal view it is 0.746 x 800 = 596.8.
        EXPECT_NEAR(editor.scope.getWidth(), (column - 0.004f) * (float)row.expectW, 1.0f);
        // In compact view the toolbar is hidden and also given zero height, so it takes no room.
        EXPECT_EQ(editor.toolbar.getHeight() == 0, compact);
    }
}

TEST(EditorLayout, PanelsFollowTheWindowsFractions)
{
    for (const auto size : {juce::Point<int>(800, 600), juce::Point<int>(1920, 1080)})
    {
        SCOPED_TRACE(size.toString());
        EditorHarness h;
        auto& editor = h.open();
        editor.setSizeWithinLimits(size.x, size.y);
        const float w = (float)size.x, hgt = (float)size.y;
        // The height fractions below are shares of 0.71575, and k rescales them to the whole
        // window. At 600 high the scope is 0.17 x k x 600 ≈ 142.5 pixels.
        const float k = 1.0f / 0.71575f;

        auto expectNear = [](juce::Rectangle<int> r, float x, float y, float rw, float rh)
        {
            EXPECT_NEAR(r.getX(), x, 1.0f);
            EXPECT_NEAR(r.getY(), y, 1.0f);
            EXPECT_NEAR(r.getWidth(), rw, 1.0f);
            EXPECT_NEAR(r.getHeight(), rh, 1.0f);
        };
        expectNear(editor.right.getBounds(), 0.75f * w, 0.002f * k * hgt, 0.25f * w, hgt);
        expectNear(editor.scope.getBounds(), 0.002f * w, 0.0f, 0.746f * w, 0.17f * k * hgt);
        // The left panels stack without gaps: the scope from 0 to 0.17, the curve area to 0.6275
        // (0.17 + 0.4575), the switcher to 0.6575, then the toolbar to 0.6875, all in units of k.
        expectNear(editor.cvContainer.getBounds(), 0.002f * w, 0.17f * k * hgt, 0.746f * w,
                   0.4575f * k * hgt);
        expectNear(editor.switcher.getBounds(), 0.002f * w, 0.6275f * k * hgt, 0.746f * w,
                   0.03f * k * hgt);
        expectNear(editor.toolbar.getBounds(), 0.002f * w, 0.6575f * k * hgt, 0.746f * w,
                   0.03f * k * hgt);
        // The overlay and the about panel share their host panel's exact bounds, so they cover it
        // completely.
        EXPECT_EQ(editor.scopeOverlay.getBounds(), editor.scope.getBounds());
        EXPECT_EQ(editor.about.getBounds(), editor.cvContainer.getBounds());
        EXPECT_FALSE(editor.about.isVisible());

        const auto status = editor.getStatusArea();
        // At 600 high the toolbar ends near 0.6875 x k x 600 ≈ 576, so the status line runs from
        // about 578 to 598. It ends where the right column begins.
        EXPECT_EQ(status.getY(), editor.toolbar.getBottom() + 2);
        EXPECT_EQ(status.getBottom(), size.y - 2);
        EXPECT_EQ(status.getRight(), (int)(0.75f * w));

        // Fonts and panels scale with the height.
        EXPECT_FLOAT_EQ(h.data().uiScale, hgt / 768.0f);
        const float base = 16.0f * hgt / 768.0f;
        EXPECT_FLOAT_EQ(editor.font(font_role::plain).getHeight(), base);
        EXPECT_FLOAT_EQ(editor.font(font_role::large).getHeight(), base * 1.2f);
        EXPECT_FLOAT_EQ(editor.font(font_role::small).getHeight(), base * 0.9f);
        EXPECT_TRUE(editor.font(font_role::boldItalic).isBold() &&
                    editor.font(font_role::boldItalic).isItalic());
        // One resize in this harness must request exactly one full repaint of the scope.
        EXPECT_EQ(h.data().scopeFullRepaint.load(), 1);

        // The curve area's own fractions.
        const auto& area = editor.cvContainer;
        const float ah = (float)area.getHeight(), aw = (float)area.getWidth();
        // These fractions are of the curve area's own size, not the window's.
        expectNear(area.editor.getBounds(), 0.0f, 0.0f, aw, 0.7906f * ah);
        expectNear(area.zoom.getBounds(), 0.0f, 0.871f * ah, aw, 0.0469f * ah);
        expectNear(area.selector.getBounds(), 0.0f, 0.9246f * ah, 0.95f * aw, 0.0804f * ah);
        // The segment editor must learn the curve editor's height from the layout.
        EXPECT_EQ(area.segEditor.editorHeight, area.editor.getHeight());
    }
}

TEST(EditorLayout, RightColumnAt600PixelsHigh)
{
    EditorHarness h;
    auto& editor = h.open();
    const auto& right = editor.right;
    // The pixel positions below hold only for a 600-pixel-high right column, so the test stops if
    // the default size differs.
    ASSERT_EQ(right.getHeight(), 600);
    EXPECT_EQ(right.recorder.getY(), 30);
    EXPECT_EQ(right.recorder.getBottom(), 144);
    // The rates panel starts exactly where the recorder ends, and the matrix follows after a
    // 4-pixel gap.
    EXPECT_EQ(right.rates.getY(), 144);
    EXPECT_EQ(right.rates.getBottom(), 204);
    EXPECT_EQ(right.botmx.getY(), 208);
    EXPECT_EQ(right.botmx.getBottom(), 450);
}

TEST(EditorLayout, EveryPanelCarriesItsComponentId)
{
    EditorHarness h;
    auto& editor = h.open();
    const std::pair<const char*, juce::Component*> ids[] = {
        {"scope", &editor.scope},
        {"scope_overlay", &editor.scopeOverlay},
        {"cv_container", &editor.cvContainer},
        {"cv_selector", &editor.cvContainer.selector},
        {"cv_editor", &editor.cvContainer.editor},
        {"seg_editor", &editor.cvContainer.segEditor},
        {"zoom", &editor.cvContainer.zoom},
        {"toolbar", &editor.toolbar},
        {"switcher", &editor.switcher},
        {"right", &editor.right},
        {"botmx", &editor.right.botmx},
        {"about", &editor.about},
    };
    // Each panel's ID must equal the name paired with it, text for text.
    for (const auto& [id, component] : ids)
        EXPECT_EQ(component->getComponentID(), id);
    // Back to front: right, scope, overlay, curve area, toolbar, switcher, about.
    const juce::Component* order[] = {&editor.right,       &editor.scope,   &editor.scopeOverlay,
                                      &editor.cvContainer, &editor.toolbar, &editor.switcher,
                                      &editor.about};
    // Checking only neighbouring pairs is enough: each one in front of the one before makes the
    // whole chain ordered.
    for (int i = 1; i < (int)std::size(order); ++i)
        EXPECT_LT(editor.getIndexOfChildComponent(order[i - 1]),
                  editor.getIndexOfChildComponent(order[i]));
}

TEST(EditorStatusLine, VersionLineShowsUpToEightyCharacters)
{
    struct Row
    {
        const char* name;
        juce::String text;
        bool versionShown;
    };
    // Spaces draw nothing, so any pixel of text on the right is the version line.
    const Row rows[] = {
        {"empty", {}, true},
        {"80 spaces", juce::String::repeatedString(" ", 80), true},
        {"81 spaces", juce::String::repeatedString(" ", 81), false},
        {"80 non-ASCII characters",
         juce::String::repeatedString(juce::String::fromUTF8("\xc2\xa0"), 80), true},
        {"81 non-ASCII characters",
         juce::String::repeatedString(juce::String::fromUTF8("\xc2\xa0"), 81), false},
    };
    EditorHarness h;
    auto& editor = h.open();
    const auto status = editor.getStatusArea();
    // This is the rightmost quarter of the status area, where the version line is drawn.
    const auto versionSide = status.withTrimmedLeft(status.getWidth() * 3 / 4);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The text is set through the published callback, as a panel would set it.
        h.data().statusLineSetter(row.text);
        EXPECT_EQ(editor.getStatusText(), row.text);
        EXPECT_EQ(editor.showsVersionLine(), row.versionShown);
        // More than 20 text pixels are needed, so a few stray pixels do not count as a shown
        // version line.
        EXPECT_EQ(textPixels(editor, versionSide) > 20, row.versionShown);
    }

    h.data().statusLineSetter("Drag to move the point.");
    // Ordinary help text must draw in the left quarter.
    EXPECT_GT(textPixels(editor, status.withWidth(status.getWidth() / 4)), 20);
}

TEST(EditorLinks, ReopeningRelinksAndClosingLeavesNothingBehind)
{
    EditorHarness h;
    auto& d = h.data();
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        // Reopening must point every link at the new editor's own parts, not at those of an
        // earlier editor.
        auto& editor = h.open();
        const auto& gui = d.gui;
        EXPECT_EQ(gui.cvContainer, &editor.cvContainer);
        EXPECT_EQ(gui.cvEditor, &editor.cvContainer.editor);
        EXPECT_EQ(gui.cvSelector, &editor.cvContainer.selector);
        EXPECT_EQ(gui.segEditor, &editor.cvContainer.segEditor);
        EXPECT_EQ(gui.zoom, &editor.cvContainer.zoom);
        EXPECT_EQ(gui.zoom2, &editor.cvContainer.zoom);
        EXPECT_EQ(gui.switcher, &editor.switcher);
        EXPECT_EQ(gui.toolbar, &editor.toolbar);
        EXPECT_EQ(gui.editor, &editor);
        EXPECT_EQ(gui.about, &editor.about);
        EXPECT_EQ(gui.recorder, &editor.right.recorder);
        EXPECT_EQ(gui.botmx, &editor.right.botmx);
        EXPECT_EQ(gui.botLfoRates, &editor.right.rates);
        EXPECT_TRUE(d.spectrogram.viewerAttached.load());
        EXPECT_EQ(editor.scope.zoomBar, &editor.cvContainer.zoom);
        EXPECT_EQ(editor.cvContainer.zoom.tracker, &d.mouseTracker);
        EXPECT_EQ(editor.cvContainer.editor.segPicked, &editor.cvContainer.segEditor.picked);
        EXPECT_EQ(editor.toolbar.inputPot.value, &d.inputGain.volume);
        EXPECT_EQ(editor.toolbar.outputPot.mute, &d.masterGain.mute);
        // One cell stands for the matrix: its pointer must reach the matching route in the
        // engine's data.
        EXPECT_EQ(editor.right.botmx.cells[13].vmax, &d.modMatrix.sources[1]->route(3).vmax);

        // Both callbacks reach this editor.
        d.statusLineSetter("round " + juce::String(round));
        EXPECT_EQ(editor.getStatusText(), "round " + juce::String(round));
        editor.cvContainer.zoom.onHelp("zoom help");
        EXPECT_EQ(editor.getStatusText(), "zoom help");
        d.compactViewToggle();
        EXPECT_TRUE(d.minimalMode);
        // The second toggle returns to the normal view, which the check after closing and the next
        // round rely on.
        d.compactViewToggle();

        h.close();
        const GUI_LINKS none;
        // Closing must return every link to the value of a default GUI_LINKS, compared byte for
        // byte.
        EXPECT_EQ(std::memcmp(&d.gui, &none, sizeof(GUI_LINKS)), 0);
        EXPECT_FALSE(d.spectrogram.viewerAttached.load());
        // Left callable, and harmless, between editors.
        d.statusLineSetter("nobody listens");
        d.compactViewToggle();
        d.gui.repaintAll();
        EXPECT_FALSE(d.minimalMode);
    }
}

TEST(EditorLinks, HelpForwarderOutlivesItsPanelSafely)
{
    EditorHarness h;
    auto& editor = h.open();
    auto panel = std::make_unique<juce::Component>();
    // The forwarder is tied to the panel's lifetime. After the panel is destroyed, text sent
    // through it is dropped, so the status line keeps its last text.
    const auto forward = forwardHelpText(*panel, h.data());
    forward("from the panel");
    EXPECT_EQ(editor.getStatusText(), "from the panel");
    panel.reset();
    forward("after the panel");
    EXPECT_EQ(editor.getStatusText(), "from the panel");
}
