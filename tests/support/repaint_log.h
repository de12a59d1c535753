#pragma once
// Records the areas a component asks to repaint, headless: the framework hands every repaint
// request to the component's cached image before it goes anywhere else, so a recording image
// sees each one. The component paints as usual meanwhile.

#include <juce_gui_basics/juce_gui_basics.h>
#include <vector>

struct REPAINT_LOG
{
    std::vector<juce::Rectangle<int>> areas;
    int wholeComponent = 0;

    bool empty() const { return areas.empty() && wholeComponent == 0; }
    // The area as a repaint request leaves it: clipped to the component.
    bool contains(juce::Rectangle<int> area, juce::Rectangle<int> componentBounds) const
    {
        area = area.getIntersection(componentBounds);
        for (const auto& a : areas)
            if (a == area)
                return true;
        return false;
    }
    void clear()
    {
        areas.clear();
        wholeComponent = 0;
    }
};

// Installs the recording image for its lifetime (the component owns the image meanwhile).
class SCOPED_REPAINT_LOG
{
  public:
    explicit SCOPED_REPAINT_LOG(juce::Component& c) : component(c)
    {
        component.setCachedComponentImage(new RECORDER(log, component));
        // Installing the image repaints the component once.
        log.clear();
    }
    ~SCOPED_REPAINT_LOG() { component.setCachedComponentImage(nullptr); }
    SCOPED_REPAINT_LOG(const SCOPED_REPAINT_LOG&) = delete;
    SCOPED_REPAINT_LOG& operator=(const SCOPED_REPAINT_LOG&) = delete;

    REPAINT_LOG log;

  private:
    class RECORDER : public juce::CachedComponentImage
    {
      public:
        RECORDER(REPAINT_LOG& l, juce::Component& c) : target(l), owner(c) {}
        void paint(juce::Graphics& g) override { owner.paint(g); }
        bool invalidateAll() override
        {
            ++target.wholeComponent;
            return true;
        }
        bool invalidate(const juce::Rectangle<int>& area) override
        {
            target.areas.push_back(area);
            return true;
        }
        void releaseResources() override {}

      private:
        REPAINT_LOG& target;
        juce::Component& owner;
    };

    juce::Component& component;
};
