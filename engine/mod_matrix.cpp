/*
 * Keeps the modulation sources' display histories, their routes and the matrix that sums them. A
 * source pushes its output into MOD_HISTORY, which averages every 512 samples into one slot of a
 * 64-slot ring that copyOrdered unrolls for drawing. Each Tmods holds one route per destination;
 * the base class outputs 0 and stays off. MOD_MATRIX registers up to four sources, and refresh
 * packs each destination's on-and-affecting sources into one atomic word. getValue, getFirstValue
 * and getBlock see route or on-state changes only after the next refresh; isDestinationActive
 * reads the sources directly.
 */
#include "engine/mod_matrix.h"
#include <algorithm>
#include "basics/keys.h"
#include "basics/numeric.h"
#include "basics/state_io.h"

// ---- MOD_HISTORY ------------------------------------------------------------------------------

MOD_HISTORY& MOD_HISTORY::operator=(const MOD_HISTORY& o)
{
    sampleCount = o.sampleCount;
    sum = o.sum;
    // Atomics cannot be copied, so each one is loaded from o and stored here.
    writeIndex.store(o.writeIndex.load(std::memory_order_relaxed), std::memory_order_relaxed);
    for (int i = 0; i < ringSize; ++i)
    {
        ring[(size_t)i].store(o.ring[(size_t)i].load(std::memory_order_relaxed),
                              std::memory_order_relaxed);
        ordered[i] = o.ordered[i];
    }
    return *this;
}

void MOD_HISTORY::pushConstant(float value, int n)
{
    // Up to an entry's end at a time: the run adds value x samples at once (the spectral engine
    // pushes a hop's worth per destination every hop).
    while (n > 0)
    {
        // Fills the open entry only up to its end, so one call can close several entries: with
        // sampleCount 500 and n 30, take is 12, the entry is stored, then the remaining 18 start a
        // new one.
        const int take = std::min(n, samplesPerEntry - sampleCount);
        sum += value * (float)take;
        sampleCount += take;
        n -= take;
        if (sampleCount == samplesPerEntry)
            storeEntry();
    }
}

void MOD_HISTORY::pushBlock(const float* values, int n)
{
    for (int i = 0; i < n; ++i)
    {
        sum += values[i];
        // Same averaging as pushConstant, one sample at a time, so an entry can close in the
        // middle of the block.
        if (++sampleCount == samplesPerEntry)
            storeEntry();
    }
}

void MOD_HISTORY::storeEntry()
{
    const int w = writeIndex.load(std::memory_order_relaxed);
    ring[(size_t)w].store(sum / (float)samplesPerEntry, std::memory_order_relaxed);
    // writeIndex always names the slot to be overwritten next, which is also the oldest entry.
    writeIndex.store((w + 1) % ringSize, std::memory_order_relaxed);
    sum = 0.0f;
    sampleCount = 0;
}

void MOD_HISTORY::copyOrdered()
{
    const int w = writeIndex.load(std::memory_order_relaxed);
    // Starting at w unrolls the ring: with w 5, ordered[0] is ring[5] and ordered[63] is ring[4],
    // the newest.
    for (int j = 0; j < ringSize; ++j)
        ordered[j] = ring[(size_t)((w + j) % ringSize)].load(std::memory_order_relaxed);
}

void MOD_HISTORY::clearRing()
{
    for (auto& v : ring)
        v.store(0.0f, std::memory_order_relaxed);
}

// ---- Tmods ------------------------------------------------------------------------------------

Tmods::Tmods()
{
    pointRouteTable();
}

Tmods::Tmods(const Tmods& o) : history(o.history), routes(o.routes)
{
    // routeTable must point at this object's own routes, not at o's, so it is rebuilt rather than
    // copied; operator= keeps the table it already has.
    pointRouteTable();
}

Tmods& Tmods::operator=(const Tmods& o)
{
    history = o.history;
    routes = o.routes;
    return *this;
}

void Tmods::pointRouteTable()
{
    for (int d = 0; d < MOD_DEST_COUNT; ++d)
        routeTable[d] = &routes[(size_t)d];
}

float Tmods::getCurrentValue(int) const
{
    return 0.0f;
}
float Tmods::getSampleValue(int, int, bool) const
{
    return 0.0f;
}
float Tmods::getFirstSampleValue(int) const
{
    return 0.0f;
}
void Tmods::setRate(int) {}
int Tmods::getRate() const
{
    return 0;
}
bool Tmods::isOn() const
{
    return false;
}
bool Tmods::toggleOn()
{
    // The base never changes state, so toggling a plain Tmods returns false.
    return isOn();
}

