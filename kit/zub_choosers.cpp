/*
 * Implements the index choosers. resized lays out one rectangle per entry in cells; the shared
 * mouse handlers turn a point into an entry through entryAt and write it through select, which
 * sets the binding, calls onChoice and repaints. zub_listbox stacks every item as a row. zub_mx
 * lays the items out as a grid and can hide whole rows below firstIndex by shifting them up out of
 * the area. The file and folder grids add one glyph path, sized from the first cell and stamped
 * over each shown cell after the children are painted.
 */
#include "kit/zub_choosers.h"

zub_index_chooser::zub_index_chooser(const juce::String& prefixToUse, zub_binding<int> indexToUse,
                                     juce::StringArray itemsToUse,
                                     std::function<void(int)> onChoiceToUse)
    : index(std::move(indexToUse)), items(std::move(itemsToUse)),
      onChoice(std::move(onChoiceToUse)), prefix(prefixToUse)
{
    setLabelTitle(prefix);
}

int zub_index_chooser::entryAt(juce::Point<int> position) const
{
    // Entries below firstIndex lie above the area but may still reach into its top margin.
    for (int i = juce::jmax(firstIndex, 0); i < cells.size(); ++i)
        if (cells.getReference(i).contains(position))
            return i;
    // Also -1 while no cells are laid out, and every handler treats -1 as no entry.
    return -1;
}

void zub_index_chooser::select(int entry)
{
    index.set(entry);
    if (onChoice)
        onChoice(entry);
    repaint();
}

void zub_index_chooser::paintEntry(juce::Graphics& g, int entry, juce::Rectangle<int> cell,
                                   juce::Justification justification,
                                   std::optional<juce::Rectangle<int>> textArea) const
{
    // The selected fill goes under the outline and the name, while the hover tint is drawn last,
    // over both.
    const bool selected = entry == index.get();
    if (selected)
    {
        g.setColour(juce::Colour(kitSelectedColour));
        g.fillRect(cell);
    }
    g.setColour(juce::Colour(kitOutlineColour));
    g.drawRect(cell, 1);
    g.setColour(juce::Colour(selected ? kitActiveColour : kitTextColour));
    g.drawText(items[entry], textArea.value_or(cell), justification, true);
    if (entry == hover)
    {
        g.setColour(juce::Colour(kitHoverTint));
        g.fillRect(cell);
    }
}

void zub_index_chooser::mouseMove(const juce::MouseEvent& e)
{
    hover = entryAt(e.getPosition());
    repaint();
}

void zub_index_chooser::mouseExit(const juce::MouseEvent& e)
{
    zub_item_base::mouseExit(e);
    hover = -1;
    repaint();
}

void zub_index_chooser::mouseDown(const juce::MouseEvent& e)
{
    notifyMouseDown();
    const int entry = entryAt(e.getPosition());
    if (entry < 0)
        return;
    select(entry);
    // A right click selects and then closes the menus, while a left click leaves them open.
    if (e.mods.isRightButtonDown())
        closeAllMenus();
}

void zub_index_chooser::mouseDrag(const juce::MouseEvent& e)
{
    keepMouseInside(e);
    const int entry = entryAt(e.getPosition());
    // Selecting only on a change of entry keeps onChoice from firing on every drag step inside one
    // cell.
    if (dragSelect && entry >= 0 && entry != index.get())
        select(entry);
}

void zub_index_chooser::mouseDoubleClick(const juce::MouseEvent&)
{
    // The double click's first press has already selected through mouseDown, so this only closes
    // the menus.
    closeAllMenus();
}

void zub_index_chooser::mouseWheelMove(const juce::MouseEvent&,
                                       const juce::MouseWheelDetails& wheel)
{
    const int first = juce::jmax(firstIndex, 0);
    const int last = items.size() - 1;
    if (last < first)
        return;
    // Only the sign of deltaY counts, and it is subtracted, so a positive delta moves index 3 to
    // 2. The clamp to [first, last] means a zero delta rewrites the current index, pulled into
    // range.
    const int direction = wheel.deltaY > 0.0f ? 1 : (wheel.deltaY < 0.0f ? -1 : 0);
    select(juce::jlimit(first, last, index.get() - direction));
}

//==================================================================================================
void zub_listbox::resized()
{
    area = insetArea(getWidth(), getHeight());
    cells.clearQuick();
    const int n = items.size();
    if (n == 0)
        return;
    // Rows share the height by integer division, and the remainder stays unused: a height of 100
    // with 3 items gives rows 33 high at y 2, 35 and 68.
    const int rowHeight = area.getHeight() / n;
    if (area.getWidth() <= 0 || rowHeight <= 0)
        return;
    for (int i = 0; i < n; ++i)
        cells.add({8, 2 + i * rowHeight, area.getWidth(), rowHeight});
}

void zub_listbox::paint(juce::Graphics& g)
{
    if (hovered)
    {
        g.setColour(juce::Colour(kitHoverTint));
        g.fillRect(area);
    }
    g.setColour(juce::Colour(kitBackColour));
    g.fillRect(area.getX() + 12, area.getY() + 4, juce::jmax(area.getWidth() - 24, 0),
               juce::jmax(area.getHeight() - 8, 0));
    for (const auto& row : cells)
        g.fillRect(row);

    for (int i = 0; i < cells.size(); ++i)
        paintEntry(g, i, cells.getReference(i), juce::Justification::centred);
}

//==================================================================================================
zub_mx::zub_mx(const juce::String& prefixToUse, zub_binding<int> indexToUse,
               juce::StringArray itemsToUse, int columnCount, int rowCount, bool fillColumnsFirst,
               std::function<void(int)> onChoiceToUse)
    : zub_index_chooser(prefixToUse, std::move(indexToUse), std::move(itemsToUse),
                        std::move(onChoiceToUse)),
      columns(columnCount), rows(rowCount), columnMajor(fillColumnsFirst)
{
}

