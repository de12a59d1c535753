// The module option menus: the procedure every tab shares (close button, the tab's section, the
// show above the tab), and the sections of the three spectral tabs: Phase, Freq, Correlator.

#include "core/data_manager.h"
#include "editor/cv_selector.h"
#include "kit/kit_window.h"
#include "editor/option_menu_rows.h"
#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_combobox.h"
#include "kit/zub_sliders.h"

using namespace option_rows;

namespace
{
// The close button at the top of every option menu: it shows only its close box, and its title
// says what it does.
class OPTIONS_CLOSE_BUTTON : public zub_button_close
{
  public:
    explicit OPTIONS_CLOSE_BUTTON(bool* closeFlag)
        : zub_button_close(juce::String(), closeFlag, [] { closeAllMenus(); })
    {
        setTitle("Close options menu");
    }
};

// The slider of one band edge ("Bass-Mids" edge 0, "Mids-Hi" edge 1). The edges are kept in
// ascending order, so a drag past the other edge swaps them and the slider then shows the other
// edge; it goes on moving the edge it took hold of, and never writes over the edge it passed.
class BAND_EDGE_SLIDER : public zub_slider
{
  public:
    BAND_EDGE_SLIDER(const juce::String& label, BAND_SPLIT& split, int shownEdge)
        : zub_slider(label,
                     bindAccessors<float>([&split, shownEdge]
                                          { return split.edges[(size_t)shownEdge].freq.load(); },
                                          [this](float hz) { moveEdge(hz); }),
                     20.0f, 20000.0f, 200.0f, true, nullptr),
          bands(split), edge(shownEdge), moving(shownEdge)
    {
    }

    // Every gesture starts on the edge the slider shows.
    void mouseDown(const juce::MouseEvent& e) override
    {
        moving = edge;
        zub_slider::mouseDown(e);
    }
    void mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& w) override
    {
        moving = edge;
        zub_slider::mouseWheelMove(e, w);
    }
    void mouseDoubleClick(const juce::MouseEvent& e) override
    {
        moving = edge;
        zub_slider::mouseDoubleClick(e);
    }

  private:
    void moveEdge(float hz)
    {
        auto& edges = bands.edges;
        edges[(size_t)moving].freq.store(hz);
        bands.sortEdges();
        // Where the moved edge went (an equal neighbour leaves it where it was).
        if (edges[(size_t)moving].freq.load() != hz)
            for (int i = 0; i < BAND_SPLIT::numEdges; ++i)
                if (edges[(size_t)i].freq.load() == hz)
                    moving = i;
    }

    BAND_SPLIT& bands;
    const int edge;
    int moving;
};

// The Phase tab's polarity rows: each side's switch, and both at once.
void addPolarityRows(OPTION_MENU_ROWS& rows, int h)
{
    auto& phase = rows.data.firPhase;
    auto& invert = rows.add<zub_dual_bool>(h, none, "Pre-phase invert polarity", "Inv L", "Inv R",
                                           &phase.invertL, &phase.invertR, nullptr);
    rows.add<zub_button_cb>(h, none, "Toggle state of both L and R polarities", "Toggle",
                            [&phase, &invert]
                            {
                                phase.invertL.store(!phase.invertL.load());
                                phase.invertR.store(!phase.invertR.load());
                                invert.refresh();
                            });
}

