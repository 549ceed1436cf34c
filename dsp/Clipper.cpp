/*
 * Applies the clipper's static curve to one or two channels and returns the deepest gain reduction
 * of the block in dB. processClipper applies the ramped input gain and replaces non-finite values
 * first. It then runs the curve one of two ways: per sample at the host rate through
 * clipperTransfer, or on the upsampled channels through clipperCurveInPlace, followed by
 * downsampling and the output trim. clipperCurveInPlace reads clipperCurveTable with linear
 * interpolation in groups of four lanes, or eight through an AVX2 gather on GCC x86-64 builds when
 * the processor has it, and finishes the leftover values one at a time. Each path keeps the
 * smallest |output / input| ratio, and its logarithm becomes the reported reduction.
 */
#include "Clipper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // A value as the clipper takes it: NaN as 0, infinities as the flat level.
    inline float finiteInput (float x) noexcept
    {
        // This comparison is false for NaN and for both infinities, so only finite values return
        // unchanged.
        if (std::abs (x) <= std::numeric_limits<float>::max())
            return x;
        // Only NaN compares unequal to itself. What remains here is an infinity, which keeps its
        // sign and takes the flat level's magnitude.
        return x != x ? 0.0f : std::copysign (clipperFlatLevel, x);
    }

    // Tracks the smallest |y / x| over the values with |x| > 1e-10; the
    // reduction in dB is its logarithm (the logarithm of the minimum is the
    // minimum of the logarithms).
    struct ReductionMeter
    {
        // Starts at 1, so a block with no counted value reports 0 dB.
        float smallestRatio = 1.0f;

        inline void add (float x, float y) noexcept
        {
            // Inputs at or below 1e-10 in magnitude are skipped, which keeps a near-zero divisor
            // from producing a huge or infinite ratio.
            if (std::abs (x) > 1e-10f)
                smallestRatio = std::min (smallestRatio, std::abs (y / x));
        }

        float db() const noexcept
        {
            // Worked example: a smallest ratio of 0.5 gives 20 x log10 (0.5), about -6.02 dB. A
            // ratio of 1 or more means no reduction and gives 0.
            return smallestRatio < 1.0f ? 20.0f * std::log10 (smallestRatio) : 0.0f;
        }
    };
}

namespace
{
    // These are GCC vector extensions of 16 and 32 bytes, which is four and eight lanes. Comparing
    // two vectors yields an integer vector with all bits set in true lanes and zero in false ones.
    typedef float Float4 __attribute__ ((vector_size (16)));
    typedef int Int4 __attribute__ ((vector_size (16)));
    typedef float Float8 __attribute__ ((vector_size (32)));
    typedef int Int8 __attribute__ ((vector_size (32)));

    template <typename F, typename I>
    inline __attribute__ ((always_inline)) F select (I mask, F a, F b) noexcept
    {
        // A bitwise blend: the casts between same-size vectors reinterpret bits rather than
        // converting values. Each lane therefore takes a's or b's bits exactly, NaN or infinity
        // included, provided the mask lane is all ones or all zeros, as comparison results are.
        return (F) ((mask & (I) a) | (~mask & (I) b));
    }

    // The curve on one group of values (see clipperCurveInPlace): every lane
    // computes every branch of clipperTransfer with the same operations and
    // keeps the one its value takes; the table is read (between begin and
    // end, by the caller) at an index clamped into range, so lanes that do
    // not use it read nothing outside it.
    template <typename F, typename I>
    struct CurveGroup
    {
        // x is the cleaned input, sign is +1 or -1, a is |x|, u is the position in the table and
        // frac the part of u past index. flatLane and beyondTable are lane masks. begin fills all
        // of them, and end reads them after the caller has fetched the two table values.
        F x, sign, a, u, frac;
        I flatLane, beyondTable, index;

