/*
 * Plays the recorder's step curve: each sample's clock position picks one point, which is first
 * overwritten with the fader level while recording. The played values feed the modulation outputs
 * through each destination's route, and the block readers smooth them by one pole shared by all
 * destinations and calls. State is saved as the point count plus the points as base64
 * little-endian floats, and load() validates that text before it changes anything.
 */
#include "engine/recorder.h"
#include "basics/keys.h"
#include "basics/numeric.h"
#include "basics/state_io.h"
#include <cmath>

void TRECORDER::prepare(const juce::dsp::ProcessSpec&) {}

// Beats times 32: 4 beats give 128 points and 16 beats give 512; an out-of-range index takes the
// nearest end.
int TRECORDER::pointsForSync(int index)
{
    const float beats = syncRateBeats[juce::jlimit(0, kestrun_limits::syncRateCount - 1, index)];
    return (int)((float)(beats * 0.25f) * 128.0f);
}

// With 128 points, position 0.5 gives 64, and position 1 gives 128, which is clamped to 127; a
// count of 0 gives 0.
int TRECORDER::pointIndex(int count, float position)
{
    const int k = (int)((float)count * position);
    // position 1 (the loop's last sample) would read one past the last point.
    return juce::jlimit(0, juce::jmax(0, count - 1), k);
}

void TRECORDER::setRate(int rateIndex)
{
    // The index is clamped before it is stored or used; with no clock, only the index, the dirty
    // flag and the point count change.
    const int index = juce::jlimit(0, kestrun_limits::syncRateCount - 1, rateIndex);
    syncIndex.store(index, std::memory_order_relaxed);
    if (clock != nullptr)
        clock->setCycleBeats(syncRateBeats[index]);
    raise(pathDirty);
    pointsCount.store(pointsForSync(index), std::memory_order_relaxed);
}

void TRECORDER::process(int numSamples)
{
    // n is clamped so values never overruns; with no clock nothing plays, and values, playPos and
    // the history keep their last state.
    const int n = juce::jlimit(0, maxBlock, numSamples);
    if (clock == nullptr)
        return;

    const int count = juce::jlimit(0, maxPoints, pointsCount.load(std::memory_order_relaxed));
    const double cycle = clock->cycleSamples;
    const bool rec = recording.load(std::memory_order_relaxed);
    const float level = recordLevel.load(std::memory_order_relaxed);
    float pos = playPos.load(std::memory_order_relaxed);
    float v = currentValue.load(std::memory_order_relaxed);

    for (int i = 0; i < n; ++i)
    {
        // The unpinned position: the scope's indices stop at its history's end, loops need not.
        pos = cycle > 0.0 ? (float)clamp01((double)clock->positionFromMark[i] / cycle) : 0.0f;
        const int k = pointIndex(count, pos);
        // The point is written before it is read back, so a recorded level is played in the same
        // sample.
        if (rec)
            points[(size_t)k].store(level, std::memory_order_relaxed);
        v = points[(size_t)k].load(std::memory_order_relaxed);
        values[i] = v;
    }
    if (rec && n > 0)
        raise(pathDirty);
    playPos.store(pos, std::memory_order_relaxed);
    currentValue.store(v, std::memory_order_relaxed);
    if (n > 0)
        firstValue.store(values[0], std::memory_order_relaxed);
    history.pushBlock(values, n);
}

float TRECORDER::getCurrentValue(int dest) const
{
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return 0.0f;
    // Neither smoothed nor gated by whether the route affects dest, unlike the block readers
    // below.
    return route(dest).map(currentValue.load(std::memory_order_relaxed));
}

float TRECORDER::getSampleValue(int dest, int sampleIndex, bool) const
{
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return 0.0f;
    // Every call moves the shared smoothing state, so two reads of the same entry differ: a mapped
    // value of 1 from state 0 gives 0.25, then 0.4375.
    return smoothedValue(dest, values[juce::jlimit(0, maxBlock - 1, sampleIndex)]);
}

float TRECORDER::getFirstSampleValue(int dest) const
{
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return 0.0f;
    return smoothedValue(dest, firstValue.load(std::memory_order_relaxed));
}

float TRECORDER::smoothedValue(int dest, float played) const
{
    const auto& r = route(dest);
    if (!r.affects.load(std::memory_order_relaxed))
        return 0.0f;
    const float v = r.map(played);
    const float smoothed = v * 0.25f + smoothState.load(std::memory_order_relaxed) * 0.75f;
    smoothState.store(smoothed, std::memory_order_relaxed);
    return smoothed;
}

