#include "FourTimesOversampler.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::unique_ptr<juce::dsp::Oversampling<float>> makeFourTimesOversampler (int maxBlock)
{
    auto os = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) 2, (size_t) 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    os->initProcessing ((size_t) maxBlock);
    return os;
}

std::unique_ptr<FourTimesOversampler> makeStereoFourTimesOversampler (int maxBlock)
{
    return std::make_unique<FourTimesOversampler> (maxBlock);
}

//==============================================================================
namespace
{
    typedef float Float4 __attribute__ ((vector_size (16)));
    typedef int Int4 __attribute__ ((vector_size (16)));

    // A cascade of first-order allpass sections in z^-2 (one per polyphase
    // branch stage), run on four lanes at once: lanes 0 and 1 are the left
    // and right channels of the direct branch, lanes 2 and 3 those of the
    // delayed branch. Each section computes, as the framework does,
    //   y = a x + s,   s = x - a y.
    // The direct branch may have one section more than the delayed one; in
    // that last section the delayed lanes pass their input through untouched.
    struct AllpassLanes
    {
        static constexpr int maxSections = 16;
        int sections = 0;
        bool lastOnlyDirect = false;
        Float4 coef[maxSections] {};
        Float4 state[maxSections] {};

        // coefficients: the framework's list (the direct branch's sections,
        // then the delayed branch's), split as it splits it.
        void set (const std::vector<float>& coefficients)
        {
            const int total = (int) coefficients.size();
            const int delayed = total / 2;
            const int direct = total - delayed;
            jassert (direct <= maxSections);
            sections = std::min (direct, (int) maxSections);
            lastOnlyDirect = direct > delayed;
            for (int n = 0; n < sections; ++n)
            {
                const float d = coefficients[n];
                const float e = n < delayed ? coefficients[direct + n] : 0.0f;
                coef[n] = Float4 { d, d, e, e };
            }
            clear();
        }

        void clear() noexcept
        {
            for (auto& s : state)
                s = Float4 {};
        }

        inline __attribute__ ((always_inline)) Float4 process (Float4 x) noexcept
        {
            const int full = lastOnlyDirect ? sections - 1 : sections;
            for (int n = 0; n < full; ++n)
            {
                const Float4 y = coef[n] * x + state[n];
                state[n] = x - coef[n] * y;
                x = y;
            }
            if (lastOnlyDirect)
            {
                const int n = sections - 1;
                const Float4 y = coef[n] * x + state[n];
                const Float4 s = x - coef[n] * y;
                const Int4 direct { -1, -1, 0, 0 };
                x = (Float4) (((Int4) y & direct) | ((Int4) x & ~direct));
                state[n] = (Float4) (((Int4) s & direct) | ((Int4) state[n] & ~direct));
            }
            return x;
        }

        // The framework flushes tiny states to zero after every block.
        void snapToZero() noexcept
        {
            for (int n = 0; n < sections; ++n)
                for (int lane = 0; lane < 4; ++lane)
                {
                    float v = state[n][lane];
                    juce::dsp::util::snapToZero (v);
                    state[n][lane] = v;
                }
        }
    };

    std::vector<float> branchCoefficients (float transitionWidth, float stopbandDb)
    {
        auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
        std::vector<float> coefficients;
        for (int i = 0; i < structure.directPath.size(); ++i)
            coefficients.push_back (structure.directPath.getObjectPointer (i)->coefficients[0]);
        for (int i = 1; i < structure.delayedPath.size(); ++i)
            coefficients.push_back (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
        return coefficients;
    }
}

HalfBandStageCoefficients fourTimesStageCoefficients (int index)
{
    const float twUp = 0.10f * (index == 0 ? 0.5f : 1.0f);
    const float twDown = 0.12f * (index == 0 ? 0.5f : 1.0f);
    return { branchCoefficients (twUp, -90.0f + 10.0f * (float) index),
             branchCoefficients (twDown, -75.0f + 10.0f * (float) index) };
}

// One 2x stage: its up and down cascades and the down path's one-sample
// delay of the delayed branch.
struct FourTimesOversampler::Stage
{
    AllpassLanes up, down;
    float delayLeft = 0.0f, delayRight = 0.0f;

    // The framework's maximum-quality settings for stage index (0 first).
    explicit Stage (int index)
    {
        const auto coefficients = fourTimesStageCoefficients (index);
        up.set (coefficients.up);
        down.set (coefficients.down);
    }

    void reset() noexcept
    {
        up.clear();
        down.clear();
        delayLeft = delayRight = 0.0f;
    }
};

namespace
{
    // A cascade with its section count fixed, its coefficients and states
    // held in registers through a block.
    template <int Sections, bool LastOnlyDirect>
    struct FixedCascade
    {
        Float4 coef[Sections], state[Sections];

