#pragma once
// A real FFT of one power-of-two size on FFTW plans, working in the object's own aligned buffers:
// the caller writes a time frame into time(), runs forward() to get the bins in spectrum(), and
// runs inverse() to turn spectrum() back into time(). Nothing is copied around the transforms.
//
// Why not juce::dsp::FFT: JUCE plans its FFTW transforms in place on unaligned memory, and FFTW
// then allocates a scratch buffer inside every transform, on the audio thread; its real-only
// calls also copy and scale around every transform. Out-of-place plans on fftwf_malloc'd
// buffers, run on those same buffers, allocate nothing.

#include <fftw3.h>

class REAL_FFT
{
  public:
    // Plans a transform of 2^order points. FFTW's planner is not thread-safe: every plan in the
    // process is made under one lock. [message] or builder thread
    explicit REAL_FFT(int order);
    ~REAL_FFT();
    REAL_FFT(const REAL_FFT&) = delete;
    REAL_FFT& operator=(const REAL_FFT&) = delete;

    int getSize() const { return size; }

    // size real samples. [any]
    float* time() const { return real; }
    // size / 2 + 1 complex bins, interleaved re, im (size + 2 floats). [any]
    float* spectrum() const { return reinterpret_cast<float*>(bins); }
    // A second spectrum of the same size (the octave is built there), only ever inverted.
    float* spareSpectrum() const { return reinterpret_cast<float*>(spareBins); }

    // time() -> spectrum(), unscaled. [any]
    void forward() const { fftwf_execute(forwardPlan); }
    // spectrum() -> time(), unscaled (times size); spectrum() is overwritten. [any]
    void inverse() const { fftwf_execute(inversePlan); }
    // spareSpectrum() -> time(), unscaled; spareSpectrum() is overwritten and spectrum() left
    // as it is, so another thread may read it meanwhile. The same plan as inverse() on the other
    // buffer: the same results. [any]
    void inverseSpare() const { fftwf_execute(spareInversePlan); }
    // spectrum() -> heldTime(), unscaled; time() is left as it is, so the next frame can be
    // transformed there while this one waits to be added. The same plan as inverse() into the
    // other buffer: the same results. [any]
    void inverseHeld() const { fftwf_execute(heldInversePlan); }
    float* heldTime() const { return held; }

  private:
    int size;
    float* real = nullptr;
    float* held = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_complex* spareBins = nullptr;
    fftwf_plan forwardPlan = nullptr;
    fftwf_plan inversePlan = nullptr;
    fftwf_plan spareInversePlan = nullptr;
    fftwf_plan heldInversePlan = nullptr;
};
