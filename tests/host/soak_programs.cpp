/*
 * Builds random plug-in programs for soak runs, all from one juce::Random passed in, so the same
 * seed and the same order of calls give the same output. planSegment draws a SegmentPlan: a focus
 * module stepping with the index, plus sample rate, tempo, bus layouts, FFT choices and block
 * pattern. writeProgram turns that plan into the state XML, with the focus module and twelve MIDI
 * switcher slots drawn afresh. nextBlockSize, changeFftSettings and damageState are called along a
 * segment to vary block sizes, re-pick the FFT and corrupt attributes. automationLanes lists the
 * parameters to automate.
 */
#include "soak_programs.h"

#include <cmath>
#include <initializer_list>

namespace kestrun::host::test::soak
{
namespace
{

using CS = juce::AudioChannelSet;

// Modulation destination keys; writeRoutes writes each one as "MODS.<key>.AFFECTS" with optional
// "vmin"/"vmax".
constexpr std::array<const char*, 10> destinations{"VOL", "MAG",    "SUB",  "MID",    "HI",
                                                   "PHA", "CUTOFF", "CORR", "SHAPER", "DRIVE"};
// Element names under "main/curves", indexed by the Curve values below, so both lists must keep
// the same order.
constexpr std::array<const char*, 7> curveKeys{"cv_phase",  "cv_mag",  "cv_corr", "cv_dyna",
                                               "cv_shaper", "cv_lfo1", "cv_lfo2"};
enum Curve
{
    cvPhase,
    cvMag,
    cvCorr,
    cvDyna,
    cvShaper,
    cvLfo1,
    cvLfo2
};

// nextFloat is in [0, 1), so the result lies in [lo, hi).
float uniform(juce::Random& random, float lo, float hi)
{
    return lo + (hi - lo) * random.nextFloat();
}

// Log-uniform, for times, frequencies and Q.
float logUniform(juce::Random& random, float lo, float hi)
{
    // Needs lo > 0. For example lo 20, hi 800 and a draw of 0.5 give 20·sqrt(40) ≈ 126.5.
    return lo * std::pow(hi / lo, random.nextFloat());
}

bool chance(juce::Random& random, float probability)
{
    // A probability of 0 is never true and 1 is always true, because nextFloat stays below 1.
    return random.nextFloat() < probability;
}

// The element at a '/'-separated path below `root`, created where missing.
juce::XmlElement& node(juce::XmlElement& root, const juce::String& path)
{
    // Takes the first child of each name and creates it when absent, so repeated calls on one path
    // reach the same element.
    auto* at = &root;
    for (const auto& name : juce::StringArray::fromTokens(path, "/", ""))
    {
        auto* child = at->getChildByName(name);
        at = child != nullptr ? child : at->createNewChildElement(name);
    }
    return *at;
}

void set(juce::XmlElement& root, const juce::String& path,
         std::initializer_list<std::pair<const char*, juce::var>> attributes)
{
    // Each value is written as its juce::var text, replacing any attribute of that name.
    auto& element = node(root, path);
    for (const auto& [key, value] : attributes)
        element.setAttribute(key, value.toString());
}

// A curve of 2..8 main points with random heights, shapes and tangents. Transfer curves (the
// dynamics and the shaper) start at x 0, sometimes away from y 0, which the engine pins.
void writeCurve(juce::XmlElement& main, int curve, juce::Random& random, bool on)
{
    // Old points are deleted first, so a curve that had more points before keeps none of them.
    auto& element = node(main, juce::String("curves/") + curveKeys[(size_t)curve]);
    element.deleteAllChildElements();
    const bool transfer = curve == cvDyna || curve == cvShaper;
    // There are 2..8 main points. Each main point but the last is followed by two control points,
    // so 4 main points give size 10.
    const int mainPoints = 2 + random.nextInt(7);
    const int size = 3 * mainPoints - 2;
    element.setAttribute("IS_ON", on ? 1 : 0);
    element.setAttribute("DRY_WET", chance(random, 0.7f) ? 1.0 : (double)random.nextFloat());
    element.setAttribute("size", size);

    // Evenly spaced, e.g. 4 points sit at 0, 1/3, 2/3, 1.
    std::vector<float> xs((size_t)mainPoints);
    for (int m = 0; m < mainPoints; ++m)
        xs[(size_t)m] = (float)m / (float)(mainPoints - 1);
    // Each inner point moves by at most 0.3/mainPoints. It is clamped to at least 0.001 past the
    // already-moved previous point and at most 0.999, so x stays increasing and the last point
    // stays at 1. Transfer curves keep even spacing.
    if (!transfer && chance(random, 0.5f)) // inner points moved, kept in order
        for (int m = 1; m < mainPoints - 1; ++m)
            xs[(size_t)m] =
                juce::jlimit(xs[(size_t)m - 1] + 0.001f, 0.999f,
                             xs[(size_t)m] + uniform(random, -0.3f, 0.3f) / (float)mainPoints);

    // A transfer curve starts at y 0 seven times in ten, otherwise at up to 0.5. Its later points
    // lie within 0.2 of y = x six times in ten; all other heights are uniform.
    auto height = [&](int mainIndex)
    {
        if (transfer && mainIndex == 0)
            return chance(random, 0.7f) ? 0.0f : uniform(random, 0.0f, 0.5f);
        if (transfer && chance(random, 0.6f)) // near the diagonal, so the level stays sane
            return juce::jlimit(0.0f, 1.0f, xs[(size_t)mainIndex] + uniform(random, -0.2f, 0.2f));
        return random.nextFloat();
    };

    // Index i%3 == 0 is the main point of segment i/3; the other two are that segment's control
    // points. For example, i 4 is the first control point of segment 1. The last index is
    // 3·(mainPoints−1), a main point, so xs[segment + 1] is never read past the end.
    for (int i = 0; i < size; ++i)
    {
        auto* point = element.createNewChildElement("pt_" + juce::String(i));
        const int segment = i / 3;
        if (i % 3 == 0)
        {
            point->setAttribute("X", (double)xs[(size_t)segment]);
            point->setAttribute("Y", (double)height(segment));
            // seg_type is drawn from 0..8; only types 4..7 get the four prm_ values.
            const int type = random.nextInt(9);
            point->setAttribute("seg_type", type);
            if (type >= 4 && type <= 7)
                for (int p = 0; p < 4; ++p)
                    point->setAttribute("prm_" + juce::String(p), (double)random.nextFloat());
        }
        else
        {
            // The first control point lies 5–50% along the segment and the second 50–95%, so both
            // lie inside it, in order.
            const float x0 = xs[(size_t)segment], x3 = xs[(size_t)segment + 1];
            const float t =
                (i % 3 == 1) ? uniform(random, 0.05f, 0.5f) : uniform(random, 0.5f, 0.95f);
            point->setAttribute("X", (double)(x0 + t * (x3 - x0)));
            point->setAttribute("Y", (double)random.nextFloat());
        }
    }
}

// Routes one source to a few destinations with random ranges.
void writeRoutes(juce::XmlElement& main, const juce::String& sourcePath, juce::Random& random,
                 float routeProbability)
{
    // A destination left unrouted gets AFFECTS 0 but keeps any vmin/vmax it held before.
    auto& mods = node(main, sourcePath + "/MODS");
    for (const char* destination : destinations)
    {
        const juce::String prefix = juce::String("MODS.") + destination + ".";
        const bool routed = chance(random, routeProbability);
        mods.setAttribute(prefix + "AFFECTS", routed ? 1 : 0);
        if (routed)
        {
            mods.setAttribute(prefix + "vmin", (double)uniform(random, -1.0f, 0.5f));
            mods.setAttribute(prefix + "vmax", (double)uniform(random, 0.0f, 1.0f));
        }
    }
}

// The phase curve is always on. Half the time the right channel copies the left angle and LR_link
// is set.
void writePhase(juce::XmlElement& main, juce::Random& random, bool octaver)
{
    writeCurve(main, cvPhase, random, true);
    const float left = uniform(random, -180.0f, 180.0f);
    const bool linked = chance(random, 0.5f);
    set(main, "phase",
        {{"fir_on", chance(random, 0.8f)},
         {"general_L", left},
         {"general_R", linked ? left : uniform(random, -180.0f, 180.0f)},
         {"LR_link", linked},
         {"depth_mult", logUniform(random, 1.0f, 1000.0f)},
         {"invert_L", chance(random, 0.3f)},
         {"invert_R", chance(random, 0.3f)},
         {"octaver_on", octaver || chance(random, 0.2f)},
         {"octave_level", random.nextFloat()},
         {"base_level", random.nextFloat()}});
    set(main, "tap",
        {{"IS_ON", chance(random, 0.8f)},
         {"TAP_TYPE", random.nextInt(2)},
         {"POLES", 1 + random.nextInt(32)},
         {"FREQ", logUniform(random, 20.0f, 800.0f)},
         {"Q", logUniform(random, 0.01f, 4.0f)},
         {"SPREAD", uniform(random, -1.0f, 1.0f)},
         {"USE_IIR_DW", chance(random, 0.5f)},
         {"EVEN_IF_SPECTRAL_OFF", chance(random, 0.5f)}});
}

// band_1 is band_0 times 1..30, capped at 20000. Since band_0 is at most 2000, band_1 is never
// below it; e.g. 1000 × 25 is capped to 20000.
void writeFreq(juce::XmlElement& main, juce::Random& random)
{
    writeCurve(main, cvMag, random, true);
    const float low = logUniform(random, 20.0f, 2000.0f);
    set(main, "fft",
        {{"EQ_max_db", uniform(random, 0.0f, 36.0f)},
         {"cutoff_fader", uniform(random, -1.0f, 1.0f)}});
    set(main, "fft/bands", {{"cross_slope", random.nextFloat()}});
    set(main, "fft/bands/band_0", {{"Hz", low}});
    set(main, "fft/bands/band_1",
        {{"Hz", juce::jmin(20000.0f, low * logUniform(random, 1.0f, 30.0f))}});
}

// PAN is exactly centred three times in ten, otherwise drawn from -1..1.
void writeCorr(juce::XmlElement& main, juce::Random& random)
{
    writeCurve(main, cvCorr, random, true);
    set(main, "corro",
        {{"USE_HAAS", chance(random, 0.6f)},
         {"HAAS_DELAY_MS", logUniform(random, 1.0f, 40.0f)},
         {"PAN", chance(random, 0.3f) ? 0.0f : uniform(random, -1.0f, 1.0f)},
         {"ANALYSE_SC", chance(random, 0.5f)},
         {"CROSS_SHAPE", chance(random, 0.5f)},
         {"MONO_REF_CHAN", chance(random, 0.5f)},
         {"invert_L", chance(random, 0.2f)},
         {"invert_R", chance(random, 0.2f)},
         {"sub_max_hz", logUniform(random, 30.0f, 800.0f)},
         {"AVG_SPEED", logUniform(random, 0.1f, 1.0f)}});
}

// The input and output gains span ±6.02 dB, and the times are drawn log-uniform.
void writeDyna(juce::XmlElement& main, juce::Random& random)
{
    writeCurve(main, cvDyna, random, true);
    set(main, "dyna",
        {{"DYNA_IN_DB", uniform(random, -6.02f, 6.02f)},
         {"DYNA_ATTACK_MS", logUniform(random, 0.01f, 30.0f)},
         {"DYNA_HOLD_MS", logUniform(random, 0.1f, 30.0f)},
         {"DYNA_RELEASE_MS", logUniform(random, 1.0f, 300.0f)},
         {"DYNA_MAKE_UP", chance(random, 0.5f)},
         {"DYNA_AMOUNT", random.nextFloat()},
         {"DYNA_OUT_DB", uniform(random, -6.02f, 6.02f)},
         {"DYNA_PEAK_RMS", chance(random, 0.5f)},
         {"HI_Q_BEZIER", chance(random, 0.3f)}});
}

// Nine times in ten the factor is 0..3; otherwise it is -1 or 4..8 with equal odds.
void writeShaper(juce::XmlElement& main, juce::Random& random)
{
    writeCurve(main, cvShaper, random, true);
    // Now and then a factor outside 0..3, as an old or damaged session may hold.
    const int factor = chance(random, 0.1f) ? (chance(random, 0.5f) ? -1 : 4 + random.nextInt(5))
                                            : random.nextInt(4);
    set(main, "shaper",
        {{"In_gain_DB", uniform(random, -24.0f, 24.0f)},
         {"Out_gain_DB", uniform(random, -12.0f, 12.0f)},
         {"Auto_comp_cv", chance(random, 0.5f)},
         {"ovr_factor", factor},
         {"HI_Q_BEZIER", chance(random, 0.3f)}});
}

// Both LFO curves are written and switched on; each LFO gets a sync choice from 0..17 and routes
// at probability 0.35.
void writeLfos(juce::XmlElement& main, juce::Random& random, bool midiTriggered)
{
    writeCurve(main, cvLfo1, random, true);
    writeCurve(main, cvLfo2, random, true);
    for (int lfo = 0; lfo < 2; ++lfo)
    {
        const juce::String path = "lfos/lfo_" + juce::String(lfo);
        // The trigger mode is 0..2, but LFO 0 is forced to mode 1 when the plan asks for a
        // MIDI-triggered LFO.
        int mode = random.nextInt(3);
        if (midiTriggered && lfo == 0)
            mode = 1;
        set(main, path, {{"SYNC_CHOICE", random.nextInt(18)}, {"TRIG_MODE_CHOICE", mode}});
        writeRoutes(main, path, random, 0.35f);
    }
    set(main, "lfos",
        {{"Audio_Src_CHOICE", random.nextInt(2)},
         {"SMOOTH_MS", logUniform(random, 0.1f, 10.0f)},
         {"VISUALIZE_ENV", chance(random, 0.5f)},
         {"SC_LISTEN", chance(random, 0.1f)}});
}

void writeRecorder(juce::XmlElement& main, juce::Random& random)
{
    // The count is 0..2 one time in ten, otherwise 1..512.
    const int count = chance(random, 0.1f) ? random.nextInt(3) : 1 + random.nextInt(512);
    // The vector holds at least one value, so a DATAS_SIZE of 0 still comes with one float's
    // bytes.
    std::vector<float> points((size_t)juce::jmax(1, count));
    for (auto& p : points)
        p = chance(random, 0.05f) ? uniform(random, -0.5f, 1.5f) : random.nextFloat();
    // The floats' raw bytes in machine order are base64-encoded.
    const juce::MemoryBlock bytes(points.data(), points.size() * sizeof(float));
    set(main, "recorder",
        {{"IS_ON", true},
         {"SYNC_CHOICE", random.nextInt(18)},
         {"DATAS_SIZE", count},
         {"DATAS", bytes.toBase64Encoding()}});
    writeRoutes(main, "recorder", random, 0.35f);
}

void writeEnvFollower(juce::XmlElement& main, juce::Random& random)
{
    set(main, "env",
        {{"IS_ON", true},
         {"Audio_Src_CHOICE", random.nextInt(2)},
         {"GAIN", logUniform(random, 0.1f, 20.0f)},
         {"ATTACK_MS", logUniform(random, 0.1f, 100.0f)},
         {"RELEASE_MS", logUniform(random, 1.0f, 1000.0f)},
         {"INVERTED", chance(random, 0.5f)},
         {"USE_PRE_FILTER", chance(random, 0.5f)},
         {"TYPE_CHOICE", random.nextInt(3)},
         {"FREQ", logUniform(random, 20.0f, 15000.0f)},
         {"Q", logUniform(random, 0.1f, 10.0f)}});
    // The follower is always switched on and routed at probability 0.35.
    writeRoutes(main, "env", random, 0.35f);
}

// The focus module of the plan, drawn afresh on every call.
void writeFocus(juce::XmlElement& main, const SegmentPlan& plan, juce::Random& random)
{
    // focusEverything writes every module, and the octaver focus writes the phase module with the
    // octaver forced on.
    const bool all = plan.focus == focusEverything;
    if (all || plan.focus == focusPhase || plan.focus == focusOctaver)
        writePhase(main, random, plan.focus == focusOctaver);
    if (all || plan.focus == focusFreq)
        writeFreq(main, random);
    if (all || plan.focus == focusCorr)
        writeCorr(main, random);
    if (all || plan.focus == focusDyna)
        writeDyna(main, random);
    if (all || plan.focus == focusShaper)
        writeShaper(main, random);
    if (all || plan.focus == focusLfos)
        writeLfos(main, random, plan.midiTriggeredLfo);
    if (all || plan.focus == focusRecorder)
        writeRecorder(main, random);
    if (all || plan.focus == focusEnvFollower)
        writeEnvFollower(main, random);
}

// Writes only IS_ON, leaving the curve's points as they are.
void setCurveOn(juce::XmlElement& main, int curve, bool on)
{
    set(main, juce::String("curves/") + curveKeys[(size_t)curve], {{"IS_ON", on}});
}

// Phase, magnitude and correlation; in writeProgram these are the curves whose switches set the
// modulation delay when latency removal is on.
bool isSpectralCurve(int curve)
{
    return curve == cvPhase || curve == cvMag || curve == cvCorr;
}

} // namespace

// Indexed by focus value; anything outside 0..focusCount−1 gives "?".
const char* focusName(int focus)
{
    static constexpr std::array<const char*, focusCount> names{
        "phase", "freq",     "corr",         "dyna",    "shaper",
        "LFOs",  "recorder", "env follower", "octaver", "everything"};
    return juce::isPositiveAndBelow(focus, (int)focusCount) ? names[(size_t)focus] : "?";
}

// The focus is index % focusCount, so consecutive segments step through every focus in turn.
SegmentPlan planSegment(juce::Random& random, int index, const SegmentPlan* previous)
{
    static constexpr std::array<double, 8> commonRates{22050.0, 32000.0, 44100.0,  48000.0,
                                                       88200.0, 96000.0, 176400.0, 192000.0};
    SegmentPlan plan;
    plan.index = index;
    plan.focus = index % focusCount;
    // Eight times in ten the rate is a common one; otherwise it is any rate from 22050 to 192000
    // rounded to 0.1 Hz, e.g. 44123.456 becomes 44123.5.
    plan.sampleRate = chance(random, 0.8f)
                          ? commonRates[(size_t)random.nextInt((int)commonRates.size())]
                          : std::round(uniform(random, 22050.0f, 192000.0f) * 10.0f) / 10.0f;
    // One time in ten the tempo is an extreme 20 or 999 BPM.
    plan.bpm = chance(random, 0.9f) ? (double)uniform(random, 60.0f, 200.0f)
                                    : (double)(chance(random, 0.5f) ? 20.0f : 999.0f);
    // Four beats per bar eight times in ten, otherwise 3..7.
    plan.beatsPerBar = chance(random, 0.8f) ? 4 : 3 + random.nextInt(5);

    plan.mainInput = chance(random, 0.8f) ? CS::stereo() : CS::mono();
    const int sidechain = random.nextInt(3);
    plan.sidechain = sidechain == 0 ? CS::disabled() : (sidechain == 1 ? CS::mono() : CS::stereo());
    plan.output = chance(random, 0.9f) ? CS::stereo() : CS::mono();
    // The widest layout first: the host's own per-bus channel lists grow to it in the first
    // block, which is not counted, and never again.
    if (index == 0)
        plan.mainInput = plan.sidechain = plan.output = CS::stereo();

    // Two times in three the previous segment's FFT choices are kept; otherwise size 0..5, hop
    // 0..7 and window 0..4 are drawn.
    if (previous != nullptr && chance(random, 0.67f))
        plan.fft = previous->fft;
    else
        plan.fft = {random.nextInt(6), random.nextInt(8), random.nextInt(5)};
    plan.removeLatency = chance(random, 0.2f);
    plan.monoProcessing = chance(random, 0.25f);

    plan.blockPattern = random.nextInt((int)blockPatternCount);
    // Half the plans allow fixed sizes up to 8192, the other half only up to 512.
    plan.fixedBlockSize = chance(random, 0.5f) ? 1 + random.nextInt(8192) : 1 + random.nextInt(512);
    // Full scale one time in ten, otherwise 0.001..0.5 drawn log-uniform.
    plan.inputLevel = chance(random, 0.1f) ? 1.0f : logUniform(random, 0.001f, 0.5f);
    // Only set when the LFOs are written, because writeLfos is the only reader.
    plan.midiTriggeredLfo =
        (plan.focus == focusLfos || plan.focus == focusEverything) && chance(random, 0.5f);
    return plan;
}

int nextBlockSize(juce::Random& random, const SegmentPlan& plan, juce::int64 blockIndex)
{
    // Pattern sizes: fixed repeats one size. Tiny-and-large alternates 1..64 on even blocks with
    // 4097..8192 on odd ones. Powers of two run from 1 to 8192.
    switch (plan.blockPattern)
    {
    case blocksFixed:
        return plan.fixedBlockSize;
    case blocksTinyAndLarge:
        return blockIndex % 2 == 0 ? 1 + random.nextInt(64) : 4097 + random.nextInt(4096);
    case blocksPowersOfTwo:
        return 1 << random.nextInt(14);
    default:
    {
        // Most hosts' sizes, with the odd tiny and split (above 4096) ones.
        const float pick = random.nextFloat();
        // Default mix: 10% are 1..32, 40% are 33..1024, 30% are 1025..4096 and 20% are 4097..8192.
        if (pick < 0.1f)
            return 1 + random.nextInt(32);
        if (pick < 0.5f)
            return 33 + random.nextInt(992);
        if (pick < 0.8f)
            return 1025 + random.nextInt(3072);
        return 4097 + random.nextInt(4096);
    }
    }
}

FftSettings changeFftSettings(juce::XmlElement& root, juce::Random& random)
{
    // Uses the same ranges as planSegment. Only the three choices in main/fft are rewritten, so
    // IS_MONO and the other attributes stay; the choices are returned so the caller can record
    // them.
    const FftSettings fft{random.nextInt(6), random.nextInt(8), random.nextInt(5)};
    set(node(root, "main"), "fft",
        {{"FFT_SIZE_CHOICE", fft.sizeChoice},
         {"HOP_SIZE_CHOICE", fft.hopChoice},
         {"WIN_CHOICE", fft.windowChoice}});
    return fft;
}

void writeProgram(juce::XmlElement& root, const SegmentPlan& plan, juce::Random& random)
{
    root.setAttribute("REMOVE_LATENCY", plan.removeLatency ? 1 : 0);
    // The added latency is 0 eight times in ten, otherwise 0..2047.
    root.setAttribute("GLOBAL_LATENCY", chance(random, 0.8f) ? 0 : random.nextInt(2048));
    root.setAttribute("GLOBAL_BYPASS", 0);
    root.setAttribute("DRY_WET_GLOBAL", chance(random, 0.7f) ? 1.0 : (double)random.nextFloat());

    auto& main = node(root, "main");
    set(main, "fft",
        {{"FFT_SIZE_CHOICE", plan.fft.sizeChoice},
         {"HOP_SIZE_CHOICE", plan.fft.hopChoice},
         {"WIN_CHOICE", plan.fft.windowChoice},
         {"IS_MONO", plan.monoProcessing}});
    set(main, "lfos",
        {{"LOOK_HEAD_MS", logUniform(random, 0.1f, 10.0f)},
         {"Audio_Src_CHOICE", random.nextInt(2)}});
    set(main, "scope", {{"HZ_MODE", chance(random, 0.1f)}, {"SYNC_CHOICE", random.nextInt(18)}});
    set(main, "master",
        {{"LM_is_on", chance(random, 0.85f)}, {"LM_thr", uniform(random, -12.0f, 0.0f)}});

    // Every module off but LFO 1 on Vol (a new instance's program), then the focus on, and now
    // and then another curve besides.
    for (int curve = 0; curve < (int)curveKeys.size(); ++curve)
        setCurveOn(main, curve, curve == cvLfo1 || chance(random, 0.15f));
    set(main, "tap", {{"IS_ON", false}});
    set(main, "phase", {{"octaver_on", false}});
    // This runs after the curve switches are set, so the focus module's curves end up on, since
    // each writer calls writeCurve with on true.
    writeFocus(main, plan, random);

    // Old slots are removed, MIDI switching is on, and slot 0 is selected.
    auto& switcher = node(root, "switcher");
    switcher.deleteAllChildElements();
    switcher.setAttribute("USE_MIDI_IN", 1);
    switcher.setAttribute("selected_id", 0);
    for (int slot = 0; slot < 12; ++slot)
    {
        // Each slot starts as a copy of the finished main program, then gets its own fresh focus
        // draw; the switcher takes ownership when the slot is added below.
        auto* variation = new juce::XmlElement(main);
        variation->setTagName("sub_pgm_" + juce::String(slot));
        writeFocus(*variation, plan, random);
        for (int curve = 0; curve < (int)curveKeys.size(); ++curve)
        {
            // With "Minimum Latency" on, the spectral curves' switches decide the modulation
            // delay, and a new delay replays what the MIDI ring holds: the slots keep them.
            if (plan.removeLatency && isSpectralCurve(curve))
                continue;
            // Each remaining curve has a one in ten chance of being set to a random on/off.
            if (chance(random, 0.1f))
                setCurveOn(*variation, curve, !chance(random, 0.5f));
        }
        variation->setAttribute("SLOT_NAME", "soak " + juce::String(slot));
        // The colour is the hex text of a random int.
        variation->setAttribute("SLOT_COLOR", juce::String::toHexString((int)random.nextInt()));
        switcher.addChildElement(variation);
    }
}

int damageState(juce::XmlElement& root, juce::Random& random)
{
    static constexpr std::array<const char*, 12> badValues{
        "nan", "inf",        "-inf",        "1e30",  "-1e30", "-1",
        "0",   "2147483647", "-2147483648", "1e-45", "abc",   ""};
    // Collects the root and every descendant breadth-first; the index loop also reaches children
    // appended during the walk.
    std::vector<juce::XmlElement*> elements{&root};
    for (size_t i = 0; i < elements.size(); ++i)
        for (auto* child : elements[i]->getChildIterator())
            elements.push_back(child);

    // Makes 1..6 draws. A draw that lands on an element without attributes changes nothing, and
    // one attribute can be hit twice, so the count returned is the number of draws, not of changed
    // attributes.
    const int changes = 1 + random.nextInt(6);
    for (int c = 0; c < changes; ++c)
    {
        auto* element = elements[(size_t)random.nextInt((int)elements.size())];
        const int count = element->getNumAttributes();
        if (count == 0)
            continue;
        element->setAttribute(element->getAttributeName(random.nextInt(count)),
                              badValues[(size_t)random.nextInt((int)badValues.size())]);
    }
    return changes;
}

std::vector<LanePlan> automationLanes(const SegmentPlan& plan)
{
    const bool all = plan.focus == focusEverything;
    // Gives 0.9 as a lane's third value when its module is the focus or the focus is everything,
    // and 0.25 otherwise.
    auto focusOn = [&](std::initializer_list<int> focuses)
    {
        for (int f : focuses)
            if (all || plan.focus == f)
                return 0.9f;
        return 0.25f;
    };
    return {
        {"global_bypass", true, 0.08f, true},
        {"global_dw", false, 0.0f, false},
        {"mono", true, plan.monoProcessing ? 0.7f : 0.3f, false},
        {"input_mute", true, 0.05f, false},
        {"input_vol", false, 0.0f, false},
        {"output_mute", true, 0.05f, false},
        {"output_vol", false, 0.0f, false},
        {"cv_phase_dw", false, 0.0f, false},
        {"cv_phase_on", true, focusOn({focusPhase, focusOctaver}), true},
        {"cv_freq_dw", false, 0.0f, false},
        {"cv_freq_on", true, focusOn({focusFreq}), true},
        {"cv_corr_dw", false, 0.0f, false},
        {"cv_corr_on", true, focusOn({focusCorr}), true},
        {"cv_dyna_dw", false, 0.0f, false},
        {"cv_dyna_on", true, focusOn({focusDyna}), false},
        {"cv_shaper_dw", false, 0.0f, false},
        {"cv_shaper_on", true, focusOn({focusShaper}), false},
        {"cv_lfo1_dw", false, 0.0f, false},
        {"cv_lfo1_on", true, focusOn({focusLfos}), false},
        {"cv_lfo2_dw", false, 0.0f, false},
        {"cv_lfo2_on", true, focusOn({focusLfos}), false},
        {"recorder_on", true, focusOn({focusRecorder}), false},
        {"env_follower_on", true, focusOn({focusEnvFollower}), false},
        {"cutoff", false, 0.0f, false},
    };
}

} // namespace kestrun::host::test::soak
