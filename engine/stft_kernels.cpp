#include "engine/stft_kernels.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>
#endif

// Every function body below is branch-free per bin (selections are written as conditional
// expressions the compiler turns into blends), so the loops vectorise.
#define KESTRUN_INLINE inline __attribute__((always_inline))

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
// pi/2 as the sum of two doubles: the low part keeps the results within an ulp.
constexpr double halfPi = 1.5707963267948966;
constexpr double halfPiLo = 6.123233995736766e-17;

// x + 1.5 * 2^52 - 1.5 * 2^52 rounds to the nearest integer (ties to even) for |x| < 2^51,
// with plain SSE2 arithmetic; floor follows exactly from it.
constexpr double roundingMagic = 6755399441055744.0;

KESTRUN_INLINE double roundNearest(double x)
{
    return (x + roundingMagic) - roundingMagic;
}
KESTRUN_INLINE double floorOf(double x)
{
    const double r = roundNearest(x);
    return r > x ? r - 1.0 : r;
}

// pi, pi/2 and pi/4 in single precision as the sum of two floats.
constexpr float piHiF = 3.14159274101257324f;
constexpr float piLoF = -8.74227766e-8f;
constexpr float halfPiHiF = 1.57079637050628662f;
constexpr float halfPiLoF = -4.37113883e-8f;
constexpr float quarterPiHiF = 0.785398185253143311f;
constexpr float quarterPiLoF = -2.18556941e-8f;

// atan(num / den) for 0 <= num <= den, den > 0 (Cephes' single-precision polynomial, reduced to
// |x| <= tan(pi/8); above through atan(z) = pi/4 + atan((z - 1) / (z + 1)), formed from num and
// den directly so that one division serves both cases).
KESTRUN_INLINE float atanRatio(float num, float den)
{
    const bool big = num > 0.414213562f * den;
    // num + den must not overflow: parts near the largest float are scaled by a power of two.
    const float scale = den > 1e37f ? 0.25f : 1.0f;
    const float n = num * scale, d = den * scale;
    const float x = (big ? n - d : n) / (big ? n + d : d);
    const float z = x * x;
    const float t = (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z -
                     3.33329491539e-1f) *
                        z * x +
                    x;
    return big ? quarterPiHiF + (t + quarterPiLoF) : t;
}

// atan2(y, x) in single precision for finite arguments, within 3e-7 of the exact value;
// signed zeros as libm. The bins it reads are single precision: their own rounding moves the
// angle by as much. The vocoder takes differences of consecutive angles, so the error never
// adds up from hop to hop.
KESTRUN_INLINE float atan2Body(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const bool swap = ay > ax;
    const float num = swap ? ax : ay;
    const float den = swap ? ay : ax;
    // Both zero: atan2 is 0 or pi by the signs alone.
    const float a = atanRatio(num, den > 0.0f ? den : 1.0f);
    // The first-quadrant angle is a, pi/2 - a, pi - a or pi/2 + a.
    const bool left = std::copysign(1.0f, x) < 0.0f;
    const float baseHi = left ? (swap ? halfPiHiF : piHiF) : (swap ? halfPiHiF : 0.0f);
    const float baseLo = left ? (swap ? halfPiLoF : piLoF) : (swap ? halfPiLoF : 0.0f);
    const float signedA = (left != swap) ? -a : a;
    return std::copysign(baseHi + (baseLo + signedA), y);
}