        inline __attribute__ ((always_inline)) void begin (const float* values) noexcept
        {
            const F zero {};
            const F one = zero + 1.0f;
            const I absMask = I {} + 0x7fffffff;
            const I signMask = ~absMask;
            const F flat = zero + clipperFlatLevel;
            const F maxFinite = zero + std::numeric_limits<float>::max();

            // memcpy loads the lanes from a float pointer that need not be vector-aligned, and
            // does so without breaking aliasing rules.
            std::memcpy (&x, values, sizeof x);

            // finiteInput: NaN as 0, infinities as +-flat.
            const I isNan = x != x;
            // Clearing the sign bit gives the magnitude of every value, NaN included.
            const F magnitude = (F) ((I) x & absMask);
            // Only an infinity has a magnitude above the largest finite float.
            const I isInf = (magnitude > maxFinite) & ~isNan;
            // Combines x's sign bit with the flat level's other bits, giving plus or minus flat
            // the way copysign does in finiteInput.
            const F signedFlat = (F) (((I) x & signMask) | (I) flat);
            x = select (isNan, zero, select (isInf, signedFlat, x));

            // clipperTransfer up to the table.
            sign = select (x >= zero, one, -one);
            a = (F) ((I) x & absMask);
            flatLane = a >= flat;
            // Flat lanes are converted from 0 rather than u, so the float-to-int conversion never
            // sees a value too large for int. The conversion truncates. Example: a = 0.01 gives u
            // of about 2.5575, index 2 and frac of about 0.5575.
            u = a / 0.0039100684f;
            index = __builtin_convertvector (select (flatLane, zero, u), I);
            // Lanes at 1023 or beyond get index 0, so that index + 1 is at most 1023 and both
            // reads stay within the 1024 entries. The (F) and (I) casts here move bits, so the
            // zero selected is the integer 0.
            beyondTable = index >= 1023;
            index = (I) select (beyondTable, zero, (F) index);
            // frac lies in [0, 1) for the lanes that use the table. Other lanes may hold a large
            // value, but end selects it away.
            frac = u - __builtin_convertvector (index, F);
        }

        inline __attribute__ ((always_inline)) void end (float* values, F low, F high, F& smallest) const noexcept
        {
            const F one = F {} + 1.0f;
            const I absMask = I {} + 0x7fffffff;
            // Linear interpolation between the two neighbouring entries, mirrored by sign. It is
            // computed in every lane, even where the result is discarded.
            const F curve = sign * (low + (high - low) * frac);
            // Flat lanes give exactly +1 or -1, and lanes past the table give sign x 0.99999994.
            // Because selection copies bits, a NaN or infinity from an unused branch never reaches
            // the output.
            const F y = select (flatLane, sign, select (beyondTable, sign * 0.99999994f, curve));
            std::memcpy (values, &y, sizeof y);

            // The reduction: |y / x| where |x| > 1e-10.
            const I counted = a > 1e-10f;
            const F ratio = (F) ((I) (y / select (counted, x, one)) & absMask);
            const F candidate = select (counted, ratio, one);
            smallest = select (candidate < smallest, candidate, smallest);
        }
    };

    // The values from i on, one at a time.
    float curveTail (float* values, int i, int n, float smallest) noexcept
    {
        // The scalar form of the same steps for the values the groups did not cover. It carries on
        // from the minimum the vector lanes found.
        for (; i < n; ++i)
        {
            const float x = finiteInput (values[i]);
            const float y = clipperTransfer (x);
            if (std::abs (x) > 1e-10f)
                smallest = std::min (smallest, std::abs (y / x));
            values[i] = y;
        }
        return smallest;
    }

    float curveFourByFour (float* values, int n) noexcept
    {
        // Every lane starts at 1, so a lane that never meets a counted value does not lower the
        // result.
        Float4 smallest = Float4 {} + 1.0f;
        int i = 0;
        // Only whole groups of four run here. Example: n = 10 covers 0 to 7 in two groups, and
        // curveTail handles 8 and 9.
        for (; i + 4 <= n; i += 4)
        {
            CurveGroup<Float4, Int4> g;
            g.begin (values + i);
            Float4 low, high;
            // This path has no gather, so each lane loads its pair from the table on its own.
            // index is at most 1022, so index + 1 stays in range.
            for (int lane = 0; lane < 4; ++lane)
            {
                low[lane] = clipperCurveTable[g.index[lane]];
                high[lane] = clipperCurveTable[g.index[lane] + 1];
            }
            g.end (values + i, low, high, smallest);
        }

        float result = 1.0f;
        // The four lane minima fold into one before the leftover values continue it.
        for (int lane = 0; lane < 4; ++lane)
            result = std::min (result, smallest[lane]);
        return curveTail (values, i, n, result);
    }