        explicit FixedCascade (const AllpassLanes& lanes) noexcept
        {
            for (int n = 0; n < Sections; ++n)
            {
                coef[n] = lanes.coef[n];
                state[n] = lanes.state[n];
            }
        }

        void storeInto (AllpassLanes& lanes) const noexcept
        {
            for (int n = 0; n < Sections; ++n)
                lanes.state[n] = state[n];
        }

        inline __attribute__ ((always_inline)) Float4 process (Float4 x) noexcept
        {
            constexpr int full = LastOnlyDirect ? Sections - 1 : Sections;
            for (int n = 0; n < full; ++n)
            {
                const Float4 y = coef[n] * x + state[n];
                state[n] = x - coef[n] * y;
                x = y;
            }
            if constexpr (LastOnlyDirect)
            {
                constexpr int n = Sections - 1;
                const Float4 y = coef[n] * x + state[n];
                const Float4 s = x - coef[n] * y;
                const Int4 direct { -1, -1, 0, 0 };
                x = (Float4) (((Int4) y & direct) | ((Int4) x & ~direct));
                state[n] = (Float4) (((Int4) s & direct) | ((Int4) state[n] & ~direct));
            }
            return x;
        }
    };

    inline __attribute__ ((always_inline)) Float4 pairTwice (Float4 v, int first) noexcept
    {
        return first == 0 ? __builtin_shufflevector (v, v, 0, 1, 0, 1) : __builtin_shufflevector (v, v, 2, 3, 2, 3);
    }

    // Both 2x stages up in one pass: each input sample gives two samples of
    // the first stage, each of which gives two of the second, so the two
    // stages' recurrences run side by side.
    template <typename First, typename Second>
    void upBoth (First first, Second second, AllpassLanes& firstLanes, AllpassLanes& secondLanes,
                 const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            const Float4 a = first.process (Float4 { inL[i], inR[i], inL[i], inR[i] });
            const Float4 b0 = second.process (pairTwice (a, 0));
            const Float4 b1 = second.process (pairTwice (a, 2));
            outL[4 * i] = b0[0];
            outR[4 * i] = b0[1];
            outL[4 * i + 1] = b0[2];
            outR[4 * i + 1] = b0[3];
            outL[4 * i + 2] = b1[0];
            outR[4 * i + 2] = b1[1];
            outL[4 * i + 3] = b1[2];
            outR[4 * i + 3] = b1[3];
        }
        first.storeInto (firstLanes);
        second.storeInto (secondLanes);
    }

    // Both 2x stages down in one pass, the second stage (from four times the
    // rate) first.
    template <typename First, typename Second>
    void downBoth (First first, Second second, AllpassLanes& firstLanes, AllpassLanes& secondLanes,
                   float& firstDelayL, float& firstDelayR, float& secondDelayL, float& secondDelayR,
                   const float* inL, const float* inR, float* outL, float* outR, int n) noexcept
    {
        float d0l = firstDelayL, d0r = firstDelayR, d1l = secondDelayL, d1r = secondDelayR;
        for (int i = 0; i < n; ++i)
        {
            const float* l = inL + 4 * i;
            const float* r = inR + 4 * i;
            const Float4 b0 = second.process (Float4 { l[0], r[0], l[1], r[1] });
            const Float4 b1 = second.process (Float4 { l[2], r[2], l[3], r[3] });
            // (d1 + b0 direct) / 2 and (b0 delayed + b1 direct) / 2, both
            // channels, side by side.
            const Float4 delayed = __builtin_shufflevector (Float4 { d1l, d1r, 0.0f, 0.0f }, b0, 0, 1, 6, 7);
            const Float4 direct = __builtin_shufflevector (b0, b1, 0, 1, 4, 5);
            const Float4 mid = (delayed + direct) * 0.5f;
            d1l = b1[2];
            d1r = b1[3];

            const Float4 a = first.process (mid);
            outL[i] = (d0l + a[0]) * 0.5f;
            outR[i] = (d0r + a[1]) * 0.5f;
            d0l = a[2];
            d0r = a[3];
        }
        firstDelayL = d0l;
        firstDelayR = d0r;
        secondDelayL = d1l;
        secondDelayR = d1r;
        first.storeInto (firstLanes);
        second.storeInto (secondLanes);
    }

    // The same with the section counts read at run time, for designs other
    // than the framework's current ones.
    struct AnyCascade
    {
        AllpassLanes lanes;
        explicit AnyCascade (const AllpassLanes& l) noexcept : lanes (l) {}
        void storeInto (AllpassLanes& l) const noexcept { l = lanes; }
        Float4 process (Float4 x) noexcept { return lanes.process (x); }
    };

