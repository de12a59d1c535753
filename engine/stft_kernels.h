#pragma once
// The per-sample and per-bin loops of the spectral engine, written so the compiler vectorises
// them, with the atan2 and sine/cosine the octaver's phase vocoder uses in place of libm's
// (whose calls do not vectorise): atan2 in single precision (the bins are single precision, and
// the vocoder takes differences of consecutive angles, so its error does not add up), the sine
// and cosine of each output bin's phase in single precision after a double-precision reduction
// (the running phases stay double precision). Each loop is compiled for the default x86-64
// target, for AVX2 and for AVX-512, and picked at run time; none may contract multiplies and
// adds (-ffp-contract=off), and each lane does the same operations in the same order, so every
// machine gets the same bits.

namespace stft_kernels
{
struct ANALYSIS
{
    const float* bins = nullptr;     // unprocessed spectrum, interleaved re, im
    const float* rotation = nullptr; // per-bin phase added to each bin's phase, or null
    const float* magnitude = nullptr;
    double* lastPhase = nullptr;
    double* anaMagn = nullptr;
    double* anaFreq = nullptr;
    int from = 0, numBins = 0; // the bins [from, numBins)
    double binHz = 0.0, phaseIncrement = 0.0, binsPerRadian = 0.0;
};
// Per bin: the phase advance since the last hop, less the bin's own, wrapped into -pi..pi,
// gives the bin's true frequency in anaFreq; anaMagn takes the magnitude. [any]
void analyse(const ANALYSIS& a);

struct SYNTHESIS
{
    // One octave up: target bin 2i takes source bin i at twice its frequency, for the (numBins
    // + 1) / 2 source bins whose target is below numBins. Odd target bins are never a target:
    // they stay 0.
    const double* anaMagn = nullptr; // per source bin
    const double* anaFreq = nullptr; // per source bin
    const double* taper = nullptr;   // per source bin: the taper of its target bin
    double* sumPhase = nullptr;      // per source bin: its target bin's synthesis phase
    float* bins = nullptr;           // out: numBins bins, interleaved re, im
    int numBins = 0;
    // The source bins [fromSource, toSource) and their targets (with the odd bins between).
    int fromSource = 0, toSource = 0;
    double binHz = 0.0, phaseIncrement = 0.0, radiansPerBin = 0.0;
};
// Per target bin: advances its synthesis phase by its frequency's advance per hop, kept within
// one turn, and writes the source's magnitude x taper at that phase. [any]
void synthesise(const SYNTHESIS& s);

// frame[i] = ring[(start + i) mod ringLength] x window[i] for i < n (n <= ringLength). With
// `claimBytes` > 0, meanwhile asks for ownership of the bytes at `claim`, one cache line per 16
// samples: a buffer about to be overwritten that another core has been reading, so that the
// writes into it do not each wait for that core to give its line up (a hint only: where the
// CPU has no prefetch for writing, nothing). [any]
void windowFrame(const float* ring, int ringLength, int start, const float* window, float* frame,
                 int n, const void* claim = nullptr, int claimBytes = 0);

struct SHAPE
{
    float* bins = nullptr;       // in and out: interleaved re, im
    const float* gain = nullptr; // per bin, real
    // gain x e^{i theta} per bin (the rotation folded in), interleaved re, im, or null: no
    // rotation.
    const float* complexGain = nullptr;
    float* raw = nullptr;          // null: no copies; else the bins as they came, interleaved, and
    float* magnitude = nullptr;    //   their magnitudes, and
    float* outMagnitude = nullptr; //   those times the gain
    // Optional cross-mix of each shaped bin with another channel's processed bin (as crossMix).
    const float* mixSource = nullptr;
    const float* corr = nullptr;
    float amount = 0.0f;
    int numBins = 0;
};
// bins[k] *= gain[k] (or the complex gain), with the optional copies and cross-mix. [any]
void shape(const SHAPE& s);

// target[k] = (1 - l) target[k] + l source[k], l = amount x corr[k], both interleaved. [any]
void crossMix(float* target, const float* source, const float* corr, float amount, int numBins);

// out[i] = gain base[i] + otherGain other[i] for i < n; out may be base or other. [any]
void blend(float* out, const float* base, float gain, const float* other, float otherGain, int n);

// The cross-mix, then the blend, per bin in one pass (the same operations as crossMix followed
// by blend with out = target): target[k] = gain ((1 - l) target[k] + l source[k])
// + otherGain other[k], l = amount x corr[k], all interleaved. [any]
void crossMixAndBlend(float* target, const float* source, const float* corr, float amount,
                      float gain, const float* other, float otherGain, int numBins);

struct OVERLAP_ADD
{
    float* ring = nullptr;
    int ringLength = 0;
    int start = 0; // ring index of frame[0]
    const float* frame = nullptr;
    const float* weights = nullptr;
    // Optional next frame added to the same cells right after: (cell + value w) + next nextW.
    const float* next = nullptr;
    const float* nextWeights = nullptr;
    float* mirror = nullptr; // null, or a second ring that takes every updated cell
    // Optional other channel, added at the same cells with the same weights in the same pass
    // (never with a mirror): its ring, its frame and, when next is given, its next frame.
    float* otherRing = nullptr;
    const float* otherFrame = nullptr;
    const float* otherNext = nullptr;
    int n = 0;
};
// ring[(start + i) mod ringLength] += frame[i] x weights[i] for i < n (n <= ringLength), and
// the same for the other channel. [any]
void overlapAdd(const OVERLAP_ADD& o);
} // namespace stft_kernels
