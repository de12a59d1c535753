// The curve area around the curve editor: the strip's place between the editor and the zoom bar,
// the menu symbol right of the module selector, and the zoom bar on top, at both size limits.

#include "kit/curve_area_colours.h"
#include "support/editor_fixture.h"

TEST(CurveArea, StripZoomAndMenuSymbolAtTheSizeLimits)
{
    for (const auto size : {juce::Point<int>(599, 599), juce::Point<int>(1920, 1080)})
    {
        SCOPED_TRACE(size.toString());
        EditorHarness h;
        auto& editor = h.open();
        editor.setSizeWithinLimits(size.x, size.y);
        auto& area = editor.cvContainer;
        const float w = (float)area.getWidth(), ht = (float)area.getHeight();

        const auto strip = area.segEditor.getBounds();
        EXPECT_NEAR(strip.getY(), 0.7973f * ht, 1.0f);
        EXPECT_NEAR(strip.getHeight(), 0.067f * ht, 1.0f);
        EXPECT_EQ(strip.getWidth(), area.getWidth());
        EXPECT_EQ(area.getIndexOfChildComponent(&area.zoom), area.getNumChildComponents() - 1)
            << "the zoom bar is on top";
        // The zoom bar lays itself out over its whole width with the range it had.
        EXPECT_EQ(area.zoom.trackWidth, (float)area.zoom.getWidth());
        EXPECT_EQ(area.zoom.start, 0.0);
        EXPECT_EQ(area.zoom.end, 1.0);

        const auto icon = area.menuIconArea;
        EXPECT_EQ(icon.getX(), (float)area.selector.getRight());
        EXPECT_EQ(icon.getRight(), w);
        EXPECT_NEAR(icon.getWidth(), 0.05f * w, 1.0f);
        EXPECT_EQ(icon.getY(), (float)area.selector.getY());

        // Three bars across the symbol, inset 0.03 of the area's height from its top and bottom.
        const auto image = area.createComponentSnapshot(area.getLocalBounds());
        const int x = (int)icon.getCentreX();
        const int top = (int)(icon.getY() + 0.03f * ht);
        const auto symbol = juce::Colour(curveAreaColours::areaBackground)
                                .overlaidWith(juce::Colour(curveAreaColours::menuSymbol));
        EXPECT_EQ(image.getPixelAt(x, top), symbol);
        EXPECT_EQ(image.getPixelAt(x, (int)icon.getCentreY()), symbol);
        const int gap = (top + (int)icon.getCentreY()) / 2;
        EXPECT_NE(image.getPixelAt(x, gap), symbol) << "between the top and the middle bar";
    }
}
