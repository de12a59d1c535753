#pragma once
// Kit toggles: a toggle in three looks (framed text, on/off switch, two names) and a pair of
// toggles side by side. A click or any wheel movement flips the bound flag.

#include "kit/zub_item_base.h"

class zub_bool : public zub_item_base
{
  public:
    zub_bool(const juce::String& label, zub_binding<bool> target,
             std::function<void(bool)> onChange);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDrag(const juce::MouseEvent& e) override { keepMouseInside(e); }
    void paint(juce::Graphics&) override;
    void resized() override { area = getLocalBounds(); }
    void refresh() override { repaint(); }
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void toggle();

    zub_binding<bool> target;
    int justification = juce::Justification::centred;
    std::function<void(bool)> onChange;
};

class zub_bool_onoff : public zub_bool
{
  public:
    zub_bool_onoff(const juce::String& label, zub_binding<bool> target,
                   std::function<void(bool)> onChange);

    void paint(juce::Graphics&) override;

  private:
    // The label starts one space in.
    float labelIndent = 0.0f;
};

class zub_bool_2_names : public zub_bool
{
  public:
    using zub_bool::zub_bool;

    void paint(juce::Graphics&) override;

    juce::String offText{"off"};
};

class zub_dual_bool : public zub_item_base
{
  public:
    zub_dual_bool(const juce::String& labelLeft, const juce::String& labelRight,
                  zub_binding<bool> targetLeft, zub_binding<bool> targetRight,
                  std::function<void()> onChange);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void mouseDrag(const juce::MouseEvent& e) override { keepMouseInside(e); }
    void paint(juce::Graphics&) override;
    void resized() override { area = getLocalBounds(); }
    void refresh() override { repaint(); }

    // Flips the half under x: the left one below the middle of the area, else the right one.
    void toggleAt(int x);

    zub_binding<bool> targetLeft, targetRight;
    int justification = juce::Justification::centred;
    juce::String labelLeft, labelRight;
    std::function<void()> onChange;
};
