#pragma once
// Kit buttons: one that raises a flag (with a tick while it is up), a close button that shows
// only its close box, and one that only calls back.

#include "kit/zub_item_base.h"

class zub_button : public zub_item_base
{
  public:
    zub_button(const juce::String& label, zub_binding<bool> target, std::function<void()> onChange);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void lookAndFeelChanged() override;
    void refresh() override { repaint(); }

    // Raised by a click and left up: whoever consumes the flag clears it.
    zub_binding<bool> target;
    bool showTick = true;
    std::function<void()> onChange;

  private:
    void rebuildTick();

    juce::Path tick;
};

class zub_button_close : public zub_button
{
  public:
    using zub_button::zub_button;

    void paint(juce::Graphics&) override;
};

class zub_button_cb : public zub_item_base
{
  public:
    zub_button_cb(const juce::String& label, std::function<void()> onChange);

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void refresh() override { repaint(); }

    std::function<void()> onChange;
};
