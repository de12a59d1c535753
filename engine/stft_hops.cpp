// The spectral engine's hop driver: the sample exchange with the rings, the grouping of hops
// onto the two threads, and the whole-hop and per-channel passes with their overlap-adds.

#include "core/data_manager.h"
#include "engine/cpu_relax.h"
#include "engine/stft.h"
#include "engine/stft_kernels.h"
#include <algorithm>
#include <cstring>
#include <thread>

namespace
{
// Below this size a hop is so short that handing work to the worker costs more than it saves:
// at 4096 points (hops of 256) the audio thread spends as much CPU either way and all threads
// together half as much again on the parallel path. A hop that is not transformed (window and
// overlap-add only) stays on the audio thread at any size.
constexpr int parallelMinFftSize = 8192;
} // namespace

// The two channels of a hop are independent except for the correlation cross-mix, and
// consecutive hops are independent except through the octaver's phase-vocoder state and the
// order of overlap-adds. Even hops add their frames into one set of output rings and odd hops
// into another (the output is the sum of the two), so a hop of each parity can run at once,
// one per thread, each with both channels and its own overlap-adds: every cell of a ring still
// takes its frames in hop order.
//
// When nothing a hop reads changes from hop to hop within a block (no modulated spectral
// amount, no spectrogram, stereo), the whole block's input is taken in first, the block's even
// hops run on one thread and its odd hops on the other, one hand-off for all of them, and the
// block's output is read after (the rings are longer than N by the longest block for this).
// With the octaver, whose phase vocoder carries each channel from one hop to the next, such a
// block runs channel by channel instead: each channel's hops on one thread. Otherwise hops run
// as they come: two hops of a block at once when neither uses the octaver (the input up to the
// second taken in first and the output between the two read after both ran), and a hop that
// runs alone (the octaver's, a mono one, or the last of a block) runs its two channels at once
// instead. Each hop does the same arithmetic on the same data in the same order on every path,
// so the output depends neither on the block sizes, nor on which hops ran together, nor on the
// threads.

void STFT_ENGINE::processSamples(float* left, float* right, int numSamples)
{
    int idle = 0;
    if (!guard.compare_exchange_strong(idle, 1, std::memory_order_acquire))
    {
        // A new framing is being swapped in right now; its rings start empty anyway.
        std::fill(left, left + numSamples, 0.0f);
        std::fill(right, right + numSamples, 0.0f);
        return;
    }
    // Same float mode on this thread as on the worker, so serial and parallel runs agree.
    juce::ScopedNoDenormals noDenormals;
    blockLeft = left;
    blockRight = right;
    if (processBlockAtOnce(left, right, numSamples))
    {
        guard.store(0, std::memory_order_release);
        return;
    }
    auto& f = *active;
    // First sample whose output is still to be read once a held-back hop has run; -1: none.
    int deferredFrom = -1;
    // Sample by sample, in runs that end at the next hop (or the block's end): each sample's
    // input goes into the ring and its output comes out before the hop that follows it runs.
    for (int s = 0; s < numSamples;)
    {
        const int run = std::min(numSamples - s, std::max(1, f.hopSize - f.hopCounter));
        writeInputs(left, right, s, s + run);
        if (deferredFrom < 0)
            readOutputs(left, right, s, s + run);
        s += run;
        f.hopCounter += run;
        if (f.hopCounter >= f.hopSize)
            hopAt(s - 1, numSamples, deferredFrom);
    }
    guard.store(0, std::memory_order_release);
}

void STFT_ENGINE::writeInputs(const float* left, const float* right, int from, int to)
{
    auto& f = *active;
    const int length = f.ringLength;
    float* in0 = f.inFifo[0].data();
    float* in1 = f.inFifo[1].data();
    int pos = f.inPos;
    for (int i = from; i < to; ++i)
    {
        in0[pos] = left[i];
        in1[pos] = right[i];
        if (++pos == length)
            pos = 0;
    }
    f.inPos = pos;
}

