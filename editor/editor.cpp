#include "editor/editor.h"
#include "core/processor.h"
#include "basics/numeric.h"
#include "kit/fitted_label.h"
#include "kit/kit_dialog.h"
#include "kit/panel_gaps.h"
#include "kit/zub_item_base.h"
#include "editor/editor_colours.h"

#include <cmath>

namespace
{
// The window height at which the shared fonts have their base height.
constexpr float referenceHeight = 768.0f;

// The layout's fractions of the window: the left column's width, the row of the switcher and of
// the toolbar, and the fixed rows between them.
constexpr float leftColumn = 0.75f;
constexpr float rowFraction = 0.03f;
constexpr float margin = 0.002f;
constexpr float scopeRow = 0.17f;
constexpr float curveRow = 0.4575f;
constexpr float statusRow = 0.02625f;

// Entering compact view shrinks the window by these factors; leaving it grows it back.
constexpr float compactWidthFactor = 0.75f;
constexpr float compactHeightFactor = 0.92f;
constexpr int compactMinimum = 600;

// Repaints what the engine's loads and host changes can alter: installed as
// GUI_LINKS::repaintLinked, called only on the message thread while an editor is linked.
void repaintLinkedComponents(GUI_LINKS& links)
{
    juce::Component* linked[] = {links.cvEditor, links.cvSelector, links.segEditor,
                                 links.switcher, links.recorder,   links.botmx,
                                 links.toolbar,  links.botLfoRates};
    for (auto* c : linked)
        if (c != nullptr)
            c->repaint();
    // The column's own labels (the limiter's state) change with a load too, and the column
    // keeps its picture: the load flash's repaints of the whole window would not redraw them.
    if (links.editor != nullptr)
        links.editor->right.repaint();
}

// Gives a parameter an editor-made value, dropping what no host should receive.
template <typename PARAM> void sendFromEditor(PARAM* parameter, float normalised)
{
    if (parameter == nullptr || !std::isfinite(normalised))
        return;
    parameter->setFromEditor(clamp01(normalised));
}

// Opens or ends a parameter's editor gesture (a drag of one of the editor's controls).
template <typename PARAM> void editorGesture(PARAM* parameter, bool starting)
{
    if (parameter == nullptr)
        return;
    if (starting)
        parameter->beginEditorGesture();
    else
        parameter->endEditorGesture();
}

// The open editors, newest last, for the snapshot tool's look-up.
juce::Array<KestrunAudioProcessorEditor*>& openEditors()
{
    static juce::Array<KestrunAudioProcessorEditor*> editors;
    return editors;
}

juce::Component* findComponentById(juce::Component& root, const juce::String& id)
{
    if (root.getComponentID() == id)
        return &root;
    for (auto* child : root.getChildren())
        if (auto* found = findComponentById(*child, id))
            return found;
    return nullptr;
}
} // namespace

KestrunAudioProcessorEditor::KestrunAudioProcessorEditor(KestrunAudioProcessor& owner)
    : juce::AudioProcessorEditor(owner), vblank(this, [this] { onVBlank(); }),
      kestrunProcessor(owner)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    data = &owner.data;
    // Read before the first layout: every resize stores the window's size.
    const bool standalone = kestrunProcessor.isStandalone;
    const int openWidth = standalone ? 800 : data->lastSizeX.load(std::memory_order_relaxed);
    const int openHeight = standalone ? 600 : data->lastSizeY.load(std::memory_order_relaxed);

    setUpWindow();
    cvContainer.attach(*data);
    toolbar.attach(*data, potHostReports());
    switcher.attach(*data);
    linkComponents();
    about.attach(*data);
    scope.attach(*data, cvContainer.zoom);
    scopeOverlay.attach(*data, cvContainer.zoom);
    right.attach(*data);
    addPanels();

    sized = true;
    setSizeWithinLimits(openWidth, openHeight);
    connectToEngine();
}

void KestrunAudioProcessorEditor::setUpWindow()
{
    setOpaque(true);
    addMouseListener(&mouseFeed, true);
    // Focus follows "Keystrokes" at every click (MOUSE_FEED::mouseDown); the framework's own
    // click-to-focus would take it before that rule runs.
    setMouseClickGrabsKeyboardFocus(false);
    setWantsKeyboardFocus(data->keystrokes);

    // Lays the window out once, before any panel is in or bound.
    setResizable(true, true);
    setResizeLimits(minWidth, minHeight, maxWidth, maxHeight);
}

