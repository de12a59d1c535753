#include "engine/real_fft.h"
#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

namespace
{
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

REAL_FFT::REAL_FFT(int order) : size(1 << order)
{
    real = fftwf_alloc_real((size_t)size);
    bins = fftwf_alloc_complex((size_t)size / 2 + 1);
    if (real == nullptr || bins == nullptr)
    {
        fftwf_free(real);
        fftwf_free(bins);
        throw std::bad_alloc();
    }
    std::lock_guard<std::mutex> guard(plannerLock());
    // FFTW_ESTIMATE plans at once without touching the buffers; the inverse may overwrite its
    // input, which it owns.
    forward = fftwf_plan_dft_r2c_1d(size, real, bins, FFTW_ESTIMATE);
    inverse = fftwf_plan_dft_c2r_1d(size, bins, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

REAL_FFT::~REAL_FFT()
{
    {
        std::lock_guard<std::mutex> guard(plannerLock());
        if (forward != nullptr)
            fftwf_destroy_plan(forward);
        if (inverse != nullptr)
            fftwf_destroy_plan(inverse);
    }
    fftwf_free(real);
    fftwf_free(bins);
}

void REAL_FFT::performRealOnlyForwardTransform(float* data, bool ignoreNegativeFreqs) const
{
    std::memcpy(real, data, sizeof(float) * (size_t)size);
    fftwf_execute(forward);
    std::memcpy(data, bins, sizeof(fftwf_complex) * ((size_t)size / 2 + 1));
    if (!ignoreNegativeFreqs)
        for (int k = size / 2 + 1; k < size; ++k)
        {
            data[2 * k] = data[2 * (size - k)];
            data[2 * k + 1] = -data[2 * (size - k) + 1];
        }
}

void REAL_FFT::performRealOnlyInverseTransform(float* data) const
{
    std::memcpy(bins, data, sizeof(fftwf_complex) * ((size_t)size / 2 + 1));
    fftwf_execute(inverse);
    const float scale = 1.0f / (float)size;
    for (int i = 0; i < size; ++i)
        data[i] = real[i] * scale;
}