template <bool rotated> KESTRUN_INLINE void analyseBody(const stft_kernels::ANALYSIS& a)
{
    const float* __restrict bins = a.bins;
    const float* __restrict rotation = a.rotation;
    const float* __restrict magnitude = a.magnitude;
    double* __restrict last = a.lastPhase;
    double* __restrict aMag = a.anaMagn;
    double* __restrict aFreq = a.anaFreq;
    const double binHz = a.binHz, inc = a.phaseIncrement, binsPerRadian = a.binsPerRadian;
    constexpr double inversePi = 1.0 / pi;
    // The angles a run at a time in single precision (twice the lanes of the double-precision
    // loop after), kept on the stack.
    constexpr int run = 256;
    float angles[run];
    for (int from = a.from; from < a.numBins; from += run)
    {
        const int to = std::min(a.numBins, from + run);
        for (int k = from; k < to; ++k)
            angles[k - from] = atan2Body(bins[2 * k + 1], bins[2 * k]);
        for (int k = from; k < to; ++k)
        {
            double p = (double)angles[k - from];
            if (rotated)
                p += (double)rotation[k];
            double d = p - last[k];
            last[k] = p;
            d -= (double)k * inc;
            // The nearest whole turns off: d ends up in -pi..pi (the same as taking off the
            // count of half turns with odd counts moved away from zero, but for exact ties).
            const double q = 2.0 * roundNearest(d * (0.5 * inversePi));
            d -= pi * q;
            d *= binsPerRadian;
            aMag[k] = (double)magnitude[k];
            aFreq[k] = (double)k * binHz + d * binHz;
        }
    }
}

// Advances one bin's synthesis phase by its frequency's advance per hop, kept within one turn
// (sin and cos of an ever-growing argument get slow and coarse), and returns it.
KESTRUN_INLINE double advancePhase(int k, double frequency, double& acc, double binHz, double inc,
                                   double radiansPerHz)
{
    constexpr double inverseTwoPi = 1.0 / twoPi;
    const double dp = (frequency - (double)k * binHz) * radiansPerHz + (double)k * inc;
    double phase = acc + dp;
    phase -= twoPi * floorOf(phase * inverseTwoPi + 0.5);
    acc = phase;
    return phase;
}

// sin and cos of |z| <= pi/4 in single precision (Cephes' single-precision polynomials).
KESTRUN_INLINE void sincosQuarterFloat(float z, float& s, float& c)
{
    const float zz = z * z;
    s = ((-1.9515295891e-4f * zz + 8.3321608736e-3f) * zz - 1.6666654611e-1f) * zz * z + z;
    c = ((2.443315711809948e-5f * zz - 1.388731625493765e-3f) * zz + 4.166664568298827e-2f) * zz *
            zz -
        0.5f * zz + 1.0f;
}

// One output bin at `phase` (within -pi..pi): the quadrant is taken off in double precision,
// sine and cosine of the rest in single precision, ample for single-precision bins (the
// running phase stays in double precision).
KESTRUN_INLINE void binValue(double amp, double phase, float& re, float& im)
{
    const double q = roundNearest(phase * (2.0 / pi));
    const float z = (float)((phase - q * halfPi) - q * halfPiLo);
    float s, c;
    sincosQuarterFloat(z, s, c);
    // The quadrant 0..3: q is -2..2 for a phase within -pi..pi.
    const double m = q < 0.0 ? q + 4.0 : q;
    const bool swap = m == 1.0 || m == 3.0;
    const float sv = swap ? c : s;
    const float cv = swap ? s : c;
    const float a = (float)amp;
    re = a * ((m == 1.0 || m == 2.0) ? -cv : cv);
    im = a * ((m >= 2.0) ? -sv : sv);
}

// A bin's two parts as one 64-bit word, real part first in memory: stores of whole words
// vectorise where float pairs at a stride would be stored one by one.
KESTRUN_INLINE uint64_t packBin(float re, float im)
{
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the low half comes first");
    uint32_t r, i;
    std::memcpy(&r, &re, sizeof r);
    std::memcpy(&i, &im, sizeof i);
    return (uint64_t)r | ((uint64_t)i << 32);
}

