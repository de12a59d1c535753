/*
 * Gives each stored key one juce::Identifier whose text is its C++ name, and groups numbered and
 * related keys into arrays indexed by the role numbers of roles.h, so code can write
 * KEYS::cv[curve_role::dyna] or KEYS::pt[i]. The arrays built by the helpers are filled when the
 * program's statics are initialised. Alongside them are the display label tables for mod
 * destinations and sources, tabs, sync rates, FFT sizes, hop sizes, windows and notes, each
 * ordered to match the index it labels.
 */
#pragma once
// State keys, key arrays and label tables shared by the engine, the state code and the editor.
// Every text here is stored in host sessions and preset files: never edit one.

#include "basics/roles.h"
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <array>

namespace KEYS
{
// Stringizes the token, so KESTRUN_KEY(X_GRID) defines KEYS::X_GRID with the text "X_GRID":
// renaming a key renames what is stored. The macro is undefined after the list, so it stays local
// to this file.
#define KESTRUN_KEY(name) inline const juce::Identifier name{#name};
// tree and node types
KESTRUN_KEY(pgm_node)
KESTRUN_KEY(init_node)
KESTRUN_KEY(main)
KESTRUN_KEY(switcher)
KESTRUN_KEY(curves)
KESTRUN_KEY(lfos)
KESTRUN_KEY(phase)
KESTRUN_KEY(tap)
KESTRUN_KEY(fft)
KESTRUN_KEY(corro)
KESTRUN_KEY(shaper)
KESTRUN_KEY(scope)
KESTRUN_KEY(master)
KESTRUN_KEY(input)
KESTRUN_KEY(dyna)
KESTRUN_KEY(recorder)
KESTRUN_KEY(env)
KESTRUN_KEY(MODS)
KESTRUN_KEY(bands)
KESTRUN_KEY(band_0)
KESTRUN_KEY(band_1)
KESTRUN_KEY(band_2)
KESTRUN_KEY(cv_phase)
KESTRUN_KEY(cv_mag)
KESTRUN_KEY(cv_corr)
KESTRUN_KEY(cv_dyna)
KESTRUN_KEY(cv_shaper)
KESTRUN_KEY(cv_lfo1)
KESTRUN_KEY(cv_lfo2)
KESTRUN_KEY(lfo_0)
KESTRUN_KEY(lfo_1)
// root
KESTRUN_KEY(VERSION)
KESTRUN_KEY(MINIMAL_MODE)
KESTRUN_KEY(DRY_WET_GLOBAL)
KESTRUN_KEY(REMOVE_LATENCY)
KESTRUN_KEY(GLOBAL_LATENCY)
KESTRUN_KEY(OPTI_REPAINT)
KESTRUN_KEY(FRAME_MODULO)
KESTRUN_KEY(SPECTRO_GAIN)
KESTRUN_KEY(USE_GRADIENTS)
// Host sessions only: written by the host save, read by the host restore.
KESTRUN_KEY(GLOBAL_BYPASS)
// "main"
KESTRUN_KEY(LAST_SIZE_X)
KESTRUN_KEY(LAST_SIZE_Y)
// slots and switcher
KESTRUN_KEY(SLOT_NAME)
KESTRUN_KEY(SLOT_COLOR)
KESTRUN_KEY(USE_MIDI_IN)
KESTRUN_KEY(selected_id)
// curves and points
KESTRUN_KEY(IS_ON)
KESTRUN_KEY(DRY_WET)
KESTRUN_KEY(size)
KESTRUN_KEY(X_GRID)
KESTRUN_KEY(Y_GRID)
KESTRUN_KEY(X)
KESTRUN_KEY(Y)
KESTRUN_KEY(seg_type)
KESTRUN_KEY(prm_0)
KESTRUN_KEY(prm_1)
KESTRUN_KEY(prm_2)
KESTRUN_KEY(prm_3)
// lfos
KESTRUN_KEY(Audio_Src_CHOICE)
KESTRUN_KEY(SHOW_TRANSPORT)
KESTRUN_KEY(SC_LISTEN)
KESTRUN_KEY(LOOK_HEAD_MS)
KESTRUN_KEY(SMOOTH_MS)
KESTRUN_KEY(VISUALIZE_ENV)
KESTRUN_KEY(SHOW_SCOPE_IN_BG)
KESTRUN_KEY(SYNC_CHOICE)
KESTRUN_KEY(TRIG_MODE_CHOICE)
// env
KESTRUN_KEY(GAIN)
KESTRUN_KEY(ATTACK_MS)
KESTRUN_KEY(RELEASE_MS)
KESTRUN_KEY(INVERTED)
KESTRUN_KEY(USE_PRE_FILTER)
KESTRUN_KEY(TYPE_CHOICE)
KESTRUN_KEY(FREQ)
KESTRUN_KEY(Q)
// recorder
KESTRUN_KEY(DATAS_SIZE)
KESTRUN_KEY(DATAS)
// fft and bands
KESTRUN_KEY(EQ_max_db)
KESTRUN_KEY(min_screen_db)
KESTRUN_KEY(max_screen_db)
KESTRUN_KEY(tilt_factor)
KESTRUN_KEY(avg_mag_speed)
KESTRUN_KEY(FFT_SIZE_CHOICE)
KESTRUN_KEY(HOP_SIZE_CHOICE)
KESTRUN_KEY(WIN_CHOICE)
KESTRUN_KEY(IS_MONO)
KESTRUN_KEY(cutoff_fader)
KESTRUN_KEY(cross_slope)
KESTRUN_KEY(Hz)
// tap
KESTRUN_KEY(TAP_TYPE)
KESTRUN_KEY(SPREAD)
KESTRUN_KEY(USE_IIR_DW)
KESTRUN_KEY(EVEN_IF_SPECTRAL_OFF)
KESTRUN_KEY(POLES)
// phase
KESTRUN_KEY(fir_on)
KESTRUN_KEY(general_L)
KESTRUN_KEY(general_R)
KESTRUN_KEY(depth_mult)
KESTRUN_KEY(invert_L)
KESTRUN_KEY(invert_R)
KESTRUN_KEY(LR_link)
KESTRUN_KEY(octaver_on)
KESTRUN_KEY(octave_level)
KESTRUN_KEY(base_level)
// corro
KESTRUN_KEY(ANALYSE_SC)
KESTRUN_KEY(VIEW_TYPE_SYM)
KESTRUN_KEY(MONO_REF_CHAN)
KESTRUN_KEY(AVG_SPEED)
KESTRUN_KEY(sub_max_hz)
KESTRUN_KEY(CROSS_SHAPE)
KESTRUN_KEY(USE_HAAS)
KESTRUN_KEY(HAAS_DELAY_MS)
KESTRUN_KEY(PAN)
// dyna
KESTRUN_KEY(DYNA_IN_DB)
KESTRUN_KEY(DYNA_ATTACK_MS)
KESTRUN_KEY(DYNA_HOLD_MS)
KESTRUN_KEY(DYNA_RELEASE_MS)
KESTRUN_KEY(DYNA_MAKE_UP)
KESTRUN_KEY(DYNA_AMOUNT)
KESTRUN_KEY(DYNA_OUT_DB)
KESTRUN_KEY(DYNA_PEAK_RMS)
KESTRUN_KEY(HI_Q_BEZIER)
// shaper
KESTRUN_KEY(In_gain_DB)
KESTRUN_KEY(Out_gain_DB)
KESTRUN_KEY(Auto_comp_cv)
KESTRUN_KEY(ovr_factor)
// gain stages
KESTRUN_KEY(VOL)
KESTRUN_KEY(MUTE)
KESTRUN_KEY(LM_is_on)
KESTRUN_KEY(LM_thr)
KESTRUN_KEY(LM_release)
KESTRUN_KEY(LM_attack)
// scope
KESTRUN_KEY(CHAN_CHOICE)
KESTRUN_KEY(SCALE)
KESTRUN_KEY(SHOW_MAIN)
KESTRUN_KEY(SHOW_SC)
KESTRUN_KEY(SHOW_SUM)
KESTRUN_KEY(HZ_MODE)
#undef KESTRUN_KEY

namespace detail
{
// Builds N keys as the prefix plus the index in decimal with no padding, e.g. prefix "pt_" and N
// 128 give "pt_0" to "pt_127".
template <size_t N> std::array<juce::Identifier, N> numbered(const char* prefix)
{
    std::array<juce::Identifier, N> keys;
    for (size_t i = 0; i < N; ++i)
        keys[i] = juce::Identifier(juce::String(prefix) + juce::String((int)i));
    return keys;
}

// "MODS.VOL.AFFECTS", "MODS.VOL.vmin", "MODS.VOL.vmax", ... in destination order.
inline std::array<juce::Identifier, 30> modKeys()
{
    // Kept in the same destination order as modDestNames, though a key word can differ from its
    // label (MAG is shown as Freq, PHA as Phase).
    static const char* words[] = {"VOL",    "MAG", "SUB",  "MID",    "HI",
                                  "CUTOFF", "PHA", "CORR", "SHAPER", "DRIVE"};
    static const char* suffixes[] = {"AFFECTS", "vmin", "vmax"};
    std::array<juce::Identifier, 30> keys;
    // Index d*3+s, e.g. destination 5 (CUTOFF) with suffix 2 gives keys[17] = "MODS.CUTOFF.vmax";
    // the bounds 10 and 3 fill exactly the 30 entries.
    for (int d = 0; d < 10; ++d)
        for (int s = 0; s < 3; ++s)
            keys[(size_t)(d * 3 + s)] =
                juce::Identifier(juce::String("MODS.") + words[d] + "." + suffixes[s]);
    return keys;
}
} // namespace detail

// Ordered as curve_role, so the freq curve's key is cv_mag: cv[curve_role::freq] is "cv_mag".
inline const std::array<juce::Identifier, curve_role::count> cv{
    cv_phase, cv_mag, cv_corr, cv_dyna, cv_shaper, cv_lfo1, cv_lfo2};
// sub_pgm_0 to sub_pgm_11, one per program slot.
inline const std::array<juce::Identifier, kestrun_limits::slotCount> sub_pgm =
    detail::numbered<kestrun_limits::slotCount>("sub_pgm_");
inline const std::array<juce::Identifier, 2> lfo{lfo_0, lfo_1};
// One key per point index, pt_0 to pt_127.
inline const std::array<juce::Identifier, 128> pt = detail::numbered<128>("pt_");
inline const std::array<juce::Identifier, 3> band{band_0, band_1, band_2};
// Index = destination * 3 + {0 AFFECTS, 1 vmin, 2 vmax}.
inline const std::array<juce::Identifier, 30> mods = detail::modKeys();
} // namespace KEYS

