#pragma once
// A real FFT of one power-of-two size, with the in-place interface of juce::dsp::FFT's real
// transforms, on FFTW plans made for the object's own aligned, out-of-place buffers.
//
// Why not juce::dsp::FFT: JUCE plans its FFTW transforms in place on unaligned memory, and FFTW
// then allocates a scratch buffer inside every transform, on the audio thread. Out-of-place plans
// on fftwf_malloc'd buffers, run with fftwf_execute on those same buffers, allocate nothing.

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

    // data: size real samples in, size / 2 + 1 complex bins out (interleaved re, im). Unless
    // ignoreNegativeFreqs, the conjugate bins above size / 2 follow, so data must hold 2 x size
    // floats; otherwise size + 2. [any]
    void performRealOnlyForwardTransform(float* data, bool ignoreNegativeFreqs = false) const;
    // data: size / 2 + 1 complex bins in, size real samples out, scaled by 1 / size. [any]
    void performRealOnlyInverseTransform(float* data) const;

  private:
    int size;
    float* real = nullptr;
    fftwf_complex* bins = nullptr;
    fftwf_plan forward = nullptr;
    fftwf_plan inverse = nullptr;
};
