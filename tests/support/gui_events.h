#pragma once
// Synthetic mouse input for headless component tests: events made as the framework makes them,
// delivered straight to the component's handlers.

#include <juce_gui_basics/juce_gui_basics.h>

namespace gui_events
{
inline juce::MouseEvent make(juce::Component& target, juce::Point<float> at,
                             juce::ModifierKeys mods, int clicks = 1,
                             juce::Point<float> downAt = {}, bool dragged = false)
{
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(
        source, at, mods, juce::MouseInputSource::defaultPressure,
        juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
        juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &target,
        &target, now, downAt, now, clicks, dragged);
}

inline void down(juce::Component& c, juce::Point<float> at,
                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
{
    c.mouseDown(make(c, at, mods, clicks, at));
}

inline void drag(juce::Component& c, juce::Point<float> from, juce::Point<float> to,
                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseDrag(make(c, to, mods, 1, from, true));
}

inline void up(juce::Component& c, juce::Point<float> from, juce::Point<float> at,
               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseUp(make(c, at, mods, 1, from, from != at));
}

// A press and a release at one point.
inline void click(juce::Component& c, juce::Point<float> at,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    down(c, at, mods);
    up(c, at, at, mods.withoutMouseButtons());
}

inline void doubleClick(juce::Component& c, juce::Point<float> at,
                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    down(c, at, mods, 1);
    up(c, at, at, mods.withoutMouseButtons());
    down(c, at, mods, 2);
    c.mouseDoubleClick(make(c, at, mods, 2, at));
    up(c, at, at, mods.withoutMouseButtons());
}

inline void wheel(juce::Component& c, juce::Point<float> at, float deltaY,
                  juce::ModifierKeys mods = {})
{
    juce::MouseWheelDetails w{};
    w.deltaX = 0.0f;
    w.deltaY = deltaY;
    w.isReversed = false;
    w.isSmooth = false;
    w.isInertial = false;
    c.mouseWheelMove(make(c, at, mods, 0, at), w);
}

inline void move(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
{
    c.mouseMove(make(c, at, mods, 0, at));
}
} // namespace gui_events