POT_HOST_REPORTS KestrunAudioProcessorEditor::potHostReports()
{
    POT_HOST_REPORTS reports;
    reports.inputMute = [this](float v) { notifyHostInputMute(v); };
    reports.inputVolume = [this](float v) { notifyHostInputVolume(v); };
    reports.outputMute = [this](float v) { notifyHostOutputMute(v); };
    reports.outputVolume = [this](float v) { notifyHostOutputVolume(v); };
    reports.inputGesture = [this](bool starting)
    { editorGesture(kestrunProcessor.inputVolParam, starting); };
    reports.outputGesture = [this](bool starting)
    { editorGesture(kestrunProcessor.outputVolParam, starting); };
    return reports;
}

void KestrunAudioProcessorEditor::addPanels()
{
    // In this order from the back: the scope's overlay lies over the scope.
    addAndMakeVisible(right);
    scope.setComponentID("scope");
    addAndMakeVisible(scope);
    scopeOverlay.setComponentID("scope_overlay");
    addAndMakeVisible(scopeOverlay);
    addAndMakeVisible(cvContainer);
    addAndMakeVisible(toolbar);
    addAndMakeVisible(switcher);
    addChildComponent(about);
    // The toolbar, the switcher and the right-hand column change in small places that repaint
    // themselves: each keeps its picture, so a repaint of the whole window (the first frames,
    // every frame of the load flash) copies them instead of drawing them again.
    for (juce::Component* panel :
         std::initializer_list<juce::Component*>{&toolbar, &switcher, &right})
        panel->setBufferedToImage(true);
    // IDs of the other panels, so tools and tests can find each one.
    toolbar.setComponentID("toolbar");
    switcher.setComponentID("switcher");
    right.setComponentID("right");
    about.setComponentID("about");
}

void KestrunAudioProcessorEditor::connectToEngine()
{
    // Installed by the shared look already; telling every window again is harmless and covers
    // windows that appeared while another editor was open.
    juce::Desktop::getInstance().setDefaultLookAndFeel(&look->look);

    data->statusLineSetter = [this](const juce::String& text) { setStatusText(text); };
    data->compactViewToggle = [this] { toggleCompactView(); };

    GUI_LINKS::repaintLinked = repaintLinkedComponents;
    // Only now may the engine's display writer produce columns for this editor.
    data->spectrogram.viewerAttached.store(true, std::memory_order_relaxed);
    openEditors().add(this);
}

KestrunAudioProcessorEditor::~KestrunAudioProcessorEditor()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    openEditors().removeFirstMatchingValue(this);
    // A drag cut off by the closing window gets no release: its gesture ends here, or the host
    // would wait for the end of it.
    kestrunProcessor.endEditorGestures();
    // The display writer stops before the links it serves go away.
    data->spectrogram.viewerAttached.store(false, std::memory_order_relaxed);
    unlinkComponents();

    // Callers may assume a setter is always present, so leave ones that do nothing rather than
    // callables bound to this dying editor.
    data->statusLineSetter = [](const juce::String&) {};
    data->compactViewToggle = [] {};

    // A running update check is cancelled, not waited for: the processor joins it later.
    if (kestrunProcessor.updateCheck != nullptr)
        kestrunProcessor.updateCheck->cancel();

    // A menu or dialog still open would outlive the items and panels it points into. The menus'
    // callbacks still run later and find their panels gone; the dialogs go at once.
    closeAllMenus();
    closeDialogsOf(*this);
    presetChooser.reset();
    removeMouseListener(&mouseFeed);
}

void KestrunAudioProcessorEditor::linkComponents()
{
    auto& gui = data->gui;
    gui.cvEditor = &cvContainer.editor;
    gui.cvSelector = &cvContainer.selector;
    gui.segEditor = &cvContainer.segEditor;
    gui.zoom = &cvContainer.zoom;
    gui.zoom2 = &cvContainer.zoom;
    gui.switcher = &switcher;
    gui.toolbar = &toolbar;
    gui.editor = this;
    gui.fonts = &fonts;
    gui.cvContainer = &cvContainer;
    gui.about = &about;
    gui.recorder = &right.recorder;
    gui.botmx = &right.botmx;
    gui.botLfoRates = &right.rates;
}