// The Phase tab's spectral rows: on/off, the broadband rotation of each side and the curve's
// depth.
void addFirPhaseRows(OPTION_MENU_ROWS& rows, int h)
{
    auto& phase = rows.data.firPhase;
    rows.add<zub_bool_onoff>(h, none, "If will process using the fir/fft filter.", "FIR Spectral",
                             &phase.firOn, nullptr);
    auto& link = rows.add<zub_bool_2_names>(
        h, noUndo, "If linked general phase rotation is same for L and R.", "Link",
        bindAccessors<bool>([&phase] { return phase.lrLink.load(); },
                            [&phase](bool v) { phase.setLink(v); }),
        nullptr);
    link.offText = "LR individual";
    auto& left =
        rows.slider("L degrees",
                    bindAccessors<float>([&phase] { return phase.generalL.load(); },
                                         [&phase](float v) { phase.setGeneralL(v); }),
                    -180.0f, 180.0f, 0.0f, bipolar, 25,
                    "Global L phase offset applied broadband / equally  on all the spectrum");
    auto& right =
        rows.slider("R degrees", &phase.generalR, -180.0f, 180.0f, 0.0f, bipolar, 25,
                    "Global R phase offset applied broadband / equally  on all the spectrum");
    right.activeFlag = &phase.lrLink;
    right.activeInverted = true;
    // The link rule: while linked, R follows L (the engine's setters copy it).
    link.onChange = [&right](bool) { right.refresh(); };
    left.onChange = [&right] { right.refresh(); };
    rows.slider("Curve Depth", &phase.depthMult, 1.0f, 1000.0f, 1.0f, logarithmic, 25,
                "Max depth multiplier. Final = broadband + (perFreq curve * depth )");
}

void addOctaverRows(OPTION_MENU_ROWS& rows, int h)
{
    auto& d = rows.data;
    auto& phase = d.firPhase;
    rows.add<zub_bool_onoff>(
        h, none, "Brings pseudo-octave up using phase vocoder shifting amplitudes technique.",
        "RT Octaver", &phase.octaverOn, [&d](bool) { d.stft.clearSpectra(); });
    rows.slider("Octave  ", &phase.octaveLevel, 0.0f, 1.0f, 0.5f, bipolar, h,
                "Level of octave up signal.");
    rows.slider("Base  ", &phase.baseLevel, 0.0f, 1.0f, 0.5f, bipolar, h,
                "Level of base normal signal.");
}
} // namespace

KIT_MENU CV_SELECTOR::buildOptionsMenu(int tab)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    KIT_MENU kit;
    if (!isTab(tab) || data == nullptr)
        return kit;
    menuItemHeight = 20;
    menuCloseFlag = false;
    auto& close = kit.add<OPTIONS_CLOSE_BUTTON>(menuItemWidth, 25, false, &menuCloseFlag);
    setHelp(close, forwardHelpText(*this, *data), "Close options menu.");
    kit.menu.addSeparator();

    switch (tab)
    {
    case curve_role::phase:
        addPhaseSection(kit);
        break;
    case curve_role::freq:
        addFreqSection(kit);
        break;
    case curve_role::corr:
        addCorrelatorSection(kit);
        break;
    case curve_role::dyna:
        addDynamicsSection(kit);
        break;
    case curve_role::shaper:
        addShaperSection(kit);
        break;
    default:
        addLfoSection(kit, tab - curve_role::lfo1);
        break;
    }
    return kit;
}

void CV_SELECTOR::showOptionsMenu(int tab)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // A click on the tab while a menu is open only closes that menu.
    if (kitMenuOpen && !closeAllMenus())
        return;
    if (!isTab(tab) || data == nullptr)
        return;

    reopenRequested = -1;
    auto kit = std::make_shared<KIT_MENU>(buildOptionsMenu(tab));
    if (auto* top = getTopLevelComponent())
        top->giveAwayKeyboardFocus();
    const auto options =
        juce::PopupMenu::Options()
            .withTargetScreenArea(
                localAreaToGlobal(cellArea[(size_t)tab]).getSmallestIntegerContainer())
            .withPreferredPopupDirection(juce::PopupMenu::Options::PopupDirection::upwards)
            .withParentComponent(editorWindowOf(*this));
    juce::Component::SafePointer<CV_SELECTOR> alive(this);
    kit->show(
        options, kit,
        [alive, tab](int)
        {
            // The editor may have closed while the menu was open.
            if (alive != nullptr && alive->reopenRequested == tab)
                alive->showOptionsMenu(tab);
        },
        showMenu);
}

void CV_SELECTOR::reopenAfterShow(int tab)
{
    // Rebuilding inside the item's handler would replace the items of the menu being shown: the
    // shown menu closes, and once it has, showOptionsMenu shows the new one.
    if (!kitMenuOpen)
        return;
    reopenRequested = tab;
    closeAllMenus();
}

