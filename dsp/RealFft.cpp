#include "RealFft.h"

#include <fftw3.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace
{
    // FFTW's planner is not thread-safe. The framework's FFT objects serialise
    // their own planning with a lock of their own, which ours cannot take, so
    // every planning in the process (theirs included: it is the same library)
    // is made to go through FFTW's own planner lock instead. It is switched on
    // when the plug-in is loaded, before anything can plan.
    void makePlannerThreadSafe()
    {
        static std::once_flag once;
        std::call_once (once, [] { fftwf_make_planner_thread_safe(); });
    }

    [[maybe_unused]] const bool plannerMadeThreadSafe = (makePlannerThreadSafe(), true);
}

RealFft::RealFft (int order)
    : n (1 << order)
{
    makePlannerThreadSafe();

    time = fftwf_alloc_real ((size_t) n);
    auto* complexBins = fftwf_alloc_complex ((size_t) numBins());
    if (time == nullptr || complexBins == nullptr)
    {
        fftwf_free (time);
        fftwf_free (complexBins);
        throw std::bad_alloc();
    }
    spectrum = reinterpret_cast<std::complex<float>*> (complexBins);

    // Estimated rather than measured plans: the same plan (and so the same
    // rounding) in every instance and on every run.
    forwardPlan = fftwf_plan_dft_r2c_1d (n, time, complexBins, FFTW_ESTIMATE);
    inversePlan = fftwf_plan_dft_c2r_1d (n, complexBins, time, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);

    std::fill (time, time + n, 0.0f);
    std::fill (spectrum, spectrum + numBins(), std::complex<float>());
}

RealFft::~RealFft()
{
    if (forwardPlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (forwardPlan));
    if (inversePlan != nullptr)
        fftwf_destroy_plan (static_cast<fftwf_plan> (inversePlan));
    fftwf_free (time);
    fftwf_free (spectrum);
}

void RealFft::forward() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (forwardPlan));
}

void RealFft::inverseUnscaled() noexcept
{
    fftwf_execute (static_cast<fftwf_plan> (inversePlan));
}

void RealFft::inverse() noexcept
{
    inverseUnscaled();
    juce::FloatVectorOperations::multiply (time, 1.0f / (float) n, n);
}