// Output samples [from, to): the two parities' rings summed, each cell cleared once read.
void STFT_ENGINE::readOutputs(float* left, float* right, int from, int to)
{
    auto& f = *active;
    const int length = f.ringLength;
    float* even0 = f.outFifo[0][0].data();
    float* even1 = f.outFifo[0][1].data();
    float* odd0 = f.outFifo[1][0].data();
    float* odd1 = f.outFifo[1][1].data();
    int pos = f.outReadPos;
    for (int s = from; s < to;)
    {
        // Up to the ring's end at most, so the loop over the cells vectorises.
        const int cells = std::min(to - s, length - pos);
        for (int i = 0; i < cells; ++i)
        {
            left[s + i] = even0[pos + i] + odd0[pos + i];
            right[s + i] = even1[pos + i] + odd1[pos + i];
        }
        for (float* ring : {even0, even1, odd0, odd1})
            std::fill(ring + pos, ring + pos + cells, 0.0f);
        s += cells;
        pos += cells;
        if (pos == length)
            pos = 0;
    }
    f.outReadPos = pos;
}

STFT_ENGINE::BLOCK_MODE STFT_ENGINE::blockAtOnceMode(int numSamples) const
{
    const auto& f = *active;
    const int count = (f.hopCounter + numSamples) / f.hopSize;
    if (count < 2 || count > maxBlockHops || f.fftSize < parallelMinFftSize ||
        numSamples > f.ringLength - f.fftSize)
        return BLOCK_MODE::none;
    if (!process.load(std::memory_order_relaxed) || isPending() || curves == nullptr ||
        spectrogramActive() || owner.fftSettings.isMono.load(std::memory_order_relaxed))
        return BLOCK_MODE::none;
    // Modulated amounts, band gains or curve cut-offs change the tables from hop to hop.
    for (int d : {MOD_PHASE, MOD_FREQ, MOD_CORR, MOD_SUB, MOD_MID, MOD_HI, MOD_CUTOFF})
        if (owner.modMatrix.isDestinationActive(d))
            return BLOCK_MODE::none;
    // The octaver's phase vocoder carries each channel from hop to hop.
    if (owner.firPhase.octaverOn.load(std::memory_order_relaxed) &&
        curves[curve_role::phase].isOn.load(std::memory_order_relaxed))
        return BLOCK_MODE::channels;
    return BLOCK_MODE::parities;
}

bool STFT_ENGINE::processBlockAtOnce(float* left, float* right, int numSamples)
{
    const BLOCK_MODE mode = blockAtOnceMode(numSamples);
    if (mode == BLOCK_MODE::none)
        return false;
    const bool byChannel = mode == BLOCK_MODE::channels;
    auto& f = *active;
    const int hop = f.hopSize, length = f.ringLength, n = f.fftSize;
    const int count = (f.hopCounter + numSamples) / hop;
    const int firstSample = hop - f.hopCounter - 1;
    // Ring cells of the block's first input sample and of its first output sample.
    const int inStart = f.inPos, outStart = f.outReadPos;
    writeInputs(left, right, 0, numSamples);
    blockParity = (int)(hopIndex & 1u);
    blockHopCount = count;
    for (int k = 0; k < count; ++k)
    {
        const int sample = firstSample + k * hop;
        const int slot = (int)(hopIndex++ & 1u);
        if (k == 0)
        {
            prepareHop(slot, sample);
            // The switches read for the first hop hold for the block: one that changed since
            // the check above takes effect with the next block.
            hops[slot].mono = false;
            hops[slot].octaver = byChannel;
            if (byChannel && hops[slot].process)
                coverOctaveRows(hops[slot]);
            // Stereo hops of both parities follow.
            f.channelsMatch[0] = f.channelsMatch[1] = false;
        }
        else
        {
            if (hops[slot ^ 1].process)
                updateHopAmounts(sample);
            if (k == 1)
            {
                hops[slot] = hops[slot ^ 1];
                hops[slot].slot = slot;
                if (hops[slot].process)
                    fillSlotTables(hops[slot]);
            }
            sliceRows(hops[slot]);
        }
        HOP& h = blockHops[k];
        h = hops[slot];
        h.frameStart = (inStart + sample + 1 - n + length) % length;
        h.olaStart = (outStart + sample + 1) % length;
    }
    if (byChannel)
    {
        // Each channel's rows are written by its own thread, in hop order. The cross-mix source
        // runs as task 0 (see runChannelBlock).
        const HOP& h = blockHops[0];
        channelSwap = h.isMixSource(1) ? 1 : 0;
        task = TASK::channelBlock;
    }
    else
    {
        // The two threads' hops must not write the same rows: where two hops' slices overlap,
        // the later one's stays (as if they had run one after the other).
        for (int k = 0; k < count; ++k)
        {
            HOP& h = blockHops[k];
            for (int j = k + 1; j < count && h.rowsTo > h.rowsFrom; ++j)
                if (blockHops[j].rowsFrom < h.rowsTo && h.rowsFrom < blockHops[j].rowsTo)
                    h.rowsFrom = h.rowsTo = h.publishFrom = h.publishTo = 0;
        }
        task = TASK::block;
    }
    pair.run(&taskEntry, this, true, false);
    for (int k = 0; k < count; ++k)
        finishHop(blockHops[k]);
    readOutputs(left, right, 0, numSamples);
    f.hopCounter += numSamples - count * hop;
    return true;
}

