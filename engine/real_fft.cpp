/*
 * Allocates the four FFTW buffers of one transform size, zeroes them and makes the four plans over
 * them, then destroys the plans and frees the buffers in the destructor. Making and destroying
 * plans both happen under one process-wide lock, so objects built or torn down on different
 * threads never enter FFTW's planner at once.
 */
#include "engine/real_fft.h"
#include <algorithm>
#include <mutex>
#include <new>

namespace
{
// A function-local static, made on first use and shared by every REAL_FFT in the process.
std::mutex& plannerLock()
{
    static std::mutex lock;
    return lock;
}
} // namespace

REAL_FFT::REAL_FFT(int order) : size(1 << order)
{
    // Order 10 gives size 1024, 513 bins and 1026 floats per spectrum.
    const size_t numBins = (size_t)size / 2 + 1;
    real = fftwf_alloc_real((size_t)size);
    held = fftwf_alloc_real((size_t)size);
    bins = fftwf_alloc_complex(numBins);
    spareBins = fftwf_alloc_complex(numBins);
    // All four buffers are requested before any check, so one failure frees all of them and throws
    // before any plan exists; the destructor does not run in that case.
    if (real == nullptr || held == nullptr || bins == nullptr || spareBins == nullptr)
    {
        fftwf_free(real);
        fftwf_free(held);
        fftwf_free(bins);
        fftwf_free(spareBins);
        throw std::bad_alloc();
    }
    std::fill(real, real + size, 0.0f);
    std::fill(held, held + size, 0.0f);
    std::fill(spectrum(), spectrum() + 2 * numBins, 0.0f);
    std::fill(spareSpectrum(), spareSpectrum() + 2 * numBins, 0.0f);
    std::lock_guard<std::mutex> guard(plannerLock());
    // FFTW_ESTIMATE plans at once, without touching the buffers, and the same way every time.
    // The inverse may overwrite its input (FFTW's default for these transforms, and its
    // fastest form).
    forwardPlan = fftwf_plan_dft_r2c_1d(size, real, bins, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d(size, bins, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    spareInversePlan =
        fftwf_plan_dft_c2r_1d(size, spareBins, real, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    heldInversePlan = fftwf_plan_dft_c2r_1d(size, bins, held, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
}

REAL_FFT::~REAL_FFT()
{
    {
        // Destroying a plan is a planner call too, so it takes the same lock; the buffers are
        // freed afterwards, outside it.
        std::lock_guard<std::mutex> guard(plannerLock());
        if (forwardPlan != nullptr)
            fftwf_destroy_plan(forwardPlan);
        if (inversePlan != nullptr)
            fftwf_destroy_plan(inversePlan);
        if (spareInversePlan != nullptr)
            fftwf_destroy_plan(spareInversePlan);
        if (heldInversePlan != nullptr)
            fftwf_destroy_plan(heldInversePlan);
    }
    fftwf_free(real);
    fftwf_free(held);
    fftwf_free(bins);
    fftwf_free(spareBins);
}