   #if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__)
    // Eight at a time, the table read by the processor's gather.
    __attribute__ ((target ("avx2")))
    float curveEightByEight (float* values, int n) noexcept
    {
        Float8 smallest = Float8 {} + 1.0f;
        // All bits set in every lane, so the gathers below load every lane.
        const Float8 all = (Float8) (Int8 {} - 1);
        int i = 0;
        for (; i + 8 <= n; i += 8)
        {
            CurveGroup<Float8, Int8> g;
            g.begin (values + i);
            // The scale of 4 is the size of a float in bytes. The second gather starts one entry
            // later and so fetches each lane's upper neighbour.
            const Float8 low = (Float8) __builtin_ia32_gathersiv8sf (Float8 {}, clipperCurveTable, g.index, all, 4);
            const Float8 high = (Float8) __builtin_ia32_gathersiv8sf (Float8 {}, clipperCurveTable + 1, g.index, all, 4);
            g.end (values + i, low, high, smallest);
        }

        float result = 1.0f;
        // The eight lane minima fold into one, and at most seven leftover values follow in
        // curveTail.
        for (int lane = 0; lane < 8; ++lane)
            result = std::min (result, smallest[lane]);
        return curveTail (values, i, n, result);
    }

    // Evaluated once, during static initialisation, rather than on each call.
    const bool hasAvx2 = __builtin_cpu_supports ("avx2");
   #endif
}

// Transforms n values in place and returns the smallest |y / x| as a linear ratio, not dB; it
// returns 1 when no value counted. widest only chooses the eight-lane path where that path exists;
// otherwise four lanes run.
float clipperCurveInPlace (float* values, int n, bool widest) noexcept
{
    // The smallest ratio is a minimum: the same whatever the grouping.
   #if defined (__GNUC__) && ! defined (__clang__) && defined (__x86_64__)
    if (hasAvx2 && widest)
        return curveEightByEight (values, n);
   #endif
    return curveFourByFour (values, n);
}

// Returns the block's deepest reduction in dB, or 0 when left is null or numSamples is below 1.
// The reduction is measured before clipperOutputTrim, so the trim never shows in the reading. The
// template serves both oversampler types, which only need processSamplesUp and processSamplesDown
// on an AudioBlock.
template <typename Oversampler>
static float processClipper (float* left, float* right, int numSamples, ClipperStage::GainRamp& gainRamp,
                             Oversampler* oversampler, bool oversample, bool safeClamp) noexcept
{
    if (left == nullptr || numSamples < 1)
        return 0.0f;

    ReductionMeter meter;

    // The oversampled path runs only for two channels with an oversampler present. Mono blocks, or
    // calls without an oversampler, take the host-rate loop below even when oversample is set.
    if (oversample && oversampler != nullptr && right != nullptr)
    {
        for (int n = 0; n < numSamples; ++n)
        {
            // One ramp step per sample, shared by both channels, so left and right always get the
            // same gain.
            const float k = gainRamp.getNextValue();
            // Keep the oversampling filters finite whatever arrives.
            left[n] = finiteInput (left[n] * k);
            right[n] = finiteInput (right[n] * k);
        }

        float* channels[2] = { left, right };
        juce::dsp::AudioBlock<float> block (channels, 2, (size_t) numSamples);
        // The curve works in place on the upsampled block the oversampler returns, not on left and
        // right.
        auto up = oversampler->processSamplesUp (block);

        // Taking the minimum over both channels gives one reading for the pair.
        for (size_t ch = 0; ch < 2; ++ch)
            meter.smallestRatio = std::min (meter.smallestRatio,
                                            clipperCurveInPlace (up.getChannelPointer (ch), (int) up.getNumSamples()));

        // Downsampling writes the result back into left and right through the block that wraps
        // them.
        oversampler->processSamplesDown (block);

        for (auto* channel : channels)
        {
            // The downsampling filter's output is not bounded by the curve's range. With
            // safeClamp, each sample is trimmed and then held within plus or minus
            // clipperOutputTrim.
            if (safeClamp)
                for (int n = 0; n < numSamples; ++n)
                    channel[n] = std::min (clipperOutputTrim, std::max (-clipperOutputTrim, channel[n] * clipperOutputTrim));
            else
                for (int n = 0; n < numSamples; ++n)
                    channel[n] *= clipperOutputTrim;
        }

        return meter.db();
    }

    // The host-rate path: gain, cleaning, curve, metering and trim per sample. right may be null,
    // in which case only left is processed and the ramp still advances once per sample.
    for (int n = 0; n < numSamples; ++n)
    {
        const float k = gainRamp.getNextValue();
        const float xL = finiteInput (left[n] * k);
        const float yL = clipperTransfer (xL);
        meter.add (xL, yL);
        left[n] = yL * clipperOutputTrim;

        if (right != nullptr)
        {
            const float xR = finiteInput (right[n] * k);
            const float yR = clipperTransfer (xR);
            meter.add (xR, yR);
            right[n] = yR * clipperOutputTrim;
        }
    }

    return meter.db();
}