KESTRUN_INLINE void synthesiseBody(const stft_kernels::SYNTHESIS& s)
{
    const double* __restrict aMag = s.anaMagn;
    const double* __restrict aFreq = s.anaFreq;
    const double* __restrict taper = s.taper;
    double* __restrict acc = s.sumPhase;
    float* __restrict out = s.bins;
    const double binHz = s.binHz, inc = s.phaseIncrement;
    const double radiansPerHz = s.radiansPerBin / binHz;
    const int nb = s.numBins;
    // Each pair of target bins is one contiguous store: the even bin's value, then the odd
    // bin's zero.
    const int pairs = nb / 2;
    const int from = s.fromSource, to = std::min(s.toSource, (nb + 1) / 2);
    using Word = uint64_t __attribute__((may_alias));
    Word* __restrict words = reinterpret_cast<Word*>(out);
    for (int i = from; i < std::min(to, pairs); ++i)
    {
        const double phase = advancePhase(2 * i, aFreq[i] * 2.0, acc[i], binHz, inc, radiansPerHz);
        float re, im;
        binValue(aMag[i] * taper[i], phase, re, im);
        words[2 * i] = packBin(re, im);
        words[2 * i + 1] = 0;
    }
    if (nb % 2 == 1 && to > pairs)
    {
        const double phase =
            advancePhase(nb - 1, aFreq[pairs] * 2.0, acc[pairs], binHz, inc, radiansPerHz);
        binValue(aMag[pairs] * taper[pairs], phase, out[2 * (nb - 1)], out[2 * (nb - 1) + 1]);
    }
}

// ---- Streaming loops of every hop ----

constexpr int cacheLineBytes = 64;

KESTRUN_INLINE void prefetchForWriting(const char* line)
{
#if defined(__x86_64__) && defined(__GNUC__)
    asm volatile("prefetchw %0" ::"m"(*line));
#else
    (void)line;
#endif
}

// frame[i] = from[i] x window[i] for i < n, and after every 128 samples as many lines of the
// claimed bytes as those samples fill (while any are left). The runs of 128 keep the products
// in whole vectors.
KESTRUN_INLINE void windowRun(const float* __restrict from, const float* __restrict window,
                              float* __restrict frame, int n, const char*& claim,
                              const char* claimEnd)
{
    constexpr int samplesPerLine = cacheLineBytes / (int)sizeof(float);
    constexpr int run = 8 * samplesPerLine;
    for (int i = 0; i < n; i += run)
    {
        const int count = std::min(run, n - i);
        for (int j = 0; j < count; ++j)
            frame[i + j] = from[i + j] * window[i + j];
        for (int line = 0; line < count / samplesPerLine && claim < claimEnd; ++line)
        {
            prefetchForWriting(claim);
            claim += cacheLineBytes;
        }
    }
}

// claimBytes may be 0 (claim then unused).
KESTRUN_INLINE void windowFrameBody(const float* ring, int ringLength, int start,
                                    const float* window, float* frame, int n, const void* claim,
                                    int claimBytes)
{
    const char* next = static_cast<const char*>(claim);
    const char* end = next + claimBytes;
    const int firstPart = std::min(n, ringLength - start);
    windowRun(ring + start, window, frame, firstPart, next, end);
    windowRun(ring, window + firstPart, frame + firstPart, n - firstPart, next, end);
    for (; next < end; next += cacheLineBytes)
        prefetchForWriting(next);
}

template <bool rotate, bool rows, bool mix>
KESTRUN_INLINE void shapeLoop(const stft_kernels::SHAPE& s, int first = 0)
{
    float* __restrict x = s.bins;
    const float* __restrict G = s.gain;
    const float* __restrict g = s.complexGain;
    float* __restrict raw = s.raw;
    float* __restrict m = s.magnitude;
    float* __restrict om = s.outMagnitude;
    const float* __restrict source = s.mixSource;
    const float* __restrict corr = s.corr;
    const float amount = s.amount;
    for (int k = first; k < s.numBins; ++k)
    {
        const float re = x[2 * k], im = x[2 * k + 1];
        if (rows)
        {
            raw[2 * k] = re;
            raw[2 * k + 1] = im;
            const float magnitude = std::sqrt(re * re + im * im);
            m[k] = magnitude;
            om[k] = magnitude * G[k];
        }
        float outRe, outIm;
        if (rotate)
        {
            outRe = re * g[2 * k] - im * g[2 * k + 1];
            outIm = re * g[2 * k + 1] + im * g[2 * k];
        }
        else
        {
            outRe = re * G[k];
            outIm = im * G[k];
        }
        if (mix)
        {
            const float l = amount * corr[k];
            const float r = 1.0f - l;
            outRe = r * outRe + l * source[2 * k];
            outIm = r * outIm + l * source[2 * k + 1];
        }
        x[2 * k] = outRe;
        x[2 * k + 1] = outIm;
    }
}

