#pragma once
// The plug-in's editor window: owns every panel, lays them out by fixed fractions of its size,
// draws the status line, publishes its components in DATA_MANAGER::gui and refreshes from the
// engine's flags once per display frame. Message thread only.

#include "editor/about.h"
#include "editor/key_shortcuts.h"
#include "editor/pgm_toolbar.h"
#include "editor/right.h"
#include "editor/scope.h"
#include "editor/scope_overlay.h"
#include "editor/switcher.h"
#include "editor/cv_container.h"
#include "kit/kit_fonts.h"
#include "kit/zub_look.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <array>
#include <cstdint>

class DATA_MANAGER;
class KestrunAudioProcessor;

class KestrunAudioProcessorEditor : public juce::AudioProcessorEditor
{
  public:
    static constexpr int minWidth = 599, minHeight = 599;
    static constexpr int maxWidth = 1920, maxHeight = 1080;
    // A status text longer than this hides the product-and-version line.
    static constexpr int versionLineLimit = 80;
    static constexpr const char* versionLine = "ZR61 Kestrun 1.1.04  ";
    // Display callbacks closer than this to the last accepted one are ignored.
    static constexpr int64_t minFrameIntervalMs = 8;

    explicit KestrunAudioProcessorEditor(KestrunAudioProcessor& owner);
    ~KestrunAudioProcessorEditor() override;

    // Installed as DATA_MANAGER::statusLineSetter: repaints the status line only.
    void setStatusText(const juce::String& text);
    // Installed as DATA_MANAGER::compactViewToggle.
    void toggleCompactView();
    // Every size the editor asks for itself goes through here: held within the resize limits
    // (a plain setSize would bypass them), and laid out even when the size stays the same.
    void setSizeWithinLimits(int newWidth, int newHeight);

    // The display-refresh callback: at most one accepted call per 8 ms of the monotonic clock,
    // and every frameModulo-th accepted call refreshes.
    void onVBlank();
    // onVBlank at a given time in ms; returns whether the call was accepted.
    bool acceptFrame(int64_t nowMs);
    void refreshFromEngine();
    // The FPS counter's measurement, taken at each paint with the high-resolution clock in ms.
    void measureFps(double nowMs);
    // " FPS " and the whole frames per second, at least three digits.
    static juce::String fpsText(double framesPerSecond);

    // The host-parameter callbacks of the toolbar's pots: one gesture each, or one change of
    // the pot's open drag gesture; the echo that comes straight back does not apply the edit
    // twice.
    void notifyHostInputMute(float ignored);
    void notifyHostInputVolume(float normalised);
    void notifyHostOutputMute(float muted);
    void notifyHostOutputVolume(float normalised);

    bool showsVersionLine() const;
    const juce::String& getStatusText() const { return statusText; }
    juce::Rectangle<int> getStatusArea() const { return statusArea; }
    // The shared fonts, scaled with the window, by font_role.
    const juce::Font& font(int role) const { return fonts[role]; }

    void paint(juce::Graphics& g) override;
    // The load flash's fading frame and the FPS counter, over every panel.
    void paintOverChildren(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;
    // The keyboard shortcuts (editor/key_shortcuts.cpp).
    bool keyPressed(const juce::KeyPress& key) override;

    // Sees every mouse event of the editor and of all its children exactly once, in the
    // editor's coordinates: feeds the mouse tracker and decides on keyboard focus.
    class MOUSE_FEED : public juce::MouseListener
    {
      public:
        explicit MOUSE_FEED(KestrunAudioProcessorEditor& owner) : editor(owner) {}
        void mouseMove(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseDown(const juce::MouseEvent& e) override;

      private:
        KestrunAudioProcessorEditor& editor;
    };

    // Shared by every open editor; the desktop's default look while any editor is open.
    juce::SharedResourcePointer<SHARED_ZUB_LOOK> look;
    juce::Rectangle<int> fpsRect{0, 0, 100, 100};
    double fps = 0.0;
    double lastPaintTime = 0.0;
    int64_t lastFrameTime = 0;
    int frameCount = 0;
    juce::VBlankAttachment vblank;
    DATA_MANAGER* data = nullptr;
    CV_CONTAINER cvContainer;
    PGM_TOOLBAR toolbar;
    SWITCHER switcher;
    SCOPE scope;
    SCOPE_OVERLAY scopeOverlay;
    RIGHT right;
    ABOUT about;
    juce::Rectangle<int> localBounds;
    int width = 0, height = 0;
    KestrunAudioProcessor& kestrunProcessor;
    KEY_SHORTCUTS keys;
    MOUSE_FEED mouseFeed{*this};
    // The preset "Load" dialog, owned here so closing the editor closes it: an orphaned dialog
    // would stay modal and block the next editor.
    std::unique_ptr<juce::FileChooser> presetChooser;

  private:
    // The window's own set-up: opaque, the mouse feed, keyboard focus and the resize limits.
    void setUpWindow();
    // The toolbar pots' reports to the host's parameters.
    POT_HOST_REPORTS potHostReports();
    // Adds the panels in their order from the back, with their IDs.
    void addPanels();
    // Installs the editor's callbacks in DATA_MANAGER and lets the display writer run.
    void connectToEngine();
    void linkComponents();
    void feedMeters();
    void advanceLoadFlash();
    void repaintModulatedTabs();
    // Lays the FPS text out for the next paint and repaints the box it covers.
    void refreshFpsCounter();
    void unlinkComponents();
    void layoutFonts();

    juce::Rectangle<int> statusArea;
    // The status line left of the version line, where help texts go while it shows.
    juce::Rectangle<float> helpTextArea;
    juce::String statusText;
    KIT_FONTS fonts;
    // The FPS counter as the last refresh laid it out, and whether it is on screen.
    juce::GlyphArrangement fpsGlyphs;
    juce::String fpsLaidOut;
    juce::Rectangle<int> fpsLaidOutIn;
    bool fpsShown = false;
    // Set once the editor takes its opening size: layouts before that are not the window's.
    bool sized = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KestrunAudioProcessorEditor)
};

// kitFont under its former name, for the callers not yet moved to it. [message]
inline juce::Font editorFont(const DATA_MANAGER* data, int role)
{
    return kitFont(data, role);
}
