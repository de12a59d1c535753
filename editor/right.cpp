/*
 * A column whose child panels are the recorder, rates and botmx, with a strip above them painted
 * by the column itself. The strip holds the limiter switch, its "+" settings box and the held-peak
 * readout. attach binds the data to the column and its children. resized lays them all out by
 * fractions of the height and then refreshes the readout. The readout's text and colour are
 * computed by refreshPeakReadout outside paint, and paint only draws the cached values. A click on
 * the limiter label toggles lmIsOn. A click on the "+" box opens a menu whose controls write the
 * master stage's atomics and call master.update after each change.
 */
#include "editor/right.h"
#include "core/data_manager.h"
#include "editor/forward_help_text.h"
#include "editor/panel_menu.h"
#include "editor/right_colours.h"
#include "kit/fitted_label.h"
#include "kit/kit_fonts.h"
#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_sliders.h"

#include <cmath>

namespace
{
constexpr int menuWidth = 150;
constexpr int closeHeight = 30, itemHeight = 25;
// Above this level the readout leaves its cyan and turns towards red, reached at 0 dB.
constexpr float warnFromDb = -3.0f;
// The readout's hue at -3 dB, falling linearly to 0 at 0 dB.
constexpr float readoutHue = 0.55f;

const juce::String limiterLabel{"Limiter   "};
const juce::String plusLabel{"+"};
} // namespace

RIGHT::RIGHT()
{
    setOpaque(true);
    setTitle("Master limiter and modulation");
    recorder.setComponentID("recorder");
    rates.setComponentID("bot_lfo_rates");
    botmx.setComponentID("botmx");
    addAndMakeVisible(recorder);
    addAndMakeVisible(rates);
    addAndMakeVisible(botmx);
    // A level of 0 gives the -inf dB text until the first refresh.
    peakReadoutText = peakText(0.0f);
    peakReadoutColour = juce::Colour(rightColours::active);
}

void RIGHT::attach(DATA_MANAGER& dm)
{
    data = &dm;
    recorder.data = &dm;
    botmx.attach(dm);
    rates.data = &dm;
}

void RIGHT::resized()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    width = getWidth();
    height = getHeight();
    bounds = {0, 0, width, height};
    const float h = (float)height;
    // At a height of 1000, the recorder runs from y 50 for 190 rows and rates from y 240 for 100
    // rows. The grid follows 4 rows below rates and ends at 750.
    recorder.setBounds(0, (int)(0.05f * h), width, juce::jmax((int)(0.19f * h), 0));
    rates.setBounds(0, (int)(0.24f * h), width, juce::jmax(height - (int)(0.9f * h), 0));
    const int gridTop = rates.getBottom() + 4;
    const int gridBottom = (int)(0.75f * h);
    botmx.setBounds(0, gridTop, width, juce::jmax(gridBottom - gridTop, 0));

    // At a width of 300 and a height of 1000, limiterArea is 120 by 50. The "+" box starts at x 96
    // (inset 2 rows top and bottom), and peakArea starts at x 124 with a width of 176.
    limiterArea = {0, 0, (int)(0.4f * (float)width), (int)(0.05f * h)};
    const int aw = limiterArea.getWidth(), ah = limiterArea.getHeight();
    const int settingsX = (int)(0.8f * (float)aw);
    limiterSettingsArea = {settingsX, 2, aw - settingsX, juce::jmax(ah - 4, 0)};
    peakArea = {aw + 4, 0, juce::jmax(width - aw - 4, 0), ah};
    const float centre = limiterArea.toFloat().getCentreX();
    // The label's half-width is the distance from the centre to the nearer of the left edge and
    // the "+" box, less the margin, and never below 0: a centre at 60 and a box at 96 give 36 less
    // the margin.
    const float half =
        juce::jmax(0.0f, juce::jmin(centre, (float)settingsX - centre) - labelMargin);
    limiterLabelArea = limiterArea.toFloat().withX(centre - half).withWidth(2.0f * half);
    // Runs after layout so the readout repaints in the new peakArea.
    refreshPeakReadout();
}

juce::String RIGHT::peakText(float peakHold)
{
    // A level of 0 gives log10 of -infinity, and a negative level gives NaN. Both end in the -inf
    // text. A level of 0.5 gives "-6.02".
    const float db = 20.0f * std::log10(peakHold);
    if (!std::isfinite(db))
        return " peak: -inf dB";
    return " peak: " + juce::String(db, 2) + " dB";
}

juce::Colour RIGHT::peakColour(float peakDb)
{
    const juce::Colour base(rightColours::active);
    if (std::isnan(peakDb) || peakDb <= warnFromDb)
        return base;
    // -1.5 dB gives a hue of 0.55 - 1.5 * 0.55 / 3 = 0.275. At 0 dB and above it is held at 0.
    const float hue = juce::jmax(0.0f, readoutHue - (peakDb - warnFromDb) * readoutHue / 3.0f);
    return base.withHue(hue).withAlpha((juce::uint8)255);
}