template <bool rotate, bool rows> KESTRUN_INLINE void shapeMix(const stft_kernels::SHAPE& s)
{
    if (s.mixSource != nullptr)
        shapeLoop<rotate, rows, true>(s);
    else
        shapeLoop<rotate, rows, false>(s);
}

KESTRUN_INLINE void shapeBody(const stft_kernels::SHAPE& s)
{
    const bool rotate = s.complexGain != nullptr, rows = s.raw != nullptr;
    if (rotate && rows)
        shapeMix<true, true>(s);
    else if (rotate)
        shapeMix<true, false>(s);
    else if (rows)
        shapeMix<false, true>(s);
    else
        shapeMix<false, false>(s);
}

KESTRUN_INLINE void crossMixBody(float* __restrict target, const float* __restrict source,
                                 const float* __restrict corr, float amount, int numBins)
{
    for (int k = 0; k < numBins; ++k)
    {
        const float l = amount * corr[k];
        const float r = 1.0f - l;
        target[2 * k] = r * target[2 * k] + l * source[2 * k];
        target[2 * k + 1] = r * target[2 * k + 1] + l * source[2 * k + 1];
    }
}

// out may be base or other: each element is read before it is written, at the same index.
KESTRUN_INLINE void blendBody(float* out, const float* base, float gain, const float* other,
                              float otherGain, int n)
{
    for (int i = 0; i < n; ++i)
        out[i] = gain * base[i] + otherGain * other[i];
}

KESTRUN_INLINE void crossMixAndBlendBody(float* __restrict target, const float* __restrict source,
                                         const float* __restrict corr, float amount, float gain,
                                         const float* __restrict other, float otherGain,
                                         int numBins)
{
    for (int k = 0; k < numBins; ++k)
    {
        const float l = amount * corr[k];
        const float r = 1.0f - l;
        const float re = r * target[2 * k] + l * source[2 * k];
        const float im = r * target[2 * k + 1] + l * source[2 * k + 1];
        target[2 * k] = gain * re + otherGain * other[2 * k];
        target[2 * k + 1] = gain * im + otherGain * other[2 * k + 1];
    }
}

template <bool mirrored, bool chained, bool stereo>
KESTRUN_INLINE void overlapAddRun(float* __restrict ring, float* __restrict mirror,
                                  const float* __restrict frame, const float* __restrict weights,
                                  const float* __restrict next, const float* __restrict nextWeights,
                                  float* __restrict otherRing, const float* __restrict otherFrame,
                                  const float* __restrict otherNext, int n)
{
    for (int i = 0; i < n; ++i)
    {
        float sum = ring[i] + frame[i] * weights[i];
        if (chained)
            sum = sum + next[i] * nextWeights[i];
        ring[i] = sum;
        if (mirrored)
            mirror[i] = sum;
        if (stereo)
        {
            float other = otherRing[i] + otherFrame[i] * weights[i];
            if (chained)
                other = other + otherNext[i] * nextWeights[i];
            otherRing[i] = other;
        }
    }
}

template <bool mirrored, bool chained, bool stereo>
KESTRUN_INLINE void overlapAddRuns(const stft_kernels::OVERLAP_ADD& o)
{
    // The frame's first samples land from `start` to the ring's end, the rest from its start.
    const int firstPart = std::min(o.n, o.ringLength - o.start);
    const int rest = o.n - firstPart;
    overlapAddRun<mirrored, chained, stereo>(
        o.ring + o.start, mirrored ? o.mirror + o.start : nullptr, o.frame, o.weights, o.next,
        o.nextWeights, stereo ? o.otherRing + o.start : nullptr, o.otherFrame, o.otherNext,
        firstPart);
    overlapAddRun<mirrored, chained, stereo>(
        o.ring, o.mirror, o.frame + firstPart, o.weights + firstPart,
        chained ? o.next + firstPart : nullptr, chained ? o.nextWeights + firstPart : nullptr,
        o.otherRing, stereo ? o.otherFrame + firstPart : nullptr,
        chained && stereo ? o.otherNext + firstPart : nullptr, rest);
}