// The parity's hops two at a time: the first one's frames wait in the held buffers while the
// second runs, then both are added in one pass over the rings.
void STFT_ENGINE::runBlockHops(int parity)
{
    const HOP* held = nullptr;
    for (int k = 0; k < blockHopCount; ++k)
    {
        const HOP& h = blockHops[k];
        if (h.slot != parity)
            continue;
        if (!h.process)
            processWholeHop(h, true);
        else if (held == nullptr)
        {
            processWholeHop(h, false, true);
            held = &h;
        }
        else
        {
            processWholeHop(h, false);
            overlapAddHeld(*held, &h);
            held = nullptr;
        }
    }
    if (held != nullptr)
        overlapAddHeld(*held, nullptr);
}

void STFT_ENGINE::hopAt(int sample, int numSamples, int& deferredFrom)
{
    auto& f = *active;
    f.hopCounter = 0;
    const int slot = (int)(hopIndex++ & 1u);
    HOP& h = hops[slot];
    // The frame ends with this sample; its overlap-add starts at the next sample's cell, past
    // any outputs not read yet.
    const int length = f.ringLength;
    h.frameStart = (f.inPos - f.fftSize + length) % length;
    const int unread = deferredFrom < 0 ? 0 : sample + 1 - deferredFrom;
    h.olaStart = (f.outReadPos + unread) % length;
    prepareHop(slot, sample);
    noteChannelsMatch(h);

    // Another hop follows within this block (and the worker should keep spinning for it).
    const bool nextInBlock = sample + f.hopSize < numSamples;
    const bool canPair = h.process && !h.octaver && !h.mono && !spectrogramActive() &&
                         f.fftSize >= parallelMinFftSize;
    if (deferredFrom >= 0)
    {
        // The second of two hops: the held-back one has the other slot.
        HOP& first = hops[slot ^ 1];
        if (canPair && first.rowsTo > first.rowsFrom && h.rowsFrom < first.rowsTo &&
            first.rowsFrom < h.rowsTo)
        {
            // Both would write the same bins of the rows (one slice per hop): the later wins.
            first.rowsFrom = first.rowsTo = first.publishFrom = first.publishTo = 0;
        }
        if (canPair)
            runPair(slot ^ 1, slot, nextInBlock);
        else
        {
            runSingle(slot ^ 1, true);
            runSingle(slot, nextInBlock);
        }
        readOutputs(blockLeft, blockRight, deferredFrom, sample + 1);
        deferredFrom = -1;
        finishHop(first);
        finishHop(h);
    }
    else if (canPair && nextInBlock)
    {
        // Held back until the next hop, which runs with it.
        deferredFrom = sample + 1;
    }
    else
    {
        runSingle(slot, nextInBlock);
        finishHop(h);
    }
}

