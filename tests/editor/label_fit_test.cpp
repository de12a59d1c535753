// Every text the editor draws, collected from whole-window paints at the corner sizes and a few
// odd ones, in states that show each panel's texts: fixed labels and readouts are never cut and
// stay within their boxes, in the given font wherever it fits; each glyph on the window belongs
// to a text drawn through the kit's text functions.

#include "kit/fitted_label.h"
#include "support/editor_fixture.h"
#include "support/text_recorder.h"

#include <functional>
#include <vector>

namespace
{
using Editor = KestrunAudioProcessorEditor;

// Paints the whole editor into a recorder. Panels that keep pictures draw directly, so their
// texts reach it too.
std::unique_ptr<TEXT_RECORDER> paintRecorded(Editor& editor, juce::Image& image)
{
    for (juce::Component* panel : std::initializer_list<juce::Component*>{
             &editor.toolbar, &editor.switcher, &editor.right, &editor.cvContainer.selector})
        panel->setBufferedToImage(false);
    editor.cvContainer.editor.keepsPicture = false;
    image = juce::Image(juce::Image::RGB, editor.getWidth(), editor.getHeight(), true);
    auto recorder = std::make_unique<TEXT_RECORDER>(image);
    juce::Graphics g(*recorder);
    editor.paintEntireComponent(g, true);
    return recorder;
}

bool isSpace(int c)
{
    return juce::CharacterFunctions::isWhitespace((juce::juce_wchar)c);
}

// The glyphs of text's characters, spaces left out, with each one's advance in the font.
struct SHOWN
{
    std::vector<int> glyphs;
    std::vector<float> advances;
};

SHOWN shownGlyphs(const juce::Font& font, const juce::String& text)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    font.getGlyphPositions(text, glyphs, offsets);
    SHOWN shown;
    int i = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++i)
    {
        const auto c = p.getAndAdvance();
        if (isSpace((int)c) || i >= glyphs.size())
            continue;
        shown.glyphs.push_back(glyphs[i]);
        shown.advances.push_back(offsets[i + 1] - offsets[i]);
    }
    return shown;
}

juce::String describe(const TEXT_RECORDER::TEXT& t)
{
    return "\"" + t.drawn.text + "\" in " + t.box.toString() + " (font " +
           juce::String(t.drawn.font.getHeight(), 2) + ", " +
           juce::String(t.drawn.font.getStringWidthFloat(t.drawn.text.trim()), 2) +
           " wide, drawn " + juce::String(t.drawn.drawnFont.getHeight(), 2) + ")";
}

// Where a text's glyphs went on the image: each glyph's advance, from the font's ascent to its
// descent.
juce::Rectangle<float> glyphExtent(const TEXT_RECORDER& recorder, const TEXT_RECORDER::TEXT& t)
{
    juce::Rectangle<float> extent;
    for (size_t k = t.firstGlyph; k < t.endGlyph; ++k)
    {
        const auto& glyph = recorder.glyphs[k];
        const auto& f = glyph.font;
        const float advance =
            f.getStringWidthFloat(juce::String::charToString((juce::juce_wchar)glyph.glyph));
        const juce::Rectangle<float> box(glyph.pen.x, glyph.pen.y - f.getAscent() * glyph.scaleX,
                                         advance * glyph.scaleX, f.getHeight() * glyph.scaleX);
        extent = extent.isEmpty() ? box : extent.getUnion(box);
    }
    return extent;
}