void RIGHT::refreshPeakReadout()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    const float hold = data->masterGain.peakHold.load(std::memory_order_relaxed);
    peakReadoutText = peakText(hold);
    // Computes the dB value from the same held level as the text, so the colour and the number
    // match.
    peakReadoutColour = peakColour(20.0f * std::log10(hold));
    repaint(peakArea);
}

void RIGHT::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(rightColours::background));
    const auto font = kitFont(data, font_role::plain);

    g.setColour(juce::Colour(rightColours::frame));
    g.drawRect(peakArea, 1);
    g.drawRect(limiterArea, 1);
    g.drawRect(limiterSettingsArea, 1);
    drawFittedLabel(g, plusLabel, limiterSettingsArea.toFloat().reduced(labelMargin, 0.0f), font,
                    juce::Justification::centred);

    g.setColour(peakReadoutColour);
    drawFittedLabel(g, peakReadoutText, peakArea.toFloat().withTrimmedRight(labelMargin), font,
                    juce::Justification::centredLeft);

    const bool limiterOn =
        data != nullptr && data->masterGain.lmIsOn.load(std::memory_order_relaxed);
    g.setColour(juce::Colour(limiterOn ? rightColours::active : rightColours::frame));
    drawFittedLabel(g, limiterLabel, limiterLabelArea, font, juce::Justification::centred);
}

void RIGHT::mouseMove(const juce::MouseEvent& e)
{
    const auto at = e.getPosition();
    // The "+" box is tested first because it lies inside limiterArea.
    if (limiterArea.contains(at))
        showHelp(data, limiterSettingsArea.contains(at) ? "Show limiter settings."
                                                        : "Toggle master limiter on-off.");
    else if (peakArea.contains(at))
        showHelp(data, "Current max peak.");
}

void RIGHT::mouseDown(const juce::MouseEvent& e)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto at = e.getPosition();
    // Only the limiter strip reacts; clicks on the readout do nothing.
    if (data == nullptr || !limiterArea.contains(at))
        return;
    if (limiterSettingsArea.contains(at))
    {
        showLimiterMenu();
        return;
    }
    // Flips the flag by reading it and writing back the opposite.
    data->masterGain.lmIsOn.store(!data->masterGain.lmIsOn.load(std::memory_order_relaxed),
                                  std::memory_order_relaxed);
    repaint();
}

KIT_MENU RIGHT::buildLimiterMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    KIT_MENU kit;
    // Cleared at every build, so a close from an earlier menu does not carry over.
    limiterMenuClosePressed = false;
    if (data == nullptr)
        return kit;
    auto& master = data->masterGain;
    auto* pgm = &data->pgm;
    // Each control stores the undo step on mouse down, before its value changes, and calls
    // takeSettings after each change.
    auto recordUndo = [pgm] { pgm->storeUndoStep(KIND_MASTER); };
    auto takeSettings = [&master] { master.update(); };

    auto& close = kit.add<zub_button_close>(menuWidth, closeHeight, false, "Close",
                                            &limiterMenuClosePressed, [] { closeAllMenus(); });
    setHelp(close, forwardHelpText(*this, *data), "Close FFT options menu.");

    // The column's "Limiter" label shows the switch, beside the open menu.
    auto& onOff =
        kit.add<zub_bool_onoff>(menuWidth, itemHeight, false, "Limiter On", &master.lmIsOn,
                                [this, takeSettings](bool)
                                {
                                    takeSettings();
                                    repaint(limiterArea);
                                });
    onOff.onMouseDown = recordUndo;

    struct SLIDER_ROW
    {
        const char* label;
        std::atomic<float>* value;
        float min, max, defaultValue;
        bool logarithmic;
    };
    // Each row holds the label, the atomic it writes, the range, the default value and whether the
    // slider is logarithmic.
    const SLIDER_ROW sliders[] = {
        {"thr dB", &master.lmThr, -6.02f, 0.0f, -0.5f, false},
        {"attack ms", &master.lmAttack, 0.01f, 10.0f, 0.05f, true},
        {"release ms", &master.lmRelease, 0.01f, 1000.0f, 100.0f, true},
    };
    for (const auto& row : sliders)
    {
        auto& slider =
            kit.add<zub_slider>(menuWidth, itemHeight, false, row.label, row.value, row.min,
                                row.max, row.defaultValue, row.logarithmic, takeSettings);
        slider.onMouseDown = recordUndo;
    }
    kit.menu.addSeparator();
    return kit;
}

void RIGHT::showLimiterMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto kit = std::make_shared<KIT_MENU>(buildLimiterMenu());
    juce::Component::SafePointer<RIGHT> alive(this);
    kit->show(menuBelow(*this, limiterSettingsArea), kit,
              [alive](int)
              {
                  // The editor may have closed while the menu was open.
                  if (alive != nullptr)
                      alive->repaint();
              });
}