void STFT_ENGINE::noteChannelsMatch(HOP& h)
{
    auto& f = *active;
    h.copyOtherParity = h.mono && !f.channelsMatch[h.slot ^ 1];
    // After a mono hop both parities' rings match from its first cell on: its own through the
    // mirrored overlap-add, the other's by the copy or already (every frame of the other parity
    // that reaches past that cell came from a mono hop).
    if (h.mono)
        f.channelsMatch[0] = f.channelsMatch[1] = true;
    else
        f.channelsMatch[h.slot] = false;
}

bool STFT_ENGINE::spectrogramActive() const
{
    // The spectrogram reads every hop's magnitudes right after the hop.
    return owner.spectrogram.showSpectro.load(std::memory_order_relaxed) &&
           owner.spectrogram.viewerAttached.load(std::memory_order_relaxed);
}

// After a hop has run (in hop order): the spectrogram column.
void STFT_ENGINE::finishHop(const HOP& h)
{
    if (!h.process)
        return;
    if (h.mono)
        publishChannel(h, 1);
    owner.spectrogram.writeColumn(*this, active->hopSize);
}

void STFT_ENGINE::taskEntry(void* context, int task)
{
    auto& self = *static_cast<STFT_ENGINE*>(context);
    switch (self.task)
    {
    case TASK::pair:
        self.processWholeHop(self.hops[self.pairSlot[task]], true);
        break;
    case TASK::block:
        self.runBlockHops(self.blockParity ^ task);
        break;
    case TASK::channel:
        self.processSplitChannel(self.hops[self.splitSlot], task ^ self.channelSwap);
        break;
    case TASK::channelBlock:
        self.runChannelBlock(task);
        break;
    }
}

// One channel's hops of the block, in hop order, on one thread: the phase vocoder's state stays
// with its channel. With the cross-mix, the target's hop k mixes in the source's processed bins
// of hop k, which stay in the source's spectrum of that slot until the source's hop k + 2
// transforms into it: the target counts the hops it has mixed (progress 1), and the source
// counts the hops whose bins are ready (progress 0) and waits for the target to have mixed
// hop k - 2 before it starts hop k. The source is task 0: when the worker has not started the
// target's hops by the time the source would wait, the source runs them itself, each after
// its own.
void STFT_ENGINE::runChannelBlock(int taskIndex)
{
    const int channel = taskIndex ^ channelSwap;
    const bool handOver = blockHops[0].process && blockHops[0].crossMix;
    if (taskIndex == 1 || !handOver)
    {
        for (int k = 0; k < blockHopCount; ++k)
            processOctaverChannel(blockHops[k], channel, k);
        return;
    }
    const int target = 1 - channel;
    int targetNext = 0;
    bool runsTarget = false;
    for (int k = 0; k < blockHopCount; ++k)
    {
        if (k >= 2 && !runsTarget)
        {
            if (pair.takeOverTaskOne())
            {
                runsTarget = true;
                for (; targetNext < k; ++targetNext)
                    processOctaverChannel(blockHops[targetNext], target, targetNext);
            }
            else
                pair.awaitProgress(1, (uint32_t)(k - 1));
        }
        processOctaverChannel(blockHops[k], channel, k);
        if (runsTarget)
        {
            processOctaverChannel(blockHops[targetNext], target, targetNext);
            ++targetNext;
        }
    }
}