// Both overloads forward to processClipper, differing only in the oversampler type they accept.
float ClipperStage::process (float* left, float* right, int numSamples, GainRamp& gainRamp,
                             juce::dsp::Oversampling<float>* oversampler, bool oversample, bool safeClamp) noexcept
{
    return processClipper (left, right, numSamples, gainRamp, oversampler, oversample, safeClamp);
}

float ClipperStage::process (float* left, float* right, int numSamples, GainRamp& gainRamp,
                             FourTimesOversampler* oversampler, bool oversample, bool safeClamp) noexcept
{
    return processClipper (left, right, numSamples, gainRamp, oversampler, oversample, safeClamp);
}

// The curve table is read by both vector paths at index and index + 1 and blended by frac. Index 0
// holds 0, so an input of 0 maps to 0.
const float clipperCurveTable[1024] = {
    0.0f, 0.00391006842f, 0.00782013685f, 0.0117302053f, 0.0156402737f, 0.0195503421f, 0.0234604105f, 0.027370479f,
    0.0312805474f, 0.0351906158f, 0.0391006842f, 0.0430107526f, 0.0469208211f, 0.0508308895f, 0.0547409579f, 0.0586510263f,
    0.0625610948f, 0.0664711669f, 0.0703812316f, 0.0742913038f, 0.0782013685f, 0.0821114406f, 0.0860215053f, 0.0899315774f,
    0.0938416421f, 0.0977517143f, 0.101661779f, 0.105571851f, 0.109481916f, 0.113391988f, 0.117302053f, 0.121212125f,
    0.12512219f, 0.129032254f, 0.132942334f, 0.136852399f, 0.140762463f, 0.144672528f, 0.148582608f, 0.152492672f,
    0.156402737f, 0.160312802f, 0.164222881f, 0.168132946f, 0.172043011f, 0.175953075f, 0.179863155f, 0.18377322f,
    0.187683284f, 0.191593349f, 0.195503429f, 0.199413493f, 0.203323558f, 0.207233623f, 0.211143702f, 0.215053767f,
    0.218963832f, 0.222873896f, 0.226783976f, 0.230694041f, 0.234604105f, 0.23851417f, 0.24242425f, 0.246334314f,
    0.250244379f, 0.254154444f, 0.258064508f, 0.261974573f, 0.265884668f, 0.269794732f, 0.273704797f, 0.277614862f,
    0.281524926f, 0.285434991f, 0.289345056f, 0.293255121f, 0.297165215f, 0.30107528f, 0.304985344f, 0.308895409f,
    0.312805474f, 0.316715539f, 0.320625603f, 0.324535668f, 0.328445762f, 0.332355827f, 0.336265892f, 0.340175956f,
    0.344086021f, 0.347996086f, 0.351906151f, 0.355816215f, 0.35972631f, 0.363636374f, 0.367546439f, 0.371456504f,
    0.375366569f, 0.379276633f, 0.383186698f, 0.387096763f, 0.391006857f, 0.394916922f, 0.398826987f, 0.402737051f,
    0.406647116f, 0.410557181f, 0.414467245f, 0.41837731f, 0.422287405f, 0.426197469f, 0.430107534f, 0.434017599f,
    0.437927663f, 0.441837728f, 0.445747793f, 0.449657857f, 0.453567952f, 0.457478017f, 0.461388081f, 0.465298146f,
    0.469208211f, 0.473118275f, 0.47702834f, 0.480938405f, 0.484848499f, 0.488758564f, 0.492668629f, 0.496578693f,
    0.500488758f, 0.504398823f, 0.508308887f, 0.512218952f, 0.516129017f, 0.520039082f, 0.523949146f, 0.527859211f,
    0.531769335f, 0.5356794f, 0.539589465f, 0.543499529f, 0.547409594f, 0.551319659f, 0.555229723f, 0.559139788f,
    0.563049853f, 0.566959918f, 0.570869982f, 0.574780047f, 0.578690112f, 0.582600176f, 0.586510241f, 0.590420306f,
    0.59433043f, 0.598240495f, 0.602150559f, 0.606060624f, 0.609970689f, 0.613880754f, 0.617790818f, 0.621700883f,
    0.625610948f, 0.629521012f, 0.633431077f, 0.637341142f, 0.641251206f, 0.645161271f, 0.649071336f, 0.6529814f,
    0.656891525f, 0.660801589f, 0.664711654f, 0.668621719f, 0.672531784f, 0.676441848f, 0.680351913f, 0.684261978f,
    0.688172042f, 0.692082107f, 0.695992172f, 0.699902236f, 0.703812301f, 0.707722366f, 0.711632431f, 0.715542495f,
    0.71945262f, 0.723362684f, 0.727272749f, 0.731182814f, 0.735092878f, 0.739002943f, 0.742913008f, 0.746823072f,
    0.750733137f, 0.754643202f, 0.758553267f, 0.762463331f, 0.766373396f, 0.770283461f, 0.774193525f, 0.77810359f,
    0.782012343f, 0.785874188f, 0.789667606f, 0.793393791f, 0.797053993f, 0.800649345f, 0.80418098f, 0.807650089f,
    0.811057687f, 0.814404964f, 0.817692935f, 0.820922673f, 0.82409513f, 0.82721144f, 0.830272555f, 0.833279371f,
    0.83623296f, 0.839134216f, 0.841984093f, 0.844783485f, 0.847533286f, 0.85023433f, 0.852887571f, 0.855493784f,
    0.858053803f, 0.860568523f, 0.863038659f, 0.865465045f, 0.867848396f, 0.870189607f, 0.872489274f, 0.87474823f,
    0.876967192f, 0.879146814f, 0.881287813f, 0.883390903f, 0.885456681f, 0.887485921f, 0.88947922f, 0.891437173f,
    0.893360436f, 0.895249665f, 0.897105396f, 0.898928225f, 0.900718808f, 0.902477682f, 0.904205322f, 0.905902445f,
    0.907569468f, 0.909206927f, 0.910815418f, 0.912395358f, 0.913947344f, 0.915471852f, 0.916969299f, 0.918440282f,
    0.919885159f, 0.921304464f, 0.922698617f, 0.924068093f, 0.925413251f, 0.926734626f, 0.928032577f, 0.92930758f,
    0.930559933f, 0.931790113f, 0.932998478f, 0.934185505f, 0.935351431f, 0.936496735f, 0.937621772f, 0.938726842f,
    0.939812362f, 0.94087863f, 0.941926003f, 0.942954838f, 0.943965435f, 0.94495815f, 0.945933223f, 0.946891069f,
    0.947831929f, 0.948756158f, 0.949663937f, 0.950555682f, 0.951431632f, 0.952292085f, 0.953137279f, 0.953967452f,
    0.954782963f, 0.955584049f, 0.95637089f, 0.957143843f, 0.957903028f, 0.958648801f, 0.959381402f, 0.960101008f,
    0.96080786f, 0.961502135f, 0.962184191f, 0.962854087f, 0.963512182f, 0.964158595f, 0.964793563f, 0.965417266f,
    0.966029942f, 0.966631711f, 0.967222869f, 0.967803538f, 0.968373954f, 0.968934238f, 0.969484568f, 0.970025182f,
    0.9705562f, 0.9710778f, 0.971590221f, 0.972093523f, 0.972587883f, 0.973073542f, 0.973550558f, 0.97401911f,
    0.974479377f, 0.974931479f, 0.975375593f, 0.975811839f, 0.976240337f, 0.976661265f, 0.977074742f, 0.977480888f,
    0.977879822f, 0.978271723f, 0.97865665f, 0.979034781f, 0.979406178f, 0.979771018f, 0.980129361f, 0.980481386f,
    0.980827212f, 0.98116684f, 0.981500506f, 0.981828213f, 0.982150137f, 0.9824664f, 0.982776999f, 0.983082116f,
    0.983381867f, 0.983676255f, 0.983965456f, 0.984249473f, 0.984528542f, 0.984802604f, 0.985071838f, 0.985336304f,
    0.98559612f, 0.985851288f, 0.986101925f, 0.986348152f, 0.986589968f, 0.986827552f, 0.987060905f, 0.987290144f,
    0.98751533f, 0.987736464f, 0.987953722f, 0.988167167f, 0.988376796f, 0.98858273f, 0.988784969f, 0.988983631f,
    0.989178836f, 0.989370525f, 0.989558816f, 0.989743829f, 0.989925504f, 0.99010396f, 0.990279317f, 0.990451515f,
    0.990620673f, 0.99078685f, 0.990950048f, 0.991110384f, 0.99126786f, 0.991422534f, 0.991574526f, 0.991723776f,
    0.991870403f, 0.992014408f, 0.99215591f, 0.992294848f, 0.992431343f, 0.992565453f, 0.992697179f, 0.992826521f,
    0.992953598f, 0.99307847f, 0.993201077f, 0.993321538f, 0.993439853f, 0.993556023f, 0.993670225f, 0.993782341f,
    0.993892491f, 0.994000673f, 0.994106948f, 0.994211376f, 0.994313896f, 0.994414687f, 0.994513631f, 0.994610786f,
    0.994706273f, 0.994800031f, 0.99489218f, 0.99498266f, 0.99507153f, 0.995158851f, 0.995244622f, 0.995328903f,
    0.995411634f, 0.995492935f, 0.995572746f, 0.995651186f, 0.995728254f, 0.995803893f, 0.995878279f, 0.995951295f,
    0.996022999f, 0.996093452f, 0.996162653f, 0.996230662f, 0.996297419f, 0.996362984f, 0.996427417f, 0.996490717f,
    0.996552885f, 0.996613979f, 0.996673942f, 0.996732891f, 0.996790767f, 0.99684763f, 0.996903479f, 0.996958315f,
    0.997012198f, 0.997065127f, 0.997117162f, 0.997168183f, 0.99721837f, 0.997267663f, 0.997316062f, 0.997363627f,
    0.997410297f, 0.997456193f, 0.997501254f, 0.99754554f, 0.997588992f, 0.997631729f, 0.99767369f, 0.997714877f,
    0.997755349f, 0.997795105f, 0.997834206f, 0.997872591f, 0.997910261f, 0.997947276f, 0.997983634f, 0.998019338f,
    0.998054445f, 0.998088896f, 0.998122752f, 0.998156011f, 0.998188674f, 0.998220801f, 0.998252332f, 0.998283267f,
    0.998313665f, 0.998343527f, 0.998372912f, 0.998401701f, 0.998430014f, 0.998457849f, 0.998485148f, 0.99851203f,
    0.998538375f, 0.998564243f, 0.998589694f, 0.998614669f, 0.998639226f, 0.998663306f, 0.998687029f, 0.998710275f,
    0.998733103f, 0.998755574f, 0.998777628f, 0.998799264f, 0.998820543f, 0.998841465f, 0.998861969f, 0.998882115f,
    0.998901904f, 0.998921394f, 0.998940468f, 0.998959243f, 0.998977721f, 0.998995781f, 0.999013603f, 0.999031067f,
    0.999048233f, 0.999065101f, 0.999081671f, 0.999097943f, 0.999113917f, 0.999129593f, 0.999145031f, 0.999160171f,
    0.999175072f, 0.999189675f, 0.99920404f, 0.999218106f, 0.999231994f, 0.999245584f, 0.999258935f, 0.999272048f,
    0.999284983f, 0.999297619f, 0.999310076f, 0.999322295f, 0.999334335f, 0.999346077f, 0.9993577f, 0.999369085f,
    0.999380231f, 0.999391198f, 0.999401987f, 0.999412596f, 0.999423027f, 0.999433219f, 0.999443293f, 0.999453127f,
    0.999462843f, 0.99947232f, 0.999481678f, 0.999490857f, 0.999499917f, 0.999508739f, 0.999517441f, 0.999526024f,
    0.999534369f, 0.999542654f, 0.99955076f, 0.999558687f, 0.999566555f, 0.999574184f, 0.999581754f, 0.999589145f,
    0.999596417f, 0.99960357f, 0.999610603f, 0.999617517f, 0.999624312f, 0.999630928f, 0.999637485f, 0.999643922f,
    0.99965018f, 0.999656379f, 0.999662519f, 0.999668479f, 0.99967432f, 0.999680102f, 0.999685764f, 0.999691367f,
    0.999696791f, 0.999702215f, 0.99970746f, 0.999712646f, 0.999717712f, 0.999722719f, 0.999727666f, 0.999732494f,
    0.999737203f, 0.999741852f, 0.999746442f, 0.999750912f, 0.999755323f, 0.999759674f, 0.999763966f, 0.999768138f,
    0.999772251f, 0.999776244f, 0.999780238f, 0.999784112f, 0.999787927f, 0.999791682f, 0.999795377f, 0.999799013f,
    0.999802589f, 0.999806046f, 0.999809504f, 0.999812901f, 0.999816179f, 0.999819458f, 0.999822676f, 0.999825776f,
    0.999828875f, 0.999831915f, 0.999834895f, 0.999837816f, 0.999840677f, 0.999843538f, 0.99984628f, 0.999849021f,
    0.999851704f, 0.999854326f, 0.999856889f, 0.999859452f, 0.999861896f, 0.99986434f, 0.999866784f, 0.999869108f,
    0.999871433f, 0.999873698f, 0.999875963f, 0.999878168f, 0.999880314f, 0.99988246f, 0.999884546f, 0.999886572f,
    0.999888599f, 0.999890566f, 0.999892473f, 0.999894381f, 0.999896288f, 0.999898076f, 0.999899924f, 0.999901652f,
    0.99990344f, 0.999905109f, 0.999906838f, 0.999908447f, 0.999910057f, 0.999911666f, 0.999913216f, 0.999914765f,
    0.999916315f, 0.999917746f, 0.999919236f, 0.999920666f, 0.999922037f, 0.999923468f, 0.999924779f, 0.99992615f,
    0.999927461f, 0.999928713f, 0.999929965f, 0.999931216f, 0.999932468f, 0.99993366f, 0.999934793f, 0.999935985f,
    0.999937117f, 0.99993825f, 0.999939322f, 0.999940395f, 0.999941468f, 0.999942482f, 0.999943495f, 0.999944508f,
    0.999945462f, 0.999946475f, 0.999947429f, 0.999948323f, 0.999949276f, 0.999950171f, 0.999951005f, 0.999951899f,
    0.999952734f, 0.999953568f, 0.999954402f, 0.999955237f, 0.999956012f, 0.999956787f, 0.999957561f, 0.999958336f,
    0.999959052f, 0.999959767f, 0.999960482f, 0.999961197f, 0.999961853f, 0.999962568f, 0.999963224f, 0.99996388f,
    0.999964476f, 0.999965131f, 0.999965727f, 0.999966383f, 0.999966979f, 0.999967515f, 0.999968112f, 0.999968708f,
    0.999969244f, 0.99996978f, 0.999970317f, 0.999970853f, 0.99997133f, 0.999971867f, 0.999972343f, 0.99997288f,
    0.999973357f, 0.999973834f, 0.999974251f, 0.999974728f, 0.999975145f, 0.999975622f, 0.999976039f, 0.999976456f,
    0.999976873f, 0.999977291f, 0.999977708f, 0.999978065f, 0.999978483f, 0.99997884f, 0.999979258f, 0.999979615f,
    0.999979973f, 0.99998033f, 0.999980688f, 0.999980986f, 0.999981344f, 0.999981701f, 0.999981999f, 0.999982297f,
    0.999982655f, 0.999982953f, 0.999983251f, 0.999983549f, 0.999983847f, 0.999984145f, 0.999984384f, 0.999984682f,
    0.99998492f, 0.999985218f, 0.999985456f, 0.999985754f, 0.999985993f, 0.999986231f, 0.99998647f, 0.999986708f,
    0.999986947f, 0.999987185f, 0.999987423f, 0.999987662f, 0.999987841f, 0.999988079f, 0.999988258f, 0.999988496f,
    0.999988675f, 0.999988914f, 0.999989092f, 0.999989271f, 0.99998945f, 0.999989688f, 0.999989867f, 0.999990046f,
    0.999990225f, 0.999990344f, 0.999990523f, 0.999990702f, 0.99999088f, 0.999991059f, 0.999991179f, 0.999991357f,
    0.999991477f, 0.999991655f, 0.999991775f, 0.999991953f, 0.999992073f, 0.999992251f, 0.999992371f, 0.99999249f,
    0.999992609f, 0.999992788f, 0.999992907f, 0.999993026f, 0.999993145f, 0.999993265f, 0.999993384f, 0.999993503f,
    0.999993622f, 0.999993742f, 0.999993861f, 0.99999398f, 0.99999404f, 0.999994159f, 0.999994278f, 0.999994397f,
    0.999994457f, 0.999994576f, 0.999994636f, 0.999994755f, 0.999994874f, 0.999994934f, 0.999995053f, 0.999995112f,
    0.999995232f, 0.999995291f, 0.999995351f, 0.99999547f, 0.99999553f, 0.999995589f, 0.999995708f, 0.999995768f,
    0.999995828f, 0.999995947f, 0.999996006f, 0.999996066f, 0.999996126f, 0.999996185f, 0.999996245f, 0.999996305f,
    0.999996424f, 0.999996483f, 0.999996543f, 0.999996603f, 0.999996662f, 0.999996722f, 0.999996781f, 0.999996841f,
    0.999996901f, 0.99999696f, 0.99999696f, 0.99999702f, 0.999997079f, 0.999997139f, 0.999997199f, 0.999997258f,
    0.999997318f, 0.999997318f, 0.999997377f, 0.999997437f, 0.999997497f, 0.999997497f, 0.999997556f, 0.999997616f,
    0.999997675f, 0.999997675f, 0.999997735f, 0.999997795f, 0.999997795f, 0.999997854f, 0.999997914f, 0.999997914f,
    0.999997973f, 0.999997973f, 0.999998033f, 0.999998093f, 0.999998093f, 0.999998152f, 0.999998152f, 0.999998212f,
    0.999998212f, 0.999998271f, 0.999998271f, 0.999998331f, 0.999998331f, 0.999998391f, 0.999998391f, 0.99999845f,
    0.99999845f, 0.99999851f, 0.99999851f, 0.999998569f, 0.999998569f, 0.999998629f, 0.999998629f, 0.999998629f,
    0.999998689f, 0.999998689f, 0.999998748f, 0.999998748f, 0.999998748f, 0.999998808f, 0.999998808f, 0.999998808f,
    0.999998868f, 0.999998868f, 0.999998868f, 0.999998927f, 0.999998927f, 0.999998927f, 0.999998987f, 0.999998987f,
    0.999998987f, 0.999999046f, 0.999999046f, 0.999999046f, 0.999999046f, 0.999999106f, 0.999999106f, 0.999999106f,
    0.999999166f, 0.999999166f, 0.999999166f, 0.999999166f, 0.999999225f, 0.999999225f, 0.999999225f, 0.999999225f,
    0.999999225f, 0.999999285f, 0.999999285f, 0.999999285f, 0.999999285f, 0.999999344f, 0.999999344f, 0.999999344f,
    0.999999344f, 0.999999344f, 0.999999404f, 0.999999404f, 0.999999404f, 0.999999404f, 0.999999404f, 0.999999404f,
    0.999999464f, 0.999999464f, 0.999999464f, 0.999999464f, 0.999999464f, 0.999999464f, 0.999999523f, 0.999999523f,
    0.999999523f, 0.999999523f, 0.999999523f, 0.999999523f, 0.999999523f, 0.999999583f, 0.999999583f, 0.999999583f,
    0.999999583f, 0.999999583f, 0.999999583f, 0.999999583f, 0.999999583f, 0.999999642f, 0.999999642f, 0.999999642f,
    0.999999642f, 0.999999642f, 0.999999642f, 0.999999642f, 0.999999642f, 0.999999642f, 0.999999642f, 0.999999702f,
    0.999999702f, 0.999999702f, 0.999999702f, 0.999999702f, 0.999999702f, 0.999999702f, 0.999999702f, 0.999999702f,
    0.999999702f, 0.999999702f, 0.999999762f, 0.999999762f, 0.999999762f, 0.999999762f, 0.999999762f, 0.999999762f,
    0.999999762f, 0.999999762f, 0.999999762f, 0.999999762f, 0.999999762f, 0.999999762f, 0.999999762f, 0.999999762f,
    0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f,
    0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f, 0.999999821f,
    0.999999821f, 0.999999821f, 0.999999821f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f,
    0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f,
    0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f,
    0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.999999881f, 0.99999994f,
};
