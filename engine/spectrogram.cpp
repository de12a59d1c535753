#include "engine/spectrogram.h"
#include "core/data_manager.h"
#include <algorithm>
#include <cmath>

SPECTROGRAM::SPECTROGRAM(DATA_MANAGER& ownerToUse) : owner(ownerToUse) {}

void SPECTROGRAM::writeColumn(const STFT_ENGINE& stft, int hopSize)
{
    if (!showSpectro.load(std::memory_order_relaxed) ||
        !viewerAttached.load(std::memory_order_relaxed) || hopSize <= 0)
        return;

    const double loopSamples = owner.clocks.clocks[clock_role::host].cycleSamples;
    if (!(loopSamples >= 1.0))
        return;
    const int width = std::max(1, (int)std::lround(loopSamples / hopSize));
    const int numBins = stft.getNumBins();

    // The column of the time position the scope shows for this hop's output.
    const long long loopLength = std::max(1LL, (long long)std::llround(loopSamples));
    long long p = (long long)owner.scopeWriteIndex.load(std::memory_order_relaxed) + numBins;
    while (p < 0)
        p += loopLength;
    const int x = (int)((double)(p % loopLength) * width / loopSamples);

    const auto scope = fifo.write(1);
    if (scope.blockSize1 < 1)
        return;
    auto& column = columns[scope.startIndex1];
    column.x = x;
    column.width = width;

    if (rowBinsFor != numBins)
    {
        // Logarithmic rows over four decades; row 0 maps to the top bin.
        const float decades = std::log(1.0f / 1.0e-4f);
        for (int i = 0; i < SPECTRO_COLUMN::rows; ++i)
        {
            const float t = std::log(((float)i / SPECTRO_COLUMN::rows) / 1.0e-4f) / decades;
            const float u = std::max(0.0f, 1.0f - t);
            rowBin[i] = std::pow(u, 1.5f) * (float)numBins;
        }
        rowBinsFor = numBins;
    }

    const bool mono = owner.fftSettings.isMono.load(std::memory_order_relaxed);
    const float gain = spectroGain.load(std::memory_order_relaxed);
    const float* m0 = stft.outMag[0];
    const float* m1 = stft.outMag[1];
    const int top = numBins - 1;
    const int tiltTop = std::min(top, 8191);
    for (int i = 0; i < SPECTRO_COLUMN::rows; ++i)
    {
        const float w = rowBin[i];
        auto at = [&](int k) { return mono ? 2.0f * m0[k] : m0[k] + m1[k]; };
        float a;
        if (!(w > 0.0f))
            a = at(0);
        else if (w >= (float)top)
            a = at(top);
        else
        {
            const int k = (int)w;
            const float frac = w - (float)k;
            a = at(k) + (at(k + 1) - at(k)) * frac;
        }
        a *= gain;
        // Clamped as a float first: row 0 lies at +infinity. The top rows take the top bin's
        // tilt, as they take its magnitude; entries past N/2 hold no tilt for this size.
        const int tiltBin = w > 0.0f ? (int)std::min(w, (float)tiltTop) : 0;
        const float tilt = owner.displayTilt[tiltBin].load(std::memory_order_relaxed);
        column.level[i] = std::sqrt(std::max(0.0f, std::max(1.0f, tilt) * a / (float)numBins));
    }
    fifo.finishedWrite(1);
}

bool SPECTROGRAM::popColumn(SPECTRO_COLUMN& out)
{
    const auto scope = fifo.read(1);
    if (scope.blockSize1 < 1)
        return false;
    out = columns[scope.startIndex1];
    fifo.finishedRead(1);
    return true;
}

uint32_t SPECTROGRAM::colourFor(float level)
{
    const float f = std::isfinite(level) ? std::max(0.0f, level) : 0.0f;
    const float hue = std::clamp(0.8f - 0.7f * f, 0.1f, 0.8f);
    const float v = std::min(1.0f, f);
    // HSV with saturation 1: one channel at v, one at 0, one on the ramp between.
    const float h6 = hue * 6.0f;
    const int sector = (int)h6 % 6;
    const float ramp = h6 - std::floor(h6);
    float r = 0, g = 0, b = 0;
    switch (sector)
    {
    case 0:
        r = v;
        g = v * ramp;
        break;
    case 1:
        r = v * (1 - ramp);
        g = v;
        break;
    case 2:
        g = v;
        b = v * ramp;
        break;
    case 3:
        g = v * (1 - ramp);
        b = v;
        break;
    case 4:
        r = v * ramp;
        b = v;
        break;
    default:
        r = v;
        b = v * (1 - ramp);
        break;
    }
    auto channel = [](float c)
    {
        const float blended = c * 0.75f + (float)0x30 / 255.0f * 0.25f;
        // Rounded half up, as lround does for a level that cannot be negative, and exactly: a
        // float plus a half is exact in a double.
        return (uint32_t)((double)(std::clamp(blended, 0.0f, 1.0f) * 255.0f) + 0.5);
    };
    return 0xff000000u | (channel(r) << 16) | (channel(g) << 8) | channel(b);
}