// Labels for the destinations of KEYS::mods, index for index.
inline const juce::StringArray modDestNames{"Vol",    "Freq",  "Sub",  "Mid",    "Hi",
                                            "Cutoff", "Phase", "Corr", "Shaper", "Drive"};
inline const juce::StringArray modSourceNames{"Lfo1", "Lfo2", "Rec", "Env"};
// Seven labels in curve_role order, one per curve tab.
inline const juce::StringArray tabNames{"Phase",  "Freq",  "Correlator", "Dynamics",
                                        "Shaper", "Lfo 1", "Lfo 2"};
// Pairs by index with syncRateBeats; entry 10, "beat", is the 1.0 that findSyncBeatIndex looks
// for. The trailing spaces in "2/3 " and "1.5 " are part of the text.
inline const juce::StringArray syncRateNames{"1/128", "1/96", "1/64", "1/48", "1/32",   "1/24",
                                             "1/16",  "1/12", "1/8",  "1/6",  "beat",   "1/3",
                                             "1/2",   "2/3 ", "bar",  "1.5 ", "2 bars", "4 bars"};
// Cycle lengths in beats. Two entries are kept as they always were ("1/96" and "1.5 "),
// because stored programs were tuned against them.
inline constexpr float syncRateBeats[kestrun_limits::syncRateCount] = {
    0.03125f, 0.016666f, 0.0625f,   0.083333f, 0.125f,   0.16666f, 0.25f,   0.33333f, 0.5f,
    0.6666f,  1.0f,      1.333333f, 2.0f,      2.66666f, 4.0f,     5.3333f, 8.0f,     16.0f};
// Six sizes, 512 to 16k, the powers of two from minFftSize to maxFftSize.
inline const juce::StringArray fftSizeNames{"512", "1k", "2k", "4k", "8k", "16k"};
inline const juce::StringArray hopSizeNames{"32", "64", "128", "256", "512", "1k", "2k", "4k"};
inline const juce::StringArray windowNames{"RECT", "TRI", "HANN", "HAMMING", "BLACKMAN"};
// Each note name is two characters, with naturals padded by an underscore.
inline constexpr const char* noteNames[12] = {"C_", "C#", "D_", "D#", "E_", "F_",
                                              "F#", "G_", "G#", "A_", "A#", "B_"};
// Letters, digits, minus, plus, underscore, dot and space.
inline const juce::String legalNameChars{
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-+_. "};