// Every fault of one paint's texts, one line each.
juce::StringArray textFaults(const TEXT_RECORDER& recorder,
                             const std::vector<juce::Rectangle<float>>& frameworkAreas)
{
    constexpr float tolerance = 0.01f;
    juce::StringArray faults;
    for (const auto& t : recorder.texts)
    {
        if (!t.recorded)
        {
            faults.add(describe(t) + ": drawn into a picture of the panel's own");
            continue;
        }
        const bool fixed = t.drawn.kind == DRAWN_TEXT::fixedLabel;
        const bool ours = fixed || t.drawn.kind == DRAWN_TEXT::wrapped;
        if (!ours || !t.visible)
            continue;
        const auto& font = t.drawn.drawnFont;
        const auto shown = shownGlyphs(font, t.drawn.text);
        std::vector<int> drawn;
        for (size_t i = t.firstGlyph; i < t.endGlyph; ++i)
            drawn.push_back(recorder.glyphs[i].glyph);
        if (drawn != shown.glyphs)
        {
            faults.add(describe(t) + ": drew \"" + recorder.glyphText(t.firstGlyph, t.endGlyph) +
                       "\"");
            continue;
        }
        for (size_t k = 0; k < drawn.size(); ++k)
        {
            const auto& glyph = recorder.glyphs[t.firstGlyph + k];
            const float left = glyph.pen.x, right = left + shown.advances[k] * t.scaleX;
            if (left < t.box.getX() - tolerance || right > t.box.getRight() + tolerance)
            {
                faults.add(describe(t) + ": glyph '" +
                           juce::String::charToString((juce::juce_wchar)glyph.glyph) + "' spans " +
                           juce::String(left, 2) + ".." + juce::String(right, 2));
                break;
            }
        }
        if (!fixed)
            continue;
        // The given font wherever it fits; shrunk no more than needed where it does not.
        const bool centred =
            t.drawn.justification.testFlags(juce::Justification::horizontallyCentred);
        const auto text = centred ? t.drawn.text.trim() : t.drawn.text;
        const float width = t.drawn.box.getWidth();
        const bool fits = t.drawn.font.getStringWidthFloat(text) <= width;
        if (fits && t.drawn.drawnFont != t.drawn.font)
            faults.add(describe(t) + ": fits in its font, drawn in another");
        if (!fits && (font.getStringWidthFloat(text) > width ||
                      font.getStringWidthFloat(text) < 0.99f * width))
            faults.add(describe(t) + ": drawn " + juce::String(font.getStringWidthFloat(text), 2) +
                       " wide");
    }
    // Texts laid out in separate boxes stay apart, and a text shortened to its box gives way to
    // every other (a text's shadow, the same text offset, aside). Readouts that float over
    // the curve editor's axes share their boxes with the axis labels.
    std::vector<std::pair<size_t, juce::Rectangle<float>>> extents;
    for (size_t i = 0; i < recorder.texts.size(); ++i)
        if (const auto extent = glyphExtent(recorder, recorder.texts[i]); !extent.isEmpty())
            extents.emplace_back(i, extent);
    for (size_t a = 0; a < extents.size(); ++a)
        for (size_t b = a + 1; b < extents.size(); ++b)
        {
            const auto& ta = recorder.texts[extents[a].first];
            const auto& tb = recorder.texts[extents[b].first];
            const bool apart = !ta.box.intersects(tb.box) ||
                               ta.drawn.kind == DRAWN_TEXT::shortened ||
                               tb.drawn.kind == DRAWN_TEXT::shortened;
            if (apart && ta.drawn.text != tb.drawn.text &&
                extents[a].second.intersects(extents[b].second))
                faults.add(describe(ta) + " and " + describe(tb) + " overlap");
        }
    // Glyphs that no text of ours drew: only the framework's own widgets draw those.
    for (size_t i = 0; i < recorder.glyphs.size();)
    {
        if (recorder.glyphs[i].text >= 0)
        {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < recorder.glyphs.size() && recorder.glyphs[end].text < 0)
            ++end;
        const auto pen = recorder.glyphs[i].pen;
        bool framework = false;
        for (const auto& area : frameworkAreas)
            framework = framework || area.contains(pen);
        if (!framework)
            faults.add("\"" + recorder.glyphText(i, end) + "\" at " + pen.toString() +
                       ": drawn outside the kit's text functions");
        i = end;
    }
    return faults;
}

// Where the framework's own widgets draw their texts, in the editor's coordinates.
std::vector<juce::Rectangle<float>> frameworkTextAreas(Editor& editor)
{
    std::vector<juce::Rectangle<float>> areas;
    if (editor.about.isVisible())
        areas.push_back(
            editor.getLocalArea(&editor.about, editor.about.updateButton.getBounds()).toFloat());
    return areas;
}

void selectModule(DATA_MANAGER& data, int module, bool on)
{
    data.currentCurveIndex.store(module);
    data.currentCurve = &data.curves[module];
    data.curves[module].isOn.store(on);
}

juce::Point<float> centreOf(const juce::Rectangle<float>& r)
{
    return r.getCentre();
}