void CV_SELECTOR::addPhaseSection(KIT_MENU& kit)
{
    auto& d = *data;
    OPTION_MENU_ROWS rows(kit, d, KIND_PHASE, forwardHelpText(*this, d), menuItemWidth);
    const int h = menuItemHeight;

    rows.separator();
    addPolarityRows(rows, h);
    rows.separator();
    addIirShifterRows(rows, h);
    rows.separator();
    addFirPhaseRows(rows, h);
    rows.separator();
    addOctaverRows(rows, h);
}

void CV_SELECTOR::addIirShifterRows(OPTION_MENU_ROWS& rows, int h)
{
    auto& shifter = rows.data.iirShifter;
    rows.add<zub_bool_onoff>(h, none, "If will process using the iir filter.", "IIR Shifter",
                             &shifter.isOn, nullptr);
    auto& type = rows.add<zub_combobox>(
        h, none,
        "TPT: topology preserved tansform: more stable and fast response. IIR: classic with "
        "resonance",
        " Type: ", &shifter.tapType, shifter.tapTypeNames, nullptr);
    // A changed count fades out, switches at the silence and fades back in: the item goes
    // through setPoles, which starts the fade only when the count really changes.
    rows.add<zub_sliderInt>(h, none,
                            "Number of stacked filters in serie, pilling up the phase shift for "
                            "more drastic effects, like poles/order.",
                            "Stack",
                            bindAccessors<int>([&shifter] { return shifter.poles.load(); },
                                               [&shifter](int v) { shifter.setPoles(v); }),
                            1, IIR_SHIFTER::maxStages, 4, false, nullptr);
    rows.slider("Hz", &shifter.params.freq, 20.0f, 800.0f, 50.0f, logarithmic, h,
                "Cutoff frequency of the APF filters.");
    iirTypeIsIir = shifter.tapType.load() == 1;
    auto& q = rows.slider("Q", &shifter.params.q, 0.01f, 4.0f, 0.7f, logarithmic, h,
                          "Q / resonance of the APF filters.");
    q.activeFlag = &iirTypeIsIir;
    type.onChoice = [this, &shifter, &q](int)
    {
        iirTypeIsIir = shifter.tapType.load() == 1;
        q.refresh();
    };
    rows.slider("Spread", &shifter.params.spread, -1.0f, 1.0f, 0.0f, bipolar, h,
                "Applies different frequency to L and R for adding stereo width effect.");
    rows.add<zub_bool>(h, none, "If will be affected by dry/wet.", "use dry/wet",
                       &shifter.useDryWet, nullptr);
    rows.add<zub_bool>(h, none, "If will process even if spectral engine is off.",
                       "even if spectra off", &shifter.evenIfSpectralOff, nullptr);
}

void CV_SELECTOR::addFreqSection(KIT_MENU& kit)
{
    auto& d = *data;
    auto& fft = d.fftSettings;
    auto& bands = fft.bandSplit;
    OPTION_MENU_ROWS rows(kit, d, KIND_FFT, forwardHelpText(*this, d), menuItemWidth);

    rows.header("Band Split");
    auto& lower = rows.add<BAND_EDGE_SLIDER>(25, none, {}, "Bass-Mids", bands, 0);
    auto& upper = rows.add<BAND_EDGE_SLIDER>(25, none, {}, "Mids-Hi", bands, 1);
    // The band rule: the edges stay in ascending order, "Bass-Mids" showing the lower and
    // "Mids-Hi" the higher of the two. The curve editor draws the edges over the spectrum.
    auto sortBands = [this, &bands, &lower, &upper]
    {
        bands.sortEdges();
        lower.refresh();
        upper.refresh();
        repaintCurveEditor();
    };
    lower.onChange = sortBands;
    upper.onChange = sortBands;
    rows.slider("Cross slope", &bands.crossSlope, 0.0f, 1.0f, 0.25f, linear, 25,
                "Crossover fft slope, how hard/smooth transition zone is.");
    rows.add<zub_bool_2_names>(menuItemHeight, none, "Bands transition shape linear/contant power.",
                               "constant power", &d.corro.crossShape, nullptr)
        .offText = "linear";
    rows.separator();

    rows.header("Eq");
    rows.slider("Max dB", &fft.eqMaxDb, 0.0f, 36.0f, 18.0f, linear, 25,
                "Eq  Maximum added dB value (when curve is at top) Rclic: dft: (+12 dB).",
                [&d] { d.updateCurveTables(curve_role::freq, -1); });
    rows.header("Screen");
    // The display reads the range as gains too.
    auto screenRange = [this, &fft]
    {
        fft.updateDerivedGains();
        repaintCurveEditor();
    };
    rows.slider("Max dB", &fft.maxScreenDb, -24.0f, 24.0f, 0.0f, bipolar, 25,
                "Range Maximum dB value (at top left of screen) Rclic: dft: (0 dB).", screenRange);
    rows.slider("Min dB", &fft.minScreenDb, -120.0f, -24.0f, -80.0f, linear, 25,
                "Range Minimum dB value (at bottom left of screen). Rclic: dft(-60 dB).",
                screenRange);
    auto& tilt = rows.add<zub_slider_Tilt>(
        25, linear, "Tilt factor. Rclic: dft (0.5 = -3 dB/oct constant power = flat pink noise).",
        "Tilt", &fft.tiltFactor, 0.0f, 1.0f, 0.5f, false,
        [this, &fft]
        {
            fft.tiltChanged.store(true);
            if (fft.onTiltChange)
                fft.onTiltChange();
            repaintCurveEditor();
        });
    tilt.bipolar = true;
    tilt.refresh();
    rows.separator();
    rows.slider("speed / avg", &fft.avgMagSpeed, 0.1f, 1.0f, 0.5f, logarithmic | noUndo, 25, {});
}