template <bool mirrored, bool stereo>
KESTRUN_INLINE void overlapAddChain(const stft_kernels::OVERLAP_ADD& o)
{
    if (o.next != nullptr)
        overlapAddRuns<mirrored, true, stereo>(o);
    else
        overlapAddRuns<mirrored, false, stereo>(o);
}

KESTRUN_INLINE void overlapAddBody(const stft_kernels::OVERLAP_ADD& o)
{
    if (o.mirror != nullptr)
        overlapAddChain<true, false>(o);
    else if (o.otherRing != nullptr)
        overlapAddChain<false, true>(o);
    else
        overlapAddChain<false, false>(o);
}

KESTRUN_INLINE void analyseDispatchBody(const stft_kernels::ANALYSIS& a)
{
    if (a.rotation != nullptr)
        analyseBody<true>(a);
    else
        analyseBody<false>(a);
}

// Each kernel three times: default x86-64 (SSE2), AVX2 and AVX-512, picked once per call.
#if defined(__x86_64__) && defined(__GNUC__)
#define KESTRUN_CLONES 1
#define KESTRUN_DEFINE_CLONES(name, params, args)                                                  \
    __attribute__((target("avx2"))) void name##Avx2 params                                         \
    {                                                                                              \
        name##Body args;                                                                           \
    }                                                                                              \
    __attribute__((target("avx512f,prefer-vector-width=512"))) void name##Avx512 params            \
    {                                                                                              \
        name##Body args;                                                                           \
    }
// What the CPU offers, read once when the library loads, not on the first hop: CPUID leaves a
// virtual machine for its host, far too slow for an audio callback. Asked earlier (from another
// file's start-up code), both read zero: the plain loops, no claims.
// 0 default, 1 AVX2, 2 AVX-512.
const int cpuLevel = []
{
    __builtin_cpu_init(); // may run before the runtime's own start-up code
    return __builtin_cpu_supports("avx512f") ? 2 : __builtin_cpu_supports("avx2") ? 1 : 0;
}();
// PREFETCHW (CPUID 0x80000001, ECX bit 8): older CPUs may not take the instruction.
const bool cpuPrefetchesForWriting = []
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    return __get_cpuid(0x80000001u, &a, &b, &c, &d) != 0 && (c & (1u << 8)) != 0;
}();
#define KESTRUN_DISPATCH(name, args)                                                               \
    switch (cpuLevel)                                                                              \
    {                                                                                              \
    case 2:                                                                                        \
        return name##Avx512 args;                                                                  \
    case 1:                                                                                        \
        return name##Avx2 args;                                                                    \
    default:                                                                                       \
        return name##Body args;                                                                    \
    }
// The streaming loops are bound by memory, not arithmetic: 256-bit vectors serve them best.
#define KESTRUN_DEFINE_AVX2_CLONE(name, params, args)                                              \
    __attribute__((target("avx2"))) void name##Avx2 params                                         \
    {                                                                                              \
        name##Body args;                                                                           \
    }
#define KESTRUN_DISPATCH_AVX2(name, args)                                                          \
    if (cpuLevel >= 1)                                                                             \
        return name##Avx2 args;                                                                    \
    return name##Body args;
#else
#define KESTRUN_DEFINE_CLONES(name, params, args)
#define KESTRUN_DISPATCH(name, args) return name##Body args;
#define KESTRUN_DEFINE_AVX2_CLONE(name, params, args)
#define KESTRUN_DISPATCH_AVX2(name, args) return name##Body args;
constexpr bool cpuPrefetchesForWriting = false;
#endif