void KestrunAudioProcessorEditor::unlinkComponents()
{
    data->gui = GUI_LINKS{};
}

void KestrunAudioProcessorEditor::setStatusText(const juce::String& text)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    statusText = text;
    repaint(statusArea);
}

bool KestrunAudioProcessorEditor::showsVersionLine() const
{
    return statusText.length() <= versionLineLimit;
}

void KestrunAudioProcessorEditor::setSizeWithinLimits(int newWidth, int newHeight)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (auto* limits = getConstrainer())
    {
        newWidth = juce::jlimit(limits->getMinimumWidth(), limits->getMaximumWidth(), newWidth);
        newHeight = juce::jlimit(limits->getMinimumHeight(), limits->getMaximumHeight(), newHeight);
    }
    if (newWidth == getWidth() && newHeight == getHeight())
        resized();
    else
        setSize(newWidth, newHeight);
}

void KestrunAudioProcessorEditor::toggleCompactView()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    data->minimalMode = !data->minimalMode;
    const bool compact = data->minimalMode;
    const float w = (float)width, h = (float)height;
    const int newWidth = compact ? (int)(w * compactWidthFactor) : (int)(w * (4.0f / 3.0f));
    const int newHeight = compact ? (int)(h * compactHeightFactor) : (int)(h * (25.0f / 23.0f));
    setSizeWithinLimits(juce::jmax(compactMinimum, newWidth),
                        juce::jmax(compactMinimum, newHeight));
    right.setVisible(!compact);
    switcher.setVisible(!compact);
    toolbar.setVisible(!compact);
}

void KestrunAudioProcessorEditor::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    width = getWidth();
    height = getHeight();
    localBounds = {0, 0, width, height};
    // Kept at every resize, not only when the editor closes: a host may save the session while
    // the editor is open. The first layouts, before the editor has its size, store nothing.
    if (sized)
    {
        data->lastSizeX.store(width, std::memory_order_relaxed);
        data->lastSizeY.store(height, std::memory_order_relaxed);
    }

    const bool minimal = data->minimalMode;
    const float wf = minimal ? 1.0f : leftColumn;
    const float e = minimal ? 0.0f : rowFraction;
    const float rowSum = e + margin + scopeRow + curveRow + e + statusRow;
    const float k = (float)(1.0 / (double)rowSum);
    const float columnWidth = wf - 2.0f * margin;

    // As setBoundsRelative, which needs the child added already: the resize limits lay the
    // editor out once before the panels are in.
    auto place = [this](juce::Component& c, float x, float y, float w, float h)
    {
        const float fw = (float)width, fh = (float)height;
        c.setBounds(juce::roundToInt(x * fw), juce::roundToInt(y * fh), juce::roundToInt(w * fw),
                    juce::roundToInt(h * fh));
    };
    place(right, wf, margin * k, 1.0f - wf, 1.0f);
    place(scope, margin, 0.0f, columnWidth, scopeRow * k);
    place(cvContainer, margin, scopeRow * k, columnWidth, curveRow * k);
    place(switcher, margin, (scopeRow + curveRow) * k, columnWidth, e * k);
    place(toolbar, margin, (scopeRow + curveRow + e) * k, columnWidth, e * k);
    scopeOverlay.setBounds(scope.getBounds());

    const int left = (int)(margin * (float)width);
    const int rightEdge = (int)((float)width * wf);
    const int top = toolbar.getBottom() + 2;
    const int statusHeight = juce::jmax(0, juce::jmax(0, height - top) - 2);
    statusArea = {juce::jmin(left, rightEdge), top, juce::jmax(rightEdge - left, 0), statusHeight};

    about.setBounds(cvContainer.getBounds());

    data->uiScale = (float)height / referenceHeight;
    layoutFonts();
    const auto versionFont =
        fittedLabelFont(fonts[font_role::small], versionLine, (float)statusArea.getWidth());
    helpTextArea = statusArea.toFloat().withTrimmedRight(juce::jmin(
        (float)statusArea.getWidth(), versionFont.getStringWidthFloat(versionLine) + labelMargin));
    raise(data->scopeFullRepaint);
}

void KestrunAudioProcessorEditor::layoutFonts()
{
    fonts.layout(data->fontName, data->fontSize * data->uiScale);
}

void KestrunAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The opaque panels paint their own areas: the window fills only what lies between them.
    fillGapsBetweenOpaqueChildren(g, *this, juce::Colour(editorColours::windowBackground));
    g.setColour(juce::Colour(editorColours::statusBackground));
    g.fillRect(statusArea);
    g.setColour(juce::Colour(editorColours::statusOutline));
    g.drawRect(statusArea, 1);

    g.setColour(juce::Colour(editorColours::statusText));
    // The help text gives way to the version line: its ellipsis comes before the two meet.
    const bool version = showsVersionLine();
    drawShortenedText(g, statusText, version ? helpTextArea : statusArea.toFloat(),
                      fonts[font_role::small], juce::Justification::centredLeft);
    if (version)
        drawFittedLabel(g, versionLine, statusArea, fonts[font_role::small],
                        juce::Justification::centredRight);
}

void KestrunAudioProcessorEditor::parentHierarchyChanged()
{
    // Only the software renderer exists on some platforms (Linux among them): asking a peer
    // with one engine for another one trips the framework's assertion.
    if (auto* peer = getPeer())
        if (peer->getAvailableRenderingEngines().size() > 1 &&
            peer->getCurrentRenderingEngine() != 1)
            peer->setCurrentRenderingEngine(1);
}

void KestrunAudioProcessorEditor::notifyHostInputMute(float)
{
    sendFromEditor(kestrunProcessor.inputMuteParam, data->inputGain.mute.load() ? 1.0f : 0.0f);
}

void KestrunAudioProcessorEditor::notifyHostInputVolume(float normalised)
{
    sendFromEditor(kestrunProcessor.inputVolParam, normalised);
}

void KestrunAudioProcessorEditor::notifyHostOutputMute(float muted)
{
    sendFromEditor(kestrunProcessor.outputMuteParam, muted);
}

void KestrunAudioProcessorEditor::notifyHostOutputVolume(float normalised)
{
    sendFromEditor(kestrunProcessor.outputVolParam, normalised);
}

void KestrunAudioProcessorEditor::MOUSE_FEED::mouseMove(const juce::MouseEvent& e)
{
    // The event may come from any child: its position is taken in the editor's coordinates, so
    // a move from one panel to the next is one small step, not a jump between two origins.
    const auto at = e.getEventRelativeTo(&editor).position;
    editor.data->mouseTracker.track(at.x, at.y, editor.width, editor.height);
}

void KestrunAudioProcessorEditor::MOUSE_FEED::mouseDrag(const juce::MouseEvent& e)
{
    mouseMove(e);
}

void KestrunAudioProcessorEditor::MOUSE_FEED::mouseDown(const juce::MouseEvent& e)
{
    const bool keystrokes = editor.data->keystrokes;
    editor.setWantsKeyboardFocus(keystrokes);
    if (keystrokes)
    {
        if (editor.isShowing())
            editor.grabKeyboardFocus();
    }
    else if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
    {
        // The host keeps its keys; only a text field being typed into may hold them.
        const bool ours = focused == &editor || editor.isParentOf(focused);
        if (ours && dynamic_cast<juce::TextEditor*>(focused) == nullptr)
            focused->giveAwayKeyboardFocus();
    }

    const auto at = e.getEventRelativeTo(&editor).position;
    editor.data->mouseTracker.pressAt(at.x, at.y);
}

// The snapshot tool's look-up of a component inside the newest open editor. The tool loads
// the plug-in as a host does and cannot see its components otherwise. Writes x, y, width and
// height relative to the editor and returns 1 when found; "editor" names the window itself.
// [message]
extern "C" __attribute__((visibility("default"))) int
kestrun_editor_component_bounds(const char* componentId, int* bounds)
{
    if (componentId == nullptr || bounds == nullptr || openEditors().isEmpty())
        return 0;
    auto* editor = openEditors().getLast();
    const auto id = juce::String::fromUTF8(componentId);
    juce::Component* found = id == "editor" ? editor : findComponentById(*editor, id);
    if (found == nullptr)
        return 0;
    const auto r = editor->getLocalArea(found, found->getLocalBounds());
    bounds[0] = r.getX();
    bounds[1] = r.getY();
    bounds[2] = r.getWidth();
    bounds[3] = r.getHeight();
    return 1;
}

// Defined beside the editor so the processor's own files never reach into the editor.
juce::AudioProcessorEditor* KestrunAudioProcessor::createEditor()
{
    return new KestrunAudioProcessorEditor(*this);
}
