#pragma once

#include <complex>

// A real FFT of 2^order points on FFTW that never allocates while it runs.
//
// It owns its two arrays (aligned by FFTW's own allocator) and plans both
// directions out of place for exactly those arrays when it is built, so each
// transform runs the plan it was made for. FFTW's planner only picks solvers
// that need no scratch memory for such plans; run in place, or with the input
// to preserve on the inverse, it would pick buffered solvers that allocate
// their buffers inside every call.
//
// Building one allocates and plans (not on the audio thread); forward() and
// inverse() are real-time safe. One transform at a time per object.
class RealFft
{
public:
    explicit RealFft (int order);
    ~RealFft();

    int size() const noexcept                       { return n; }
    int numBins() const noexcept                    { return n / 2 + 1; }

    // size() samples: the input of forward(), the output of inverse().
    float* timeData() noexcept                      { return time; }
    // numBins() bins, DC to Nyquist: the output of forward(), the input of
    // inverse() (which overwrites it).
    std::complex<float>* bins() noexcept            { return spectrum; }
    // The bins as interleaved real and imaginary parts (2 x numBins() floats).
    float* binData() noexcept                       { return reinterpret_cast<float*> (spectrum); }

    // timeData() -> bins(), unscaled.
    void forward() noexcept;
    // bins() -> timeData(), scaled by 1 / size() so that inverse (forward (x)) = x.
    void inverse() noexcept;
    // bins() -> timeData() without the 1 / size() scaling.
    void inverseUnscaled() noexcept;

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

private:
    int n = 0;
    float* time = nullptr;
    std::complex<float>* spectrum = nullptr;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
};
