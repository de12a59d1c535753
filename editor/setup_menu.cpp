// The toolbar's Setup menu: spectral framing, latency, graphics, Auto Bypass and Keystrokes.

#include "core/data_manager.h"
#include "kit/kit_window.h"
#include "editor/forward_help_text.h"
#include "editor/pgm_toolbar.h"
#include "kit/zub_bools.h"
#include "kit/zub_buttons.h"
#include "kit/zub_choosers.h"
#include "kit/zub_combobox.h"
#include "kit/zub_sliders.h"

namespace
{
// Every item of both menus is 150 by 25 pixels; only the Close item is taller, at 30.
constexpr int itemWidth = 150, itemHeight = 25, closeHeight = 30;

// "Input latency" shows the stored value minus one; a stored 0 (the engine's default, below
// the slider's range) shows as 0 rather than -1, and showing it never rewrites it.
class LATENCY_SLIDER : public zub_sliderInt
{
  public:
    // The bound range is 1 to 65536 in steps of 1, so a stored value is never moved below 1 by a
    // gesture; a stored 0 is only shown, never clamped on construction.
    LATENCY_SLIDER(const juce::String& label, zub_binding<int> bound)
        : zub_sliderInt(label, std::move(bound), 1, 65536, 1, true, nullptr)
    {
        // The offset is set before showValue runs here, and inside this class's constructor body
        // the virtual call resolves to the override below, so the very first text already
        // subtracts it.
        displayOffset = 1;
        showValue();
    }

  protected:
    void showValue() override
    {
        zub_sliderInt::showValue();
        // The text is rebuilt after the base class has set its own: stored 128 shows "127", stored
        // 1 shows "0", and stored 0 also shows "0" because of the floor at zero.
        valueText =
            juce::String(juce::jmax((juce::int64)value.get() - displayOffset, (juce::int64)0));
    }
};
} // namespace

// A linear search of the hop list for an exact size; returns -1 when the size is absent.
int PGM_TOOLBAR::hopIndexOf(int size)
{
    const auto& hops = STFT_SETTINGS::hopSizes;
    for (size_t i = 0; i < hops.size(); ++i)
        if (hops[i] == size)
            return (int)i;
    return -1;
}

// Each control is bound by pointer to a field of DATA_MANAGER, so a gesture writes straight into
// the engine's data. The FFT, latency, Auto Bypass and Keystrokes items go to the main kit, and
// the UI items to the graphics kit, which is hung under the main menu as a submenu.
SETUP_MENU PGM_TOOLBAR::buildSetupMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    jassert(data != nullptr);
    auto& d = *data;
    auto& fft = d.fftSettings;
    const auto help = forwardHelpText(*this, d);
    SETUP_MENU setup;
    auto& kit = setup.main;

    auto& close = kit.add<zub_button_close>(itemWidth, closeHeight, false, "Close",
                                            &setupMenuCloseFlag, [] { closeAllMenus(); });
    setHelp(close, help, "Close FFT options menu.");

    kit.menu.addSectionHeader("Spectral ");
    auto& fftSize = kit.add<zub_combobox>(itemWidth, itemHeight, false,
                                          " FFT: ", &fft.fftSizeChoice, fftSizeNames, nullptr);
    setHelp(fftSize, help,
            "FFT size. higher = better frequency vs lower = better time resolutions.");
    auto& hop = kit.add<zub_combobox>(itemWidth, itemHeight, false, " Window: ", &fft.hopSizeChoice,
                                      hopSizeNames, nullptr);
    setHelp(hop, help,
            "How often fft is recomputed, should be lower than fft size. Smaller = higher timing "
            "precision, at CPU cost.");
    auto& overlap = kit.add<zub_infoInt>(itemWidth, itemHeight, false, "overlap x:", &fft.overlap);
    setHelp(overlap, help, "gives the info of nb of overlap fft frames. Recommended 4-32x");
    // The undo step is stored on the press, so it holds the FFT settings from before the choice
    // that the press leads to.
    fftSize.onMouseDown = [this] { recordFftUndo(); };
    // Choosing a size can rewrite both the hop choice and the overlap, so both displays are
    // refreshed after the engine request.
    fftSize.onChoice = [this, &hop, &overlap](int choice)
    {
        onFftSizeChosen(choice);
        overlap.refresh();
        hop.refresh();
    };
    // A hop change can alter the overlap, so its display is refreshed.
    hop.onChoice = [this, &overlap](int choice)
    {
        onHopSizeChosen(choice);
        overlap.refresh();
    };
    kit.menu.addSeparator();

    kit.menu.addSectionHeader("Latency");
    auto& latency =
        kit.add<LATENCY_SLIDER>(itemWidth, itemHeight, false, "Input latency", &d.globalLatency);
    setHelp(latency, help, "Compensate input latency if needed.");
    auto& minimum = kit.add<zub_bool>(itemWidth, itemHeight, false, "Minimum Latency",
                                      &d.removeLatency, nullptr);
    setHelp(minimum, help, "Removes FFT latency if spectral engine is not used");
    kit.menu.addSeparator();

    auto& g = setup.graphics;
    g.menu.addSectionHeader("UI");
    auto& optimise =
        g.add<zub_bool>(itemWidth, itemHeight, false, "Optimize paint", &d.optiRepaint, nullptr);
    setHelp(optimise, help, "Optimize repaint areas, disable if experiencing draw missed parts.");
    auto& fps = g.add<zub_sliderInt>(itemWidth, itemHeight, false, "FPS redux", &d.frameModulo, 1,
                                     8, 1, false, [] {});
    setHelp(fps, help, "How often redraws are made. each n frames, incr if slow gpu/computer.");
    auto& spectro =
        g.add<zub_slider>(itemWidth, itemHeight, false, "Spectro gain", &d.spectrogram.spectroGain,
                          0.25f, 4.0f, 1.0f, false, nullptr);
    setHelp(spectro, help, "Visual gain of spectrogram.");
    auto& gradients = g.add<zub_bool>(itemWidth, itemHeight, false, "Use gradients",
                                      &d.useGradients, [this](bool) { onGradientsChanged(); });
    setHelp(gradients, help,
            "Ui will use gradients. can disable for potentially faster drawing response.");
    auto& showFps = g.add<zub_bool>(itemWidth, itemHeight, false, "Show FPS", &d.showFps, nullptr);
    setHelp(showFps, help, "Show FPS.");
    // The submenu refers to the graphics kit's items, which is why both kits travel together in
    // one SETUP_MENU.
    kit.menu.addSubMenu("Graphics", g.menu, true);
    kit.menu.addSeparator();

    auto& autoBypass =
        kit.add<zub_bool>(itemWidth, itemHeight, false, "Auto Bypass", &d.autoBypass, nullptr);
    setHelp(autoBypass, help,
            "if on plugin will auto bypass when stopping daw transport and re-engage on re-start.");
    kit.menu.addSeparator();

    auto& keys = kit.add<zub_bool>(itemWidth, itemHeight, false, "Keystrokes", &d.keystrokes,
                                   [this](bool) { onKeystrokesChanged(); });
    setHelp(keys, help, "if plugin receives keystrokes shortcuts");
    kit.menu.addSeparator();
    return setup;
}

