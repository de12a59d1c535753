#pragma once
// The about panel over the curve area, hidden until the toolbar's About box shows it: product,
// edition, version and build date, the VST technology notice, and a button that asks the
// maker's server whether a newer build exists (editor/update_check.h). Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

class DATA_MANAGER;

class ABOUT : public juce::Component
{
  public:
    static constexpr const char* productLine = "Kestrun Pro";
    static constexpr const char* vstNotice =
        "  VST PlugIn Interface Technology by Steinberg Media Technologies GmbH";

    ABOUT();
    void attach(DATA_MANAGER& dm) { data = &dm; }
    ~ABOUT() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    // Clicks stop here: nothing under the panel reacts to them.
    void mouseDown(const juce::MouseEvent&) override {}
    void mouseDoubleClick(const juce::MouseEvent&) override {}

    // The button's handler: starts the update check (one at a time).
    void onCheckForUpdates();

    DATA_MANAGER* data = nullptr;
    juce::TextButton updateButton{"check for updates"};

  private:
    const juce::String buildText;
    juce::Font noticeFont{12.0f};
    juce::Font titleFont{"arial", 24.0f, juce::Font::bold | juce::Font::italic};
    juce::Font buildFont{"arial", 16.0f, juce::Font::italic};
};