    bool hasShape (const AllpassLanes& lanes, int sections, bool lastOnlyDirect) noexcept
    {
        return lanes.sections == sections && lanes.lastOnlyDirect == lastOnlyDirect;
    }
}

FourTimesOversampler::FourTimesOversampler (int maxBlock)
    : maxBlockSize (std::max (1, maxBlock))
{
    stages[0] = std::make_unique<Stage> (0);
    stages[1] = std::make_unique<Stage> (1);
    upLeft.assign ((size_t) (4 * maxBlockSize), 0.0f);
    upRight.assign ((size_t) (4 * maxBlockSize), 0.0f);
}

FourTimesOversampler::~FourTimesOversampler() = default;

void FourTimesOversampler::reset() noexcept
{
    stages[0]->reset();
    stages[1]->reset();
    std::fill (upLeft.begin(), upLeft.end(), 0.0f);
    std::fill (upRight.begin(), upRight.end(), 0.0f);
}

juce::dsp::AudioBlock<float> FourTimesOversampler::processSamplesUp (const juce::dsp::AudioBlock<float>& block) noexcept
{
    jassert (block.getNumChannels() == 2 && (int) block.getNumSamples() <= maxBlockSize);
    const int n = std::min ((int) block.getNumSamples(), maxBlockSize);
    auto& first = stages[0]->up;
    auto& second = stages[1]->up;
    const float* inL = block.getChannelPointer (0);
    const float* inR = block.getChannelPointer (1);

    // The framework's designs: 4 sections (the last direct only), then 3
    // (the last direct only).
    if (hasShape (first, 4, true) && hasShape (second, 3, true))
        upBoth (FixedCascade<4, true> (first), FixedCascade<3, true> (second), first, second,
                inL, inR, upLeft.data(), upRight.data(), n);
    else
        upBoth (AnyCascade (first), AnyCascade (second), first, second, inL, inR, upLeft.data(), upRight.data(), n);
    first.snapToZero();
    second.snapToZero();

    upChannels[0] = upLeft.data();
    upChannels[1] = upRight.data();
    return juce::dsp::AudioBlock<float> (upChannels, 2, (size_t) (4 * n));
}

void FourTimesOversampler::processSamplesDown (juce::dsp::AudioBlock<float>& block) noexcept
{
    jassert (block.getNumChannels() == 2 && (int) block.getNumSamples() <= maxBlockSize);
    const int n = std::min ((int) block.getNumSamples(), maxBlockSize);
    auto& s0 = *stages[0];
    auto& s1 = *stages[1];
    float* outL = block.getChannelPointer (0);
    float* outR = block.getChannelPointer (1);

    // The framework's designs: 3 sections, then 2.
    if (hasShape (s0.down, 3, false) && hasShape (s1.down, 2, false))
        downBoth (FixedCascade<3, false> (s0.down), FixedCascade<2, false> (s1.down), s0.down, s1.down,
                  s0.delayLeft, s0.delayRight, s1.delayLeft, s1.delayRight,
                  upLeft.data(), upRight.data(), outL, outR, n);
    else
        downBoth (AnyCascade (s0.down), AnyCascade (s1.down), s0.down, s1.down,
                  s0.delayLeft, s0.delayRight, s1.delayLeft, s1.delayRight,
                  upLeft.data(), upRight.data(), outL, outR, n);
    // The framework flushes the second stage's states before the first's;
    // each flush touches only its own stage.
    s1.down.snapToZero();
    s0.down.snapToZero();
}

//==============================================================================
namespace
{
    template <typename Oversampler>
    int wholeDelayOf (Oversampler& oversampler, int maxBlock)
    {
        const int length = 256;
        juce::AudioBuffer<float> response (2, length);
        response.clear();
        response.setSample (0, 0, 1.0f);

        oversampler.reset();
        for (int start = 0; start < length; start += maxBlock)
        {
            juce::dsp::AudioBlock<float> block (response.getArrayOfWritePointers(), 2, (size_t) start,
                                                (size_t) juce::jmin (maxBlock, length - start));
            oversampler.processSamplesUp (block);
            oversampler.processSamplesDown (block);
        }
        oversampler.reset();

        const float* h = response.getReadPointer (0);
        return (int) (std::max_element (h, h + length, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - h);
    }
}

int measureWholeDelay (juce::dsp::Oversampling<float>& oversampler, int maxBlock)
{
    return wholeDelayOf (oversampler, maxBlock);
}

int measureWholeDelay (FourTimesOversampler& oversampler, int maxBlock)
{
    return wholeDelayOf (oversampler, maxBlock);
}