void CV_SELECTOR::addCorrelatorSection(KIT_MENU& kit)
{
    auto& d = *data;
    auto& corro = d.corro;
    OPTION_MENU_ROWS rows(kit, d, KIND_CORRO, forwardHelpText(*this, d), menuItemWidth);

    rows.header("Pre-process");
    rows.add<zub_dual_bool>(25, none, "Pre-phase invert polarity", "Inv L", "Inv R", &corro.invertL,
                            &corro.invertR, nullptr);
    rows.add<zub_bool_onoff>(25, none, "Add Haas stereo amplifying effect delaying R channel.",
                             "HAAS", &corro.useHaas, nullptr);
    rows.slider("haas ms", &corro.haasDelayMs, 1.0f, 40.0f, 10.0f, logarithmic, 25,
                "Delay length in samples");
    rows.separator();
    rows.slider("Mid / Side", &corro.msBalance, -1.0f, 1.0f, 0.0f, bipolar, 25,
                "Balance between M and S prior being processed.");
    rows.header("Process");
    rows.separator();
    rows.slider("Pan", &corro.pan, -1.0f, 1.0f, 0.0f, bipolar, 25,
                "Balance between L and R prior being processed.",
                [&corro] { corro.setPan(juce::jlimit(-1.0f, 1.0f, corro.pan.load())); });
    rows.add<zub_bool>(25, none, "What channel is used when forcing mono. off: L, on: R",
                       "Mono src: L/R", &corro.monoRefChan, nullptr);
    rows.separator();
    rows.slider("Speed / avg", &corro.avgSpeed, 0.1f, 1.0f, 0.15f, logarithmic, 25,
                "Visual average for slower speed.");
    rows.add<zub_bool>(25, none,
                       "Different viewing mode. if on, green: in phase, orange: out of phase.",
                       "Sym view type", &corro.viewTypeSym, [this](bool) { repaintCurveEditor(); });
    auto& subMax =
        rows.slider("Sub max Hz", &corro.subMaxHz, 30.0f, 800.0f, 200.0f, logarithmic, 25,
                    "Fader max sub bass Hz to inspect to, so it will average from 0 to defined Hz.",
                    [this] { repaintCurveEditor(); });
    subMax.decimals = 0;
    subMax.refresh();
    rows.separator();
    // The curve editor shows the side-chain view and its message.
    rows.add<zub_bool_2_names>(25, none,
                               "If off L vs R. if on compares (sound Vs Sidechain) monos for "
                               "phases correllation among the spectrum",
                               "SC vs Input monos", &corro.analyseSc,
                               [this](bool) { repaintCurveEditor(); })
        .offText = "L vs R";
}
