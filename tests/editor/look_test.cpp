// The look-and-feel: the scheme's colours where menus and dialogs show them, the rounded menu
// background, Liberation Sans for every family and style, and one shared look that is the
// desktop default exactly while an editor is open.

#include "support/editor_fixture.h"

// Each row pairs a colour id with the exact ARGB value the look must return; the hex id printed on
// failure names the row that differs.
TEST(ZubLook, SchemeColoursWhereMenusAndDialogsShowThem)
{
    TZUB_LOOK look;
    struct Row
    {
        int id;
        juce::uint32 argb;
    };
    const Row rows[] = {
        {juce::PopupMenu::headerTextColourId, 0xff808000},
        {juce::PopupMenu::highlightedTextColourId, 0xff00ff50},
        {juce::PopupMenu::highlightedBackgroundColourId, 0xff252525},
        {juce::AlertWindow::textColourId, 0xffa0a0a0},
        {juce::AlertWindow::backgroundColourId, 0xff252525},
        {juce::AlertWindow::outlineColourId, 0xff151515},
        {juce::Label::backgroundColourId, 0x00000000},
        {juce::BubbleComponent::backgroundColourId, 0xee454545},
    };
    for (const auto& row : rows)
        EXPECT_EQ(look.findColour(row.id).getARGB(), row.argb) << std::hex << row.id;
    // Colours it leaves alone keep the base look's.
    juce::LookAndFeel_V4 base;
    // A fresh LookAndFeel_V4 serves as reference, so an id missing from the table must fall
    // through to the base look's colour.
    EXPECT_EQ(look.findColour(juce::CaretComponent::caretColourId),
              base.findColour(juce::CaretComponent::caretColourId));
}

TEST(ZubLook, MenuBackgroundIsATranslucentRoundedPanel)
{
    TZUB_LOOK look;
    // The image starts cleared, so any pixel the background leaves unpainted keeps alpha 0.
    juce::Image image(juce::Image::ARGB, 60, 40, true);
    {
        // The Graphics lives in its own block so it is gone before the pixels are read back.
        juce::Graphics g(image);
        look.drawPopupMenuBackground(g, 60, 40);
    }
    // The centre (30, 20) lies well inside the panel, away from its rounded corners.
    const auto inside = image.getPixelAt(30, 20);
    EXPECT_EQ(inside.getAlpha(), 0xcc);
    EXPECT_NEAR(inside.getRed(), 0x35, 1) << "premultiplied storage rounds";
    EXPECT_EQ(inside.getRed(), inside.getBlue());
    // (0, 0) is the very corner, which a rounded panel does not reach.
    EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << "the corners stay transparent";
}

TEST(ZubLook, EveryFamilyAndStyleDrawsInLiberationSans)
{
    // Fonts are resolved through the default look, so an editor is opened to make the look the
    // default first.
    EditorHarness h;
    h.open();
    struct Row
    {
        const char* family;
        int style;
        const char* face;
    };
    // The last row checks that an unknown family also falls back to Liberation Sans while keeping
    // the requested style.
    const Row rows[] = {
        {"arial", juce::Font::plain, "Regular"},
        {"Arial", juce::Font::bold, "Bold"},
        {"arial", juce::Font::italic, "Italic"},
        {"arial", juce::Font::bold | juce::Font::italic, "Bold Italic"},
        {"No Such Family", juce::Font::bold, "Bold"},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.family) + " " + row.face);
        auto face = juce::Font(row.family, 14.0f, row.style).getTypefacePtr();
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->getName(), "Liberation Sans");
        EXPECT_EQ(face->getStyle(), row.face);
    }
    // The editor's own fonts were made after the look took over.
    EXPECT_EQ(h.editor->font(font_role::small).getTypefacePtr()->getName(), "Liberation Sans");
}

TEST(ZubLook, OneSharedDefaultWhileAnyEditorIsOpen)
{
    // The cast only asks whether the current default is a TZUB_LOOK, whichever instance it is.
    auto isOurs = []
    { return dynamic_cast<TZUB_LOOK*>(&juce::LookAndFeel::getDefaultLookAndFeel()) != nullptr; };
    EXPECT_FALSE(isOurs());
    {
        // With two editors, the test checks that the look stays the default until the last editor
        // closes.
        EditorHarness first, second;
        first.open();
        second.open();
        // Both editors must refer to one look object, not one each.
        EXPECT_EQ(&first.editor->look->look, &second.editor->look->look);
        EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &first.editor->look->look);
        first.close();
        EXPECT_TRUE(isOurs()) << "another editor is still open";
        second.close();
        EXPECT_FALSE(isOurs());
        // Reopening after every editor has closed checks that the look can be installed again.
        second.open();
        EXPECT_TRUE(isOurs());
    }
    // Leaving the scope destroys both harnesses, and with no editor open the default must be
    // restored.
    EXPECT_FALSE(isOurs());
}