KESTRUN_DEFINE_CLONES(analyseDispatch, (const stft_kernels::ANALYSIS& a), (a))
KESTRUN_DEFINE_CLONES(synthesise, (const stft_kernels::SYNTHESIS& s), (s))
KESTRUN_DEFINE_AVX2_CLONE(windowFrame,
                          (const float* ring, int ringLength, int start, const float* window,
                           float* frame, int n, const void* claim, int claimBytes),
                          (ring, ringLength, start, window, frame, n, claim, claimBytes))
#if KESTRUN_CLONES
// The shaping pass by hand: the compiler's version pulls the interleaved bins apart and back
// together, and leaves the display rows scalar. Every lane does the operations of shapeLoop in
// the same order (a complex product as re gr - im gi and im gr + re gi; sums of squares as
// re re + im im; no fused multiply-adds), so the results are the same bits.
__attribute__((target("avx2"))) inline __m256 twiceEach(__m128 v)
{
    return _mm256_set_m128(_mm_unpackhi_ps(v, v), _mm_unpacklo_ps(v, v));
}

template <bool rotate, bool rows, bool mix>
__attribute__((target("avx2"))) void shapeVectors(const stft_kernels::SHAPE& s)
{
    // Locals, so the stores cannot be taken to change them.
    float* __restrict x = s.bins;
    const float* __restrict gainTable = s.gain;
    const float* __restrict complexGain = s.complexGain;
    float* __restrict raw = s.raw;
    float* __restrict magnitudes = s.magnitude;
    float* __restrict outMagnitudes = s.outMagnitude;
    const float* __restrict source = s.mixSource;
    const float* __restrict corr = s.corr;
    const int numBins = s.numBins;
    const __m256 amount = _mm256_set1_ps(s.amount);
    const __m256 one = _mm256_set1_ps(1.0f);
    int k = 0;
    for (; k + 4 <= numBins; k += 4)
    {
        const __m256 bins = _mm256_loadu_ps(x + 2 * k);
        const __m128 gain = _mm_loadu_ps(gainTable + k);
        if (rows)
        {
            _mm256_storeu_ps(raw + 2 * k, bins);
            const __m256 squares = _mm256_mul_ps(bins, bins);
            // re^2 + im^2 of bins k, k+1 in the low half, of k+2, k+3 in the high half.
            const __m256 sums = _mm256_hadd_ps(squares, squares);
            const __m128 magnitude = _mm_sqrt_ps(_mm_shuffle_ps(_mm256_castps256_ps128(sums),
                                                                _mm256_extractf128_ps(sums, 1),
                                                                _MM_SHUFFLE(1, 0, 1, 0)));
            _mm_storeu_ps(magnitudes + k, magnitude);
            _mm_storeu_ps(outMagnitudes + k, _mm_mul_ps(magnitude, gain));
        }
        __m256 out;
        if (rotate)
        {
            const __m256 g = _mm256_loadu_ps(complexGain + 2 * k);
            const __m256 a = _mm256_mul_ps(bins, _mm256_moveldup_ps(g)); // re gr, im gr
            const __m256 b = _mm256_mul_ps(_mm256_permute_ps(bins, _MM_SHUFFLE(2, 3, 0, 1)),
                                           _mm256_movehdup_ps(g)); // im gi, re gi
            out = _mm256_addsub_ps(a, b);
        }
        else
            out = _mm256_mul_ps(bins, twiceEach(gain));
        if (mix)
        {
            const __m256 l = _mm256_mul_ps(amount, twiceEach(_mm_loadu_ps(corr + k)));
            const __m256 r = _mm256_sub_ps(one, l);
            out = _mm256_add_ps(_mm256_mul_ps(r, out),
                                _mm256_mul_ps(l, _mm256_loadu_ps(source + 2 * k)));
        }
        _mm256_storeu_ps(x + 2 * k, out);
    }
    shapeLoop<rotate, rows, mix>(s, k);
}

template <bool rotate, bool rows>
__attribute__((target("avx2"))) void shapeVectorsMix(const stft_kernels::SHAPE& s)
{
    if (s.mixSource != nullptr)
        shapeVectors<rotate, rows, true>(s);
    else
        shapeVectors<rotate, rows, false>(s);
}