void zub_mx::resized()
{
    area = insetArea(getWidth(), getHeight());
    cells.clearQuick();
    if (columns <= 0 || rows <= 0 || items.isEmpty())
        return;
    const int first = juce::jmax(firstIndex, 0);
    const int cw = area.getWidth() / columns;
    // The shown rows (those below the hidden entries) fill the height.
    const int shownRows = rows - first / columns;
    // first / columns is the number of whole rows hidden: 4 rows of 3 with firstIndex 6 hide 2
    // rows and show 2.
    if (shownRows <= 0)
        return;
    // This works out to the height divided by shownRows, so the shown rows fill the area: a height
    // of 200 with 2 shown rows gives cells 100 high.
    const int ch = (int)(((double)rows / shownRows) * ((double)area.getHeight() / rows));
    if (cw <= 0 || ch <= 0)
        return;

    // At most rows times columns cells are made; entries past that get no cell, so they are never
    // shown or reached.
    const int count = items.size();
    if (columnMajor)
    {
        for (int c = 0; c < columns && cells.size() < count; ++c)
            for (int r = 0; r < rows && cells.size() < count; ++r)
                cells.add({8 + c * cw, 2 + r * ch, cw, ch});
    }
    else
    {
        // Row-major cells move up by the height of the hidden rows. With ch 100, firstIndex 6 and
        // 3 columns the shift is 200, so row 2 sits at y 2 and rows 0 and 1 lie above the area.
        const double hiddenShift = (double)ch * first / columns;
        for (int r = 0; r < rows && cells.size() < count; ++r)
            for (int c = 0; c < columns && cells.size() < count; ++c)
                cells.add({8 + c * cw, (int)(2 + r * ch - hiddenShift), cw, ch});
    }
}

void zub_mx::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(kitGridVeil));
    g.fillRect(area);
    g.setColour(juce::Colour(kitBackColour));
    for (const auto& cell : cells)
        g.fillRect(cell);

    g.setFont(kitGridFont());
    for (int i = juce::jmax(firstIndex, 0); i < cells.size(); ++i)
    {
        const auto cell = cells.getReference(i);
        paintEntry(g, i, cell, juce::Justification(justification),
                   cell.withTrimmedLeft(4).withTrimmedRight(4));
    }
}

//==================================================================================================
void zub_mx_files::resized()
{
    zub_mx::resized();
    glyph.clear();
    if (cells.isEmpty())
        return;
    const auto cell = cells.getFirst();
    // A rounded rectangle inset 2 within a cell at the origin; all cells share the first one's
    // size.
    glyph.addRoundedRectangle(2.0f, 2.0f, (float)cell.getWidth() - 4.0f,
                              (float)cell.getHeight() - 4.0f, 4.0f);
}

void zub_mx_files::paintOverChildren(juce::Graphics& g)
{
    if (glyph.isEmpty())
        return;
    for (int i = juce::jmax(firstIndex, 0); i < cells.size(); ++i)
    {
        const auto at = juce::AffineTransform::translation(cells.getReference(i).getPosition());
        g.setColour(kitFileGlyphFill);
        g.fillPath(glyph, at);
        g.setColour(kitFileGlyphEdge);
        g.strokePath(glyph, juce::PathStrokeType(1.0f), at);
    }
}

juce::Path folderIconPath(juce::Rectangle<float> r)
{
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    juce::Path outline;
    // The outline spans y to y + 1.3 h: with h 20, the tab is the left half from y to y + 6, and
    // the body runs from y + 6 to y + 26, past the rectangle's bottom.
    outline.startNewSubPath(x + w, y + 0.3f * h);
    outline.lineTo(x + w, y + 1.3f * h);
    outline.lineTo(x, y + 1.3f * h);
    outline.lineTo(x, y);
    outline.lineTo(x + w / 2.0f, y);
    outline.lineTo(x + w / 2.0f, y + 0.3f * h);
    outline.closeSubPath();
    return outline.createPathWithRoundedCorners(5.0f);
}

void zub_mx_folder::resized()
{
    zub_mx::resized();
    glyph.clear();
    if (cells.isEmpty())
        return;
    const auto cell = cells.getFirst();
    glyph = folderIconPath({0.0f, 0.0f, (float)cell.getWidth(), (float)cell.getHeight()});
}

void zub_mx_folder::paintOverChildren(juce::Graphics& g)
{
    if (glyph.isEmpty())
        return;
    for (int i = juce::jmax(firstIndex, 0); i < cells.size(); ++i)
    {
        const auto at = juce::AffineTransform::translation(cells.getReference(i).getPosition());
        g.setColour(kitFolderGlyphFill(i));
        g.fillPath(glyph, at);
        g.setColour(kitFolderGlyphEdge(i));
        g.strokePath(glyph, juce::PathStrokeType(1.0f), at);
    }
}

//==================================================================================================
zub_infoInt::zub_infoInt(const juce::String& label, zub_binding<int> valueToUse)
    : value(std::move(valueToUse))
{
    text = label;
    setLabelTitle(label);
    // valueText changes only here and in refresh, so a new bound value appears after the next
    // refresh.
    valueText = juce::String(this->value.get());
}

void zub_infoInt::refresh()
{
    valueText = juce::String(value.get());
    repaint();
}

void zub_infoInt::paint(juce::Graphics& g)
{
    paintValueBox(g);
    paintValueTexts(g, valueText, juce::Colour(kitTextColour));
}