// As processSplitChannel with the octaver, with the source's bins handed over hop by hop.
void STFT_ENGINE::processOctaverChannel(const HOP& h, int channel, int index)
{
    analyseChannel(h, channel, nullptr, !pair.isSerial());
    if (h.process)
    {
        const bool target = h.isMixTarget(channel);
        if (h.isMixSource(channel))
            pair.publishProgress(0, (uint32_t)index + 1);
        // In the same parts as a hop run alone, so every path's vectors cover the same bins.
        for (int part = 0; part < octaveParts; ++part)
            synthesiseOctave(h, channel, part, octaveParts);
        if (target)
            pair.awaitProgress(0, (uint32_t)index + 1);
        blendOctave(h, channel);
        // Mixed: the source may transform into its bins again while this inverse runs.
        if (target)
            pair.publishProgress(1, (uint32_t)index + 1);
        invertBlended(h, channel);
    }
    overlapAdd(h, channel);
}

// The octave into the channel's processed bins (on the target, with the source's bins mixed
// in; on the source, into the spare spectrum, leaving its bins for the target).
void STFT_ENGINE::blendOctave(const HOP& h, int channel)
{
    if (h.isMixTarget(channel))
        crossMixAndAddOctave(h, active->fft[h.slot][1 - channel]->spectrum());
    else
        addOctave(h, channel, h.isMixSource(channel));
}

// The inverse transform of what blendOctave left.
void STFT_ENGINE::invertBlended(const HOP& h, int channel)
{
    const auto& fft = *active->fft[h.slot][channel];
    if (h.isMixSource(channel))
        fft.inverseSpare();
    else
        fft.inverse();
}

void STFT_ENGINE::runPair(int firstSlot, int secondSlot, bool moreSoon)
{
    // Each hop on its own thread, into its own parity's rings.
    task = TASK::pair;
    pairSlot[0] = firstSlot;
    pairSlot[1] = secondSlot;
    pair.run(&taskEntry, this, true, moreSoon);
}

void STFT_ENGINE::runSingle(int slot, bool moreSoon)
{
    const HOP& h = hops[slot];
    if (h.mono || !h.process || active->fftSize < parallelMinFftSize)
    {
        processWholeHop(h, true);
        return;
    }
    // The cross-mix source runs as task 0, which hands its bins to task 1 (see
    // processSplitChannel).
    task = TASK::channel;
    splitSlot = slot;
    for (auto& share : octaveShare)
    {
        share.ready.store(0, std::memory_order_relaxed);
        share.next.store(0, std::memory_order_relaxed);
        share.done.store(0, std::memory_order_relaxed);
    }
    channelSwap = h.isMixSource(1) ? 1 : 0;
    pair.run(&taskEntry, this, true, moreSoon);
}

// A whole hop on one thread: its channels, the cross-mix between them, and (with addFrames)
// the overlap-adds. With `hold` (a transformed hop without the octaver) the frames come back
// into the held buffers instead, for overlapAddHeld.
void STFT_ENGINE::processWholeHop(const HOP& h, bool addFrames, bool hold)
{
    const int channels = h.mono ? 1 : 2;
    if (h.crossMix)
    {
        // The source first: the target's pass then mixes the source's processed bins in.
        const int source = 1 - h.mixTarget;
        analyseChannel(h, source, nullptr, false);
        analyseChannel(h, h.mixTarget, active->fft[h.slot][source]->spectrum(), false);
    }
    else
        for (int c = 0; c < channels; ++c)
            analyseChannel(h, c, nullptr, false);
    if (h.process)
    {
        for (int c = 0; c < channels; ++c)
        {
            if (h.octaver)
            {
                synthesiseOctave(h, c);
                addOctave(h, c);
            }
            if (hold)
                active->fft[h.slot][c]->inverseHeld();
            else
                active->fft[h.slot][c]->inverse();
        }
    }
    if (addFrames && channels == 2)
        overlapAddBoth(h);
    else if (addFrames)
        overlapAdd(h, 0);
}

