#pragma once
// Synthetic mouse input for headless component tests: events made as the framework makes them,
// delivered straight to the component's handlers, then (as JUCE 7 does) to a listener that
// asked for the events of all nested children, when a test names one.

#include <juce_gui_basics/juce_gui_basics.h>

namespace gui_events
{
// The nested listener that also receives every event after its target (the editor's mouse
// feed in editor tests); null for none.
inline juce::MouseListener*& nestedListener()
{
    static juce::MouseListener* listener = nullptr;
    return listener;
}

// Sets the nested listener for one scope.
struct ScopedNestedListener
{
    explicit ScopedNestedListener(juce::MouseListener* l) { nestedListener() = l; }
    ~ScopedNestedListener() { nestedListener() = nullptr; }
    ScopedNestedListener(const ScopedNestedListener&) = delete;
    ScopedNestedListener& operator=(const ScopedNestedListener&) = delete;
};

template <typename Method, typename... Extra>
void deliver(juce::Component& target, Method method, const juce::MouseEvent& e, Extra&&... extra)
{
    (target.*method)(e, extra...);
    if (auto* listener = nestedListener(); listener != nullptr && listener != &target)
        (listener->*method)(e, extra...);
}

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
    deliver(c, &juce::MouseListener::mouseDown, make(c, at, mods, clicks, at));
}

inline void drag(juce::Component& c, juce::Point<float> from, juce::Point<float> to,
                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    deliver(c, &juce::MouseListener::mouseDrag, make(c, to, mods, 1, from, true));
}

inline void up(juce::Component& c, juce::Point<float> from, juce::Point<float> at,
               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    deliver(c, &juce::MouseListener::mouseUp, make(c, at, mods, 1, from, from != at));
}

// A press and a release at one point.
inline void click(juce::Component& c, juce::Point<float> at,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    down(c, at, mods);
    up(c, at, at, mods.withoutMouseButtons());
}

// In the framework's order: the second release, then the double click, both counting two clicks
// and both with the button still down, as the framework makes them from the modifiers before
// the release.
inline void doubleClick(juce::Component& c, juce::Point<float> at,
                        juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    down(c, at, mods, 1);
    up(c, at, at, mods.withoutMouseButtons());
    down(c, at, mods, 2);
    deliver(c, &juce::MouseListener::mouseUp, make(c, at, mods, 2, at));
    deliver(c, &juce::MouseListener::mouseDoubleClick, make(c, at, mods, 2, at));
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
    deliver(c, &juce::MouseListener::mouseWheelMove, make(c, at, mods, 0, at), w);
}

inline void move(juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {})
{
    deliver(c, &juce::MouseListener::mouseMove, make(c, at, mods, 0, at));
}
// A key press as the framework hands it to the focused component; true when it was used.
inline bool key(juce::Component& c, const juce::KeyPress& press)
{
    return c.keyPressed(press);
}

// A real click through the window's peer, as the display server would deliver it: the
// framework's own focus and listener handling runs. Needs a component on the desktop.
inline void peerClick(juce::Component& c, juce::Point<float> at,
                      juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto* peer = c.getPeer();
    if (peer == nullptr)
        return;
    const auto inPeer = peer->getComponent().getLocalPoint(&c, at);
    const auto t = juce::Time::currentTimeMillis();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent(source, inPeer, mods, juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, t);
    peer->handleMouseEvent(source, inPeer, mods.withoutMouseButtons(),
                           juce::MouseInputSource::defaultPressure,
                           juce::MouseInputSource::defaultOrientation, t + 10);
}
} // namespace gui_events