void PGM_TOOLBAR::showSetupMenu()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (data == nullptr)
        return;
    // Cleared before the build so the Close item, which is bound to this flag, starts unraised.
    setupMenuCloseFlag = false;
    // Held by a shared pointer that is handed to show, so the items and the references captured by
    // their callbacks stay alive after this function returns.
    auto setup = std::make_shared<SETUP_MENU>(buildSetupMenu());
    const auto options = juce::PopupMenu::Options()
                             .withTargetComponent(this)
                             .withTargetScreenArea(localAreaToGlobal(setupBox.toNearestInt()))
                             .withParentComponent(editorWindowOf(*this));
    // The toolbar may be deleted while the menu is open; the close callback repaints only if it
    // still exists.
    juce::Component::SafePointer<PGM_TOOLBAR> alive(this);
    setup->main.show(options, setup,
                     [alive](int)
                     {
                         if (alive != nullptr)
                             alive->repaint();
                     });
}

// The choice is clamped, the hop choice is kept if it is smaller than the new size, and the
// overlap is size / hop. With n 1024 and hop 256 the overlap is 4; with hop 2048 the hop falls
// back to n / 2 and the overlap to 2.
void PGM_TOOLBAR::onFftSizeChosen(int choice)
{
    auto& fft = data->fftSettings;
    const int i = juce::jlimit(0, STFT_SETTINGS::numFftSizes - 1, choice);
    const int n = STFT_SETTINGS::fftSizeOfChoice(i);
    fft.fftSizeChoice.store(i, std::memory_order_relaxed);
    // A stored hop choice outside the list is taken as the nearest entry.
    const int hopChoice = juce::jlimit(0, STFT_SETTINGS::numHopSizes - 1,
                                       fft.hopSizeChoice.load(std::memory_order_relaxed));
    fft.hopSizeChoice.store(hopChoice, std::memory_order_relaxed);
    const int hop = STFT_SETTINGS::hopSizes[(size_t)hopChoice];
    int overlap = n / hop;
    if (hop >= n)
    {
        fft.hopSizeChoice.store(hopIndexOf(n / 2), std::memory_order_relaxed);
        overlap = 2;
    }
    fft.overlap = overlap;
    int pendingSize = 0, pendingOverlap = 0, window = 0;
    // Only the window is used from the engine's target, so the request changes the size and the
    // overlap and keeps the window.
    data->stft.getTargetSettings(pendingSize, pendingOverlap, window);
    data->stft.requestSettings(n, overlap, window);
}

// The overlap is the target size divided by the hop: with n 2048 and hop 512 it is 4. A hop of n
// or more is replaced by n / 2, with overlap 2.
void PGM_TOOLBAR::onHopSizeChosen(int choice)
{
    auto& fft = data->fftSettings;
    const int j = juce::jlimit(0, STFT_SETTINGS::numHopSizes - 1, choice);
    fft.hopSizeChoice.store(j, std::memory_order_relaxed);
    const int hop = STFT_SETTINGS::hopSizes[(size_t)j];
    // The size the engine is heading for: an FFT change made just before may still be pending.
    int n = 0, pendingOverlap = 0, window = 0;
    data->stft.getTargetSettings(n, pendingOverlap, window);
    int overlap = 2;
    if (hop < n)
        overlap = n / hop;
    else
        fft.hopSizeChoice.store(hopIndexOf(n / 2), std::memory_order_relaxed);
    fft.overlap = overlap;
    data->stft.requestSettings(n, overlap, window);
}

void PGM_TOOLBAR::recordFftUndo()
{
    // One undo step of the KIND_FFT settings, taken before the change.
    data->pgm.storeUndoStep(KIND_FFT);
}

void PGM_TOOLBAR::onGradientsChanged()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (auto* window = editorWindowOf(*this))
        window->repaint();
    repaint();
    // The scope keeps its picture and redraws only the new audio unless told otherwise.
    raise(data->scopeFullRepaint);
}

void PGM_TOOLBAR::onKeystrokesChanged()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (auto* window = editorWindowOf(*this))
        window->setWantsKeyboardFocus(data->keystrokes);
}