// One channel of a hop whose two channels run at once. On the correlation path the cross-mix
// needs both channels' processed bins: the source channel (task 0) makes them available and
// says so (progress 0), the target channel (task 1) runs its phase vocoder meanwhile (it depends
// on its own bins only), waits for them and mixes the source's bins into its own. With the
// octaver the source leaves its processed bins where they are (it blends its octave into the
// spare spectrum and transforms that), and the target mixes and blends in one pass; without,
// the source copies them. Run one after the other, task 0 first, the same steps give the same
// results.
void STFT_ENGINE::processSplitChannel(const HOP& h, int channel)
{
    analyseChannel(h, channel, nullptr, !pair.isSerial());
    if (h.process)
    {
        const auto& fft = *active->fft[h.slot][channel];
        const bool source = h.isMixSource(channel);
        const bool target = h.isMixTarget(channel);
        if (h.octaver)
        {
            if (source)
                pair.publishProgress(0, 1);
            shareOctave(h, channel);
            if (target)
                pair.awaitProgress(0, 1);
            blendOctave(h, channel);
            invertBlended(h, channel);
        }
        else
        {
            if (source)
            {
                std::memcpy(crossSource, fft.spectrum(),
                            sizeof(float) * 2 * (size_t)active->numBins);
                pair.publishProgress(0, 1);
            }
            if (target)
            {
                pair.awaitProgress(0, 1);
                crossMixInto(h, crossSource);
            }
            fft.inverse();
        }
    }
    overlapAdd(h, channel);
}

void STFT_ENGINE::shareOctave(const HOP& h, int channel)
{
    auto takeParts = [this, &h](int c)
    {
        auto& share = octaveShare[c];
        for (;;)
        {
            const int part = share.next.fetch_add(1, std::memory_order_relaxed);
            if (part >= octaveParts)
                return;
            synthesiseOctave(h, c, part, octaveParts);
            share.done.fetch_add(1, std::memory_order_release);
        }
    };
    auto& own = octaveShare[channel];
    own.ready.store(1, std::memory_order_release);
    takeParts(channel);
    if (octaveShare[1 - channel].ready.load(std::memory_order_acquire) != 0)
        takeParts(1 - channel);
    // At most the part the other task is working on is left: a few microseconds.
    for (int spins = 1; own.done.load(std::memory_order_acquire) < octaveParts; ++spins)
        if ((spins & 1023) == 0)
            std::this_thread::yield();
        else
            cpuRelax();
}

void STFT_ENGINE::publishChannel(const HOP& h, int channel)
{
    // Bounds and rows in locals: the atomic stores would otherwise make the loops reload them.
    const int from = h.publishFrom, to = h.publishTo;
    const float* magnitudes = outMag[channel];
    std::atomic<float>* shownMagnitudes = shownMag[channel];
    for (int k = from; k < to; ++k)
        shownMagnitudes[k].store(magnitudes[k], std::memory_order_relaxed);
    const float* spectrum = rawSpectrum[channel];
    std::atomic<float>* shown = shownSpectrum[channel];
    for (int k = 2 * from; k < 2 * to; ++k)
        shown[k].store(spectrum[k], std::memory_order_relaxed);
}

// mixSource: the cross-mix source's processed bins when this channel is the target and the
// mix is done here, else null. onTwoThreads: the hop's channels run on a thread each (a hop
// split between the pair's two tasks, unless the pair runs serially).
void STFT_ENGINE::analyseChannel(const HOP& h, int channel, const float* mixSource,
                                 bool onTwoThreads)
{
    auto& f = *active;
    const auto& fft = *f.fft[h.slot][channel];
    // With the octaver on two threads, the cross-mix target reads the source's bins in place
    // from its own core: the source claims their lines back while it windows, ahead of the
    // transform that overwrites them.
    const bool claimBins = onTwoThreads && h.process && h.octaver && h.isMixSource(channel);
    stft_kernels::windowFrame(f.inFifo[channel].data(), f.ringLength, h.frameStart, f.window.data(),
                              fft.time(), f.fftSize, fft.spectrum(),
                              claimBins ? 2 * f.numBins * (int)sizeof(float) : 0);
    if (h.process)
    {
        processSpectrum(h, channel, mixSource);
        publishChannel(h, channel);
    }
}

