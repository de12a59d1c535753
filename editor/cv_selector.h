#pragma once
// The module selector under the curve editor: one tab per curve, in curve order, each with its
// name, a menu icon, an on/off lamp and a dry/wet fader. A press on a tab makes its curve the one
// being edited; the lamp switches the module; the fader sets its dry/wet (drag, wheel, right
// click for 100 %); the icon or a right click opens the module's option menu. Message thread
// only.

#include "basics/roles.h"
#include "kit/kit_menu.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <array>
#include <functional>

class DATA_MANAGER;
class OPTION_MENU_ROWS;
class zub_slider;

class CV_SELECTOR : public juce::Component
{
  public:
    static constexpr int numTabs = curve_role::count;
    static constexpr int menuItemWidth = 150;
    static constexpr const char* helpText = "Lpart: show menu, Rpart: toggle on-off, bottom fader "
                                            "dragY or wheel for dry/wet Rclic: dft";

    // Stands in for the framework's show of a built menu (KIT_MENU::PRESENTER), so tests can
    // drive the items and say when the menu closes; empty: the framework shows it.
    using MENU_SHOW = KIT_MENU::PRESENTER;

    CV_SELECTOR();

    // The tab under a mouse x: (int)(x * 7 / width), held within 0..6; every x maps to tab 0 at
    // a width of 0.
    static int tabAt(float x, int width);
    // The undo kind of a tab's option menu, 0 for an index outside 0..6.
    static int menuUndoKind(int tab);
    // The tab's dry/wet times the applied global dry/wet, and that times the modulation factor.
    float displayedAmount(int tab) const;
    float modulatedAmount(int tab) const;

    // The option menu of a tab, built but not shown (an index outside 0..6 builds nothing).
    KIT_MENU buildOptionsMenu(int tab);
    // Builds the menu and shows it above the tab; returns at once. A call while a kit menu is
    // open only closes that menu (a second click on the tab).
    void showOptionsMenu(int tab);

    // The per-frame refresh's mark of a modulated tab: its fader grown by 2 px on every side.
    void repaintFaderMark(int tab);
    // Every tab's fader, as repaintFaderMark: they show the global dry/wet too, which bypass
    // and the toolbar change.
    void repaintFaders();

    void mouseMove(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent&) override {}
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    bool dragging = false;
    DATA_MANAGER* data = nullptr;
    juce::Rectangle<int> bounds;
    int width = 0, height = 0;
    juce::Point<float> lastMouse;
    juce::ColourGradient gradient;
    std::array<juce::Rectangle<float>, numTabs> faderArea{}, cellArea{}, lampArea{}, menuIconArea{};
    // Where each tab's name may go: centred in its cell, clear of the menu icon and the lamp.
    std::array<juce::Rectangle<float>, numTabs> nameArea{};
    bool pressed = false, hovering = false, valueChanged = false;
    float pressValue = 0.0f;
    int pressedTab = 0, hoveredTab = 0, lastHelpTab = 0;
    bool hoverLower = false;

    // The option menus' shared state.
    int menuItemHeight = 20;
    bool menuCloseFlag = false;
    // True while the shifter's type is "IIR": the "Q" item is active exactly then.
    bool iirTypeIsIir = false;
    MENU_SHOW showMenu;

  private:
    bool isTab(int tab) const { return tab >= 0 && tab < numTabs; }
    void selectTab(int tab);
    void toggleModule(int tab);
    // Sets a tab's dry/wet (held within 0..1) and tells the host.
    void setDryWet(int tab, float value);
    void recordCurveUndoStep();
    void reportOn(int tab);
    void reportDryWet(int tab);
    // The host's gesture of a tab's dry/wet, open from the press's first edit of the fader (a
    // right-click reset at once, a drag at its first change) to the release.
    void beginDryWetGesture(int tab);
    void endDryWetGesture();
    void repaintCurveEditors();
    // The curve editor shows some of the option menus' settings whether its curve is on or
    // not; the refresh repaints it only while it is on.
    void repaintCurveEditor();
    void repaintTab(int tab);
    // The editor window's height, which scales the fader's drag.
    int editorHeight();

    void paintTabs(juce::Graphics& g);
    void paintDryWetFader(juce::Graphics& g, int tab);
    void paintDryWetValue(juce::Graphics& g);

    // The sections of the option menus, one per tab (cv_selector_menus*.cpp).
    void addPhaseSection(KIT_MENU& kit);
    // The Phase tab's all-pass rows; the "Q" item is active while the type is "IIR".
    void addIirShifterRows(OPTION_MENU_ROWS& rows, int h);
    void addFreqSection(KIT_MENU& kit);
    void addCorrelatorSection(KIT_MENU& kit);
    void addDynamicsSection(KIT_MENU& kit);
    void addShaperSection(KIT_MENU& kit);
    void addLfoSection(KIT_MENU& kit, int lfoIndex);
    // What the LFO tabs' menus show on the scope and the curve editor: trigger view, smoothing,
    // look-ahead, transport style.
    void addLfoViewRows(OPTION_MENU_ROWS& rows);
    // The trigger-mode rule: the menu is shown again for the same tab once it has closed.
    void reopenAfterShow(int tab);

    // The tab whose menu a trigger-mode change asked to show again, or -1.
    int reopenRequested = -1;
    // The tab whose dry/wet gesture is open, or -1.
    int gestureTab = -1;
    // The percentage shown while the fader is dragged, built when the value changes.
    juce::String dragValueText;
};