// As long as a help text gets with the version line still shown.
const juce::String longHelpText =
    juce::String("Lclic: mute/unmute Rclic: reset 0db  DragY: set volume CTRL: fine ") +
    "and more texts";

struct STATE
{
    const char* name;
    std::function<void(Editor&, DATA_MANAGER&)> set;
    // Texts the state must show, each as the start of a drawn text (a check that the state shows
    // what it is for).
    std::vector<juce::String> shows;
};

const std::vector<STATE>& states()
{
    static const std::vector<STATE> rows{
        {"a new instance", [](Editor&, DATA_MANAGER&) {}, {"Correlator", "Bypass", "Cutoff"}},
        {"phase, stereo",
         [](Editor&, DATA_MANAGER& d)
         {
             d.mono.store(false);
             selectModule(d, curve_role::phase, true);
         },
         {" +180", "Stereo"}},
        {"magnitude with its bands",
         [](Editor& e, DATA_MANAGER& d)
         {
             selectModule(d, curve_role::freq, true);
             auto& cv = e.cvContainer.editor;
             cv.editing = true;
             cv.mousePos = {cv.getWidth() / 2, cv.getHeight() / 2};
         },
         {"Freq"}},
        {"correlation, stereo",
         [](Editor&, DATA_MANAGER& d)
         {
             d.mono.store(false);
             selectModule(d, curve_role::corr, true);
         },
         {"Dynamics"}},
        {"correlation, mono",
         [](Editor&, DATA_MANAGER& d) { selectModule(d, curve_role::corr, true); },
         {"! Setup -> Mono processing is on, corrolometer bypassed !"}},
        {"correlation, side chain",
         [](Editor&, DATA_MANAGER& d)
         {
             d.mono.store(false);
             d.corro.analyseSc.store(true);
             selectModule(d, curve_role::corr, true);
         },
         {"! Setup -> Analyse Sidechain is on, L = Sidechain Mono Vs R = main Mono !"}},
        {"dynamics with meters",
         [](Editor& e, DATA_MANAGER& d)
         {
             d.mono.store(false);
             selectModule(d, curve_role::dyna, true);
             e.cvContainer.editor.mousePos = {e.cvContainer.editor.getWidth() / 2, 10};
         },
         {"Shaper"}},
        {"shaper, draw mode, selection, readout",
         [](Editor& e, DATA_MANAGER& d)
         {
             selectModule(d, curve_role::shaper, true);
             d.drawMode = true;
             auto& cv = e.cvContainer.editor;
             cv.selection.active = cv.selection.ready = true;
             cv.selection.box = cv.getLocalBounds().toFloat().reduced(40.0f);
             cv.layoutSelectionHandles();
             cv.readoutText = "Y freq: -88.88 X out: -8.88";
             cv.readoutBox = {cv.getWidth() / 2 - 100, cv.getHeight() / 2 - 10, 200, 20};
             cv.readoutAlpha = 1.0f;
         },
         {"Draw mode", "X", "Y freq: -88.88 X out: -8.88"}},
        {"an LFO off, bypassed",
         [](Editor&, DATA_MANAGER& d)
         {
             selectModule(d, curve_role::lfo2, false);
             d.bypass.store(true);
         },
         {"engine off"}},
        {"about, frames per second",
         [](Editor& e, DATA_MANAGER& d)
         {
             e.about.setVisible(true);
             d.showFps = true;
             e.refreshFromEngine();
         },
         {ABOUT::vstNotice, ABOUT::productLine}},
        {"a long help text",
         [](Editor& e, DATA_MANAGER&) { e.setStatusText(longHelpText); },
         {longHelpText}},
        {"values while dragged",
         [](Editor& e, DATA_MANAGER&)
         {
             auto& pot = e.toolbar.outputPot;
             const auto p = pot.getLocalBounds().toFloat().getCentre();
             gui_events::down(pot, p);
             gui_events::drag(pot, p, p.translated(0.0f, -30.0f));

             auto& grid = e.right.botmx;
             const auto cell = grid.cells[0].area;
             const auto q = cell.getCentre().translated(0.0f, -cell.getHeight() / 4.0f);
             gui_events::down(grid, q);
             gui_events::drag(grid, q, q.translated(cell.getWidth() / 4.0f, 0.0f));

             auto& selector = e.cvContainer.selector;
             const auto f = centreOf(selector.faderArea[curve_role::shaper]);
             gui_events::down(selector, f);
             // From 100 % to about 55 %: a drag over 9 % of the window's height.
             gui_events::drag(selector, f, f.translated(0.0f, 0.09f * (float)e.getHeight()));

             auto& overlay = e.scopeOverlay;
             const juce::Point<float> o{overlay.getWidth() * 0.5f, overlay.getHeight() * 0.9f};
             overlay.mouseEnter(gui_events::make(overlay, o, {}));
             gui_events::move(overlay, o);
             gui_events::wheel(overlay, o, 0.5f);
             gui_events::move(overlay, o);

             auto& zoom = e.cvContainer.zoom;
             gui_events::wheel(zoom, zoom.getLocalBounds().toFloat().getCentre(), 0.5f);
         },
         {"2.3", "1.00", " 5", "scroll: ", "zoom: "}},
    };
    return rows;
}