// Adds the held frames of `first` and, when given, the frames of `second` (the next hop of the
// same parity) into both channels' rings in one pass: each cell takes the first frame, then the
// second, as when they are added one after the other.
void STFT_ENGINE::overlapAddHeld(const HOP& first, const HOP* second)
{
    auto& f = *active;
    const int length = f.ringLength, n = f.fftSize;
    const float* weights = f.synthesisWindowScaled.data();
    auto& rings = f.outFifo[first.slot];
    const float* a = f.fft[first.slot][0]->heldTime();
    const float* otherA = f.fft[first.slot][1]->heldTime();
    stft_kernels::OVERLAP_ADD o;
    o.ring = rings[0].data();
    o.otherRing = rings[1].data();
    o.ringLength = length;
    o.start = first.olaStart;
    o.frame = a;
    o.otherFrame = otherA;
    o.weights = weights;
    if (second == nullptr)
    {
        o.n = n;
        stft_kernels::overlapAdd(o);
        return;
    }
    const float* b = f.fft[second->slot][0]->time();
    const float* otherB = f.fft[second->slot][1]->time();
    // The first frames' cells before the second's start, then both, then the second's last.
    const int offset = (second->olaStart - first.olaStart + length) % length;
    o.n = offset;
    stft_kernels::overlapAdd(o);
    o.start = second->olaStart;
    o.frame = a + offset;
    o.otherFrame = otherA + offset;
    o.weights = weights + offset;
    o.next = b;
    o.otherNext = otherB;
    o.nextWeights = weights;
    o.n = n - offset;
    stft_kernels::overlapAdd(o);
    o.start = (first.olaStart + n) % length;
    o.frame = b + (n - offset);
    o.otherFrame = otherB + (n - offset);
    o.weights = weights + (n - offset);
    o.next = o.nextWeights = o.otherNext = nullptr;
    o.n = offset;
    stft_kernels::overlapAdd(o);
}

// Adds the channel's synthesised frame into its ring for the hop's parity. A mono hop writes
// the updated cells into channel 1's ring of its parity too and, after a stereo hop of the other
// parity, copies that parity's channel 0 into its channel 1 over the same cells, so both
// channels read the same sums there.
void STFT_ENGINE::overlapAdd(const HOP& h, int channel)
{
    auto& f = *active;
    const auto& fft = *f.fft[h.slot][channel];
    auto& rings = f.outFifo[h.slot];
    stft_kernels::OVERLAP_ADD o;
    o.ring = rings[channel].data();
    o.ringLength = f.ringLength;
    o.start = h.olaStart;
    o.frame = fft.time();
    o.mirror = h.mono ? rings[1].data() : nullptr;
    o.n = f.fftSize;
    o.weights = synthesisWeights(h);
    stft_kernels::overlapAdd(o);
    if (h.copyOtherParity)
    {
        auto& other = f.outFifo[h.slot ^ 1];
        const int firstPart = std::min(o.n, o.ringLength - o.start);
        std::copy_n(other[0].begin() + o.start, firstPart, other[1].begin() + o.start);
        std::copy_n(other[0].begin(), o.n - firstPart, other[1].begin());
    }
}

// Both channels' frames of a stereo hop into their rings for the hop's parity, in one pass.
void STFT_ENGINE::overlapAddBoth(const HOP& h)
{
    auto& f = *active;
    auto& rings = f.outFifo[h.slot];
    stft_kernels::OVERLAP_ADD o;
    o.ring = rings[0].data();
    o.otherRing = rings[1].data();
    o.ringLength = f.ringLength;
    o.start = h.olaStart;
    o.frame = f.fft[h.slot][0]->time();
    o.otherFrame = f.fft[h.slot][1]->time();
    o.weights = synthesisWeights(h);
    o.n = f.fftSize;
    stft_kernels::overlapAdd(o);
}

const float* STFT_ENGINE::synthesisWeights(const HOP& h) const
{
    // Not transformed: the windowed frame itself comes back, without the transform's scale.
    return h.process ? active->synthesisWindowScaled.data() : active->synthesisWindow.data();
}
