#include "kit/cv_editor.h"
#include "core/data_manager.h"
#include "editor/editor_colours.h"
#include "kit/zoom_h.h"

CV_EDITOR::CV_EDITOR()
{
    setOpaque(true);
    selection.selected.reserve(CV_CURVE::maxPoints);
}

void CV_EDITOR::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(editorColours::panelPlaceholder));
}

void CV_EDITOR::collectSelectedPoints()
{
    auto& s = selection;
    if (!s.active)
        return;
    s.selected.clear();
    if (data != nullptr && data->currentCurve != nullptr)
    {
        const auto& points = data->currentCurve->points;
        const double w = getWidth(), h = getHeight();
        const auto grown = s.box.expanded(1.0f);
        for (int i = 0; i < points.size(); ++i)
        {
            const double x = zoom != nullptr ? zoom->toView(points[i].x, w) : w * points[i].x;
            const double y = h * (1.0 - points[i].y);
            if (grown.contains((float)x, (float)y))
                s.selected.push_back(i);
        }
    }
    s.ready = !s.selected.empty();
    if (!s.ready)
    {
        s.active = s.moving = false;
        s.box = s.startBox = {};
    }
}

void CV_EDITOR::showCurveMenu(int, bool) {}