__attribute__((target("avx2"))) void shapeAvx2(const stft_kernels::SHAPE& s)
{
    const bool rotate = s.complexGain != nullptr, rows = s.raw != nullptr;
    if (rotate && rows)
        shapeVectorsMix<true, true>(s);
    else if (rotate)
        shapeVectorsMix<true, false>(s);
    else if (rows)
        shapeVectorsMix<false, true>(s);
    else
        shapeVectorsMix<false, false>(s);
}
#endif
KESTRUN_DEFINE_AVX2_CLONE(crossMix,
                          (float* target, const float* source, const float* corr, float amount,
                           int numBins),
                          (target, source, corr, amount, numBins))
KESTRUN_DEFINE_AVX2_CLONE(overlapAdd, (const stft_kernels::OVERLAP_ADD& o), (o))
KESTRUN_DEFINE_AVX2_CLONE(blend,
                          (float* out, const float* base, float gain, const float* other,
                           float otherGain, int n),
                          (out, base, gain, other, otherGain, n))
#if KESTRUN_CLONES
// By hand for the same reason as the shaping pass; every lane does crossMixAndBlendBody's
// operations in the same order.
__attribute__((target("avx2"))) void crossMixAndBlendAvx2(float* target, const float* source,
                                                          const float* corr, float amount,
                                                          float gain, const float* other,
                                                          float otherGain, int numBins)
{
    const __m256 amounts = _mm256_set1_ps(amount);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 gains = _mm256_set1_ps(gain);
    const __m256 otherGains = _mm256_set1_ps(otherGain);
    int k = 0;
    for (; k + 4 <= numBins; k += 4)
    {
        const __m256 l = _mm256_mul_ps(amounts, twiceEach(_mm_loadu_ps(corr + k)));
        const __m256 r = _mm256_sub_ps(one, l);
        const __m256 mixed = _mm256_add_ps(_mm256_mul_ps(r, _mm256_loadu_ps(target + 2 * k)),
                                           _mm256_mul_ps(l, _mm256_loadu_ps(source + 2 * k)));
        _mm256_storeu_ps(target + 2 * k,
                         _mm256_add_ps(_mm256_mul_ps(gains, mixed),
                                       _mm256_mul_ps(otherGains, _mm256_loadu_ps(other + 2 * k))));
    }
    crossMixAndBlendBody(target + 2 * k, source + 2 * k, corr + k, amount, gain, other + 2 * k,
                         otherGain, numBins - k);
}
#endif
} // namespace

namespace stft_kernels
{
void analyse(const ANALYSIS& a)
{
    KESTRUN_DISPATCH(analyseDispatch, (a))
}

void synthesise(const SYNTHESIS& s)
{
    KESTRUN_DISPATCH(synthesise, (s))
}

void windowFrame(const float* ring, int ringLength, int start, const float* window, float* frame,
                 int n, const void* claim, int claimBytes)
{
    if (!cpuPrefetchesForWriting)
        claimBytes = 0;
    KESTRUN_DISPATCH_AVX2(windowFrame,
                          (ring, ringLength, start, window, frame, n, claim, claimBytes))
}

void shape(const SHAPE& s)
{
    KESTRUN_DISPATCH_AVX2(shape, (s))
}

void crossMix(float* target, const float* source, const float* corr, float amount, int numBins)
{
    KESTRUN_DISPATCH_AVX2(crossMix, (target, source, corr, amount, numBins))
}

void overlapAdd(const OVERLAP_ADD& o)
{
    KESTRUN_DISPATCH_AVX2(overlapAdd, (o))
}

void blend(float* out, const float* base, float gain, const float* other, float otherGain, int n)
{
    KESTRUN_DISPATCH_AVX2(blend, (out, base, gain, other, otherGain, n))
}

void crossMixAndBlend(float* target, const float* source, const float* corr, float amount,
                      float gain, const float* other, float otherGain, int numBins)
{
    KESTRUN_DISPATCH_AVX2(crossMixAndBlend,
                          (target, source, corr, amount, gain, other, otherGain, numBins))
}
} // namespace stft_kernels
