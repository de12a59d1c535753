#pragma once
// The curve editor inside an open editor window, over the real engine data object: a module made
// current and switched on, the mouse entered, and helpers to find free places and points.

#include "editor_fixture.h"
#include "kit_pixels.h"
#include "kit/cv_editor.h"
#include "kit/zoom_h.h"

#include <cmath>
#include <optional>
#include <vector>

class CurveEditorTest : public EditorTest
{
  protected:
    CV_EDITOR& cv() { return editor().cvContainer.editor; }
    ZOOM_H& zoom() { return editor().cvContainer.zoom; }
    CV_CURVE& curve() { return *data().currentCurve; }

    void showModule(int module)
    {
        auto& d = data();
        d.currentCurve = &d.curves[module];
        d.currentCurveIndex = module;
        d.curves[module].isOn = true;
        cv().hoveredIndex = -1;
        cv().resetSelection();
        cv().mouseEnter(gui_events::make(cv(), {1.0f, 1.0f}, {}));
    }

    float width() { return (float)cv().getWidth(); }
    float height() { return (float)cv().getHeight(); }

    juce::Point<float> screenOf(int index)
    {
        cv().bindCurve();
        return cv().pointToScreen(index);
    }

    // A height at screen x where no point lies within the hit radius (plus a margin).
    std::optional<float> freeY(float sx)
    {
        cv().bindCurve();
        for (float y = 5.0f; y < height() - 5.0f; y += 3.0f)
        {
            bool clear = true;
            for (int i = 0; i < curve().points.size() && clear; ++i)
                clear = screenOf(i).getDistanceFrom({sx, y}) > cv().hitRadius + 2.0f;
            if (clear)
                return y;
        }
        return std::nullopt;
    }

    // Moves the mouse there, as the framework does before a press.
    void hover(juce::Point<float> at) { gui_events::move(cv(), at); }

    void press(juce::Point<float> at, juce::ModifierKeys mods)
    {
        hover(at);
        gui_events::down(cv(), at, mods);
        gui_events::up(cv(), at, at, mods.withoutMouseButtons());
    }

    void dragPath(juce::Point<float> from, std::vector<juce::Point<float>> path,
                  juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        hover(from);
        gui_events::down(cv(), from, mods);
        for (auto p : path)
            gui_events::drag(cv(), from, p, mods);
        gui_events::up(cv(), from, path.empty() ? from : path.back(), mods.withoutMouseButtons());
    }

    std::vector<juce::Point<float>> pointsOf(const CV_CURVE& c)
    {
        std::vector<juce::Point<float>> out;
        for (const auto& p : c.points)
            out.push_back({p.x, p.y});
        return out;
    }

    // Every point finite and on the unit square, the list in main-tangent-tangent order.
    void expectSound(const CV_CURVE& c)
    {
        EXPECT_EQ(c.points.size() % 3, 1);
        for (const auto& p : c.points)
        {
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_GE(p.x, 0.0f);
            EXPECT_LE(p.x, 1.0f);
            EXPECT_GE(p.y, 0.0f);
            EXPECT_LE(p.y, 1.0f);
        }
    }

    juce::Image paintImage() { return kit_pixels::paint(cv()); }

    // Where an editor pixel lands in the painted image: the painter scales by 0.99 about the
    // top-left corner and shifts by half a percent.
    juce::Point<int> imagePixel(juce::Point<float> editorPixel)
    {
        return {(int)(0.99f * editorPixel.x + 0.005f * width()),
                (int)(0.99f * editorPixel.y + 0.005f * height())};
    }
};