juce::String TRECORDER::encodePoints() const
{
    // 128 points make 512 bytes; each float's bits are swapped on big-endian hosts, so the text
    // does not depend on the host's byte order.
    const int count = juce::jlimit(0, maxPoints, pointsCount.load(std::memory_order_relaxed));
    juce::MemoryBlock block((size_t)count * sizeof(float));
    auto* bytes = static_cast<char*>(block.getData());
    for (int i = 0; i < count; ++i)
    {
        const float f = points[(size_t)i].load(std::memory_order_relaxed);
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        const auto le = juce::ByteOrder::swapIfBigEndian(bits);
        std::memcpy(bytes + (size_t)i * sizeof(float), &le, sizeof le);
    }
    return block.toBase64Encoding();
}

bool TRECORDER::decodePoints(const juce::String& text, std::array<float, maxPoints>& out,
                             int& floatsDecoded)
{
    // Reset first, so a false return leaves it at 0; out is written only after every check has
    // passed.
    floatsDecoded = 0;
    if (text.isEmpty())
        return true; // missing data reads as no points

    // The framework's decoder trusts the size prefix and allocates whatever it announces: a
    // corrupt or hostile prefix must never reach it.
    const int dot = text.indexOfChar('.');
    // One to six digits before the dot, so the size fits an int before it is compared with the
    // 2048-byte limit.
    if (dot <= 0 || dot > 6)
        return false;
    const auto prefix = text.substring(0, dot);
    if (!prefix.containsOnly("0123456789"))
        return false;
    const int bytes = prefix.getIntValue();
    if (bytes > maxPoints * (int)sizeof(float))
        return false;

    const auto body = text.substring(dot + 1);
    static const juce::String alphabet{
        ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"};
    // Base64 carries 6 bits per character, so 2048 bytes need at most 2731 characters; a longer
    // body is rejected before decoding.
    if (!body.containsOnly(alphabet) || body.length() > (bytes * 8 + 5) / 6)
        return false;

    juce::MemoryBlock block;
    if (!block.fromBase64Encoding(text) || block.getSize() != (size_t)bytes)
        return false;

    floatsDecoded = bytes / (int)sizeof(float);
    const auto* data = static_cast<const char*>(block.getData());
    for (int i = 0; i < floatsDecoded; ++i)
    {
        uint32_t le;
        std::memcpy(&le, data + (size_t)i * sizeof(float), sizeof le);
        const uint32_t bits = juce::ByteOrder::swapIfBigEndian(le);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        out[(size_t)i] = std::isfinite(f) ? f : 0.0f;
    }
    return true;
}

void TRECORDER::save(juce::ValueTree node, juce::UndoManager* undo) const
{
    node.setProperty(KEYS::IS_ON, isOn(), undo);
    node.setProperty(KEYS::SYNC_CHOICE, getRate(), undo);
    // The count is stored next to the points so load() can restore it even when the points decode
    // short.
    node.setProperty(KEYS::DATAS_SIZE, pointsCount.load(std::memory_order_relaxed), undo);
    node.setProperty(KEYS::DATAS, encodePoints(), undo);
    saveMods(node.getOrCreateChildWithName(KEYS::MODS, undo), undo);
}

void TRECORDER::load(const juce::ValueTree& node)
{
    // Decode first: a value that is not ours changes nothing at all.
    std::array<float, maxPoints> decoded{};
    int floats = 0;
    juce::String datas;
    stateio::readString(node, KEYS::DATAS, datas);
    if (!decodePoints(datas, decoded, floats))
        return;

    stateio::readBool(node, KEYS::IS_ON, on);
    int sync = getRate();
    stateio::readChoice(node, KEYS::SYNC_CHOICE, sync, kestrun_limits::syncRateCount);
    // setRate() also sets the point count from the sync choice; the saved size read next overrides
    // it, and a missing size gives 0 points.
    setRate(sync);

    int count = 0; // a missing size means no points
    stateio::readInt(node, KEYS::DATAS_SIZE, count, 0, maxPoints);
    pointsCount.store(count, std::memory_order_relaxed);

    // Points past the decoded data, up to count, become 0; points past count keep their values.
    for (int i = 0; i < count; ++i)
        points[(size_t)i].store(i < floats ? decoded[(size_t)i] : 0.0f, std::memory_order_relaxed);
    raise(pathDirty);
    loadMods(node.getChildWithName(KEYS::MODS));
}