struct SIZE
{
    int width, height;
};
// The corners of the allowed sizes, the opening size, and a few in between.
const SIZE sizes[] = {{599, 599}, {1920, 1080}, {599, 1080},  {1920, 599}, {800, 600},
                      {700, 900}, {800, 652},   {1024, 1024}, {1333, 777}, {611, 1003}};
} // namespace

TEST(LabelFit, EveryFixedTextFitsItsBoxAtEverySize)
{
    for (const auto& size : sizes)
        for (size_t s = 0; s < states().size(); ++s)
        {
            const auto& state = states()[s];
            SCOPED_TRACE(juce::String(size.width) + "x" + juce::String(size.height) + ", " +
                         state.name);
            EditorHarness harness;
            auto& editor = harness.open();
            editor.setSizeWithinLimits(size.width, size.height);
            state.set(editor, harness.data());
            juce::Image image;
            const auto recorder = paintRecorded(editor, image);
            for (const auto& fault : textFaults(*recorder, frameworkTextAreas(editor)))
                ADD_FAILURE() << fault;
            for (const auto& text : state.shows)
            {
                bool found = false;
                for (const auto& t : recorder->texts)
                    found = found || (t.drawn.text.startsWith(text) && t.visible);
                EXPECT_TRUE(found) << "\"" << text << "\" not drawn";
            }
        }
}

// The tabs' names and the limiter's label share their boxes with drawings: a menu icon and a
// lamp, the "+" box. The names keep clear of them where the window is narrow for its height.
TEST(LabelFit, NamesKeepClearOfTheIconsBesideThem)
{
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(juce::String(size.width) + "x" + juce::String(size.height));
        EditorHarness harness;
        auto& editor = harness.open();
        editor.setSizeWithinLimits(size.width, size.height);
        juce::Image image;
        const auto recorder = paintRecorded(editor, image);
        auto extentOf = [&](const juce::String& text, juce::Rectangle<float> near)
        {
            for (const auto& t : recorder->texts)
                if (t.drawn.text == text && t.box.intersects(near))
                    return glyphExtent(*recorder, t);
            ADD_FAILURE() << "\"" << text << "\" not drawn";
            return juce::Rectangle<float>();
        };

        const auto& selector = editor.cvContainer.selector;
        for (int tab = 0; tab < CV_SELECTOR::numTabs; ++tab)
        {
            const auto t = (size_t)tab;
            const auto toEditor = [&](juce::Rectangle<float> r)
            { return editor.getLocalArea(&selector, r); };
            const auto name = extentOf(tabNames[tab], toEditor(selector.cellArea[t]));
            // The icon's three lines start 4 px left of its area.
            const auto icon = toEditor(selector.menuIconArea[t].translated(-4.0f, 0.0f));
            const auto lamp = toEditor(selector.lampArea[t]);
            EXPECT_GE(name.getX(), icon.getRight() - 0.01f) << tabNames[tab];
            EXPECT_LE(name.getRight(), lamp.getX() + 0.01f) << tabNames[tab];
        }

        const auto& right = editor.right;
        const auto plus = editor.getLocalArea(&right, right.limiterSettingsArea).toFloat();
        const auto limiter =
            extentOf("Limiter   ", editor.getLocalArea(&right, right.limiterArea).toFloat());
        EXPECT_LE(limiter.getRight(), plus.getX());
    }
}
