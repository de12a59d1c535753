#pragma once
// Kit value sliders: a float slider (linear, cubic or logarithmic), a float holding the base-2
// logarithm of a gain shown in decibels, and an integer slider. Each changes by vertical drag,
// wheel, right click (the default) or typed entry in a field opened by a double click.

#include "kit/zub_item_base.h"

// What the three sliders share: the bar, the texts, the typed-entry field and the paint.
class zub_slider_base : public zub_item_base
{
  public:
    zub_slider_base();

    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;
    void refresh() override;

    // Typed entry: Return stores it, Escape or losing the focus drops it; both give the focus away.
    virtual void setupTextEditor();
    void openEntry();
    void commitEntry();
    void cancelEntry();

    juce::Rectangle<int> bar;
    // Normalised position 0..1 of the value.
    float proportion = 0.0f;
    float dragStart = 0.0f;
    juce::String valueText;
    juce::TextEditor editor;
    // The bar grows from the centre and a centre line is drawn.
    bool bipolar = false;
    std::function<void()> onChange;

  protected:
    // Stores the typed text (clamped to the range); false when the text gives no usable value.
    virtual bool storeTyped(const juce::String& typed) = 0;
    // Re-reads the bound value into proportion, bar and text.
    virtual void showValue() = 0;
    void updateBar();
    void notifyChange();
    // A slider for screen readers: a set through it stores, notifies and repaints.
    std::unique_ptr<juce::AccessibilityHandler> rangedAccessibility(std::function<double()> get,
                                                                    std::function<void(double)> set,
                                                                    double lo, double hi);

  private:
    bool closingEntry = false;
};

class zub_slider : public zub_slider_base
{
  public:
    zub_slider(const juce::String& label, zub_binding<float> value, float min, float max,
               float defaultValue, bool logarithmic, std::function<void()> onChange);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    virtual void updateValueText();

    // Always within 0..1, whatever the value (outside the range, not finite, or not positive on
    // a logarithmic mapping).
    float valueToProportion(float v) const;
    // Always within min..max.
    float proportionToValue(float p) const;
    // Stores a value clamped to the range and shows it.
    void setValue(float newValue);

    zub_binding<float> value;
    float min, max, defaultValue;
    bool logarithmic;
    // Takes precedence over logarithmic.
    bool cubic = false;
    // 0 or less shows an integer.
    int decimals = 2;
    // A drag notifies on release only; the wheel and a right click still notify at once.
    bool notifyOnRelease = false;

  protected:
    bool storeTyped(const juce::String& typed) override;
    void showValue() override;
    // The typed text as a value of the setting, before clamping; not finite when unusable.
    virtual double typedValue(const juce::String& typed) const;
    void setFromProportion(float p);
};

// Binds the base-2 logarithm of a gain and shows and takes it in decibels.
class zub_slider_Tilt : public zub_slider
{
  public:
    zub_slider_Tilt(const juce::String& label, zub_binding<float> value, float min, float max,
                    float defaultValue, bool logarithmic, std::function<void()> onChange);

    void updateValueText() override;

  protected:
    double typedValue(const juce::String& typed) const override;
};

class zub_sliderInt : public zub_slider_base
{
  public:
    zub_sliderInt(const juce::String& label, zub_binding<int> value, int min, int max,
                  int defaultValue, bool logarithmic, std::function<void()> onChange);

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent& e) override { keepMouseInside(e); }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Always within 0..1.
    float valueToProportion(int v) const;
    // Always within min..max.
    int proportionToValue(float p) const;
    // Stores a value clamped to the range and shows it.
    void setValue(juce::int64 newValue);

    zub_binding<int> value;
    int min, max, defaultValue;
    bool logarithmic;
    // The number shown (and typed) is the value minus this offset.
    juce::uint8 displayOffset = 0;

  protected:
    bool storeTyped(const juce::String& typed) override;
    void showValue() override;
};