namespace
{
// The stored order puts PHA before CUTOFF, unlike the destination order.
constexpr int storedDestOrder[MOD_DEST_COUNT] = {MOD_VOL,    MOD_FREQ,  MOD_SUB,    MOD_MID,
                                                 MOD_HI,     MOD_PHASE, MOD_CUTOFF, MOD_CORR,
                                                 MOD_SHAPER, MOD_DRIVE};
const juce::Identifier& modKey(int dest, int field)
{
    // Three keys per destination, in destination order: affects, vmin, vmax. Destination 5 with
    // field 2 reads key 17.
    return KEYS::mods[(size_t)(dest * 3 + field)];
}
} // namespace

void Tmods::saveMods(juce::ValueTree modsNode, juce::UndoManager* undo) const
{
    // storedDestOrder changes only the order of the writes; each key still comes from the
    // destination index.
    for (int d : storedDestOrder)
    {
        const MOD_ROUTE& r = routes[(size_t)d];
        modsNode.setProperty(modKey(d, 0), r.affects.load(std::memory_order_relaxed), undo);
        modsNode.setProperty(modKey(d, 1), (double)r.vmin.load(std::memory_order_relaxed), undo);
        modsNode.setProperty(modKey(d, 2), (double)r.vmax.load(std::memory_order_relaxed), undo);
    }
}

void Tmods::loadMods(const juce::ValueTree& modsNode)
{
    if (!modsNode.isValid())
        return;
    for (int d = 0; d < MOD_DEST_COUNT; ++d)
    {
        MOD_ROUTE& r = routes[(size_t)d];
        stateio::readBool(modsNode, modKey(d, 0), r.affects);
        // Stored bounds outside -1..1 are clamped on read.
        stateio::readFloat(modsNode, modKey(d, 1), r.vmin, -1.0f, 1.0f);
        stateio::readFloat(modsNode, modKey(d, 2), r.vmax, -1.0f, 1.0f);
    }
}

// ---- MOD_MATRIX -------------------------------------------------------------------------------

void MOD_MATRIX::addSource(Tmods* source)
{
    // A null source or one past the fourth is dropped without notice.
    if (source != nullptr && numSources < maxSources)
        sources[(size_t)numSources++] = source;
}

void MOD_MATRIX::refresh()
{
    for (int d = 0; d < MOD_DEST_COUNT; ++d)
    {
        uint32_t packed = 0, count = 0;
        for (int s = 0; s < numSources; ++s)
        {
            const Tmods* src = sources[(size_t)s];
            if (src->isOn() && src->routes[(size_t)d].affects.load(std::memory_order_relaxed))
                packed |= (uint32_t)s << (3 + 2 * count++);
        }
        // Release pairs with the acquire in routeList, so a reader gets a whole list, old or new.
        routeLists[(size_t)d].store(packed | count, std::memory_order_release);
    }
}

MOD_MATRIX::RouteList MOD_MATRIX::routeList(int dest) const
{
    RouteList list;
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return list;
    const uint32_t packed = routeLists[(size_t)dest].load(std::memory_order_acquire);
    list.count = (int)(packed & 7u);
    for (int i = 0; i < list.count && i < maxSources; ++i)
        list.source[i] = (int)((packed >> (3 + 2 * i)) & 3u);
    return list;
}

float MOD_MATRIX::getValue(int dest, int sampleIndex, bool delayed) const
{
    const RouteList list = routeList(dest);
    // With perSample off, every sample index reads the source's first sample.
    const int at = perSample.load(std::memory_order_relaxed) ? sampleIndex : 0;
    float sum = 0.0f;
    for (int i = 0; i < list.count; ++i)
        sum += sources[(size_t)list.source[i]]->getSampleValue(dest, at, delayed);
    return clampSafe(sum, -1.0f, 1.0f);
}

float MOD_MATRIX::getFirstValue(int dest) const
{
    const RouteList list = routeList(dest);
    float sum = 0.0f;
    for (int i = 0; i < list.count; ++i)
        sum += sources[(size_t)list.source[i]]->getFirstSampleValue(dest);
    return clampSafe(sum, -1.0f, 1.0f);
}

void MOD_MATRIX::getBlock(int dest, float* out, int n, bool delayed) const
{
    const RouteList list = routeList(dest);
    const bool each = perSample.load(std::memory_order_relaxed);
    // The list is read once, so the whole block uses the same sources even if refresh runs
    // meanwhile.
    for (int k = 0; k < n; ++k)
    {
        float sum = 0.0f;
        for (int i = 0; i < list.count; ++i)
            sum += sources[(size_t)list.source[i]]->getSampleValue(dest, each ? k : 0, delayed);
        out[k] = clampSafe(sum, -1.0f, 1.0f);
    }
}

bool MOD_MATRIX::isDestinationActive(int dest) const
{
    // An out-of-range destination is reported inactive.
    if (dest < 0 || dest >= MOD_DEST_COUNT)
        return false;
    for (int s = 0; s < numSources; ++s)
    {
        const Tmods* src = sources[(size_t)s];
        if (src->isOn() && src->routes[(size_t)dest].affects.load(std::memory_order_relaxed))
            return true;
    }
    return false;
}
