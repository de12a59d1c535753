#pragma once
// Kit choosers: pick one name of a list and write its index, as a column of rows (zub_listbox) or
// a grid of cells (zub_mx, with file and folder glyph variants for the preset library); and a
// read-only integer (zub_infoInt).

#include "kit/zub_item_base.h"

// What the list and the grid share: the bound index, the names, the cells and the mouse rules.
class zub_index_chooser : public zub_item_base
{
  public:
    zub_index_chooser(const juce::String& prefix, zub_binding<int> index, juce::StringArray items,
                      std::function<void(int)> onChoice);

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void refresh() override { repaint(); }

    // The shown entry under the point (the lowest index whose cell holds it), or -1.
    int entryAt(juce::Point<int> position) const;
    // Writes the index, calls onChoice and repaints.
    void select(int entry);

    zub_binding<int> index;
    juce::StringArray items;
    std::function<void(int)> onChoice;
    // The label; these items do not draw it.
    juce::String prefix;
    // One per shown entry, in index order; rebuilt by resized.
    juce::Array<juce::Rectangle<int>> cells;
    int hover = -1;
    // Dragging over the entries selects each one entered.
    bool dragSelect = true;
    // Entries below it are neither shown nor reached (grids only).
    int firstIndex = 0;

  protected:
    // An entry's cell: marked when selected, outlined, its name, the hover tint.
    void paintEntry(juce::Graphics& g, int entry, juce::Rectangle<int> cell,
                    juce::Justification justification,
                    std::optional<juce::Rectangle<int>> textArea = std::nullopt) const;
};

class zub_listbox : public zub_index_chooser
{
  public:
    using zub_index_chooser::zub_index_chooser;

    void paint(juce::Graphics&) override;
    void resized() override;
};

class zub_mx : public zub_index_chooser
{
  public:
    zub_mx(const juce::String& prefix, zub_binding<int> index, juce::StringArray items, int columns,
           int rows, bool columnMajor, std::function<void(int)> onChoice);

    void paint(juce::Graphics&) override;
    void resized() override;

    int columns, rows;
    // Cells are filled column by column.
    bool columnMajor;
    int justification = juce::Justification::centred;
};

// The preset library's file grid: every cell framed as a file.
class zub_mx_files : public zub_mx
{
  public:
    using zub_mx::zub_mx;

    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

  private:
    juce::Path glyph;
};

// The preset library's folder grid: every cell drawn over a folder outline, tinted by its index.
class zub_mx_folder : public zub_mx
{
  public:
    using zub_mx::zub_mx;

    void paintOverChildren(juce::Graphics&) override;
    void resized() override;

  private:
    juce::Path glyph;
};

class zub_infoInt : public zub_item_base
{
  public:
    zub_infoInt(const juce::String& label, zub_binding<int> value);

    void paint(juce::Graphics&) override;
    void resized() override { area = insetArea(getWidth(), getHeight()); }
    void refresh() override;

    zub_binding<int> value;
    juce::String valueText;
};

// The closed outline of a folder in the rectangle: a tab on the left of the top edge over a body
// 0.3 of the height lower, its corners rounded by 5.
juce::Path folderIconPath(juce::Rectangle<float> r);
