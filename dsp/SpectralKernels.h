#pragma once

#include <vector>

// The inner loops of the Spectral section, laid out as structure of arrays and
// vectorised across bins: the complex demodulators of every bin advanced over a
// run of stereo samples, and the per-hop level and gain updates. On x86-64 an
// AVX-512 build, an AVX2 build (both with fused multiply-add) and a baseline
// build are compiled and the widest the processor supports is used. The two
// wide builds add the same values in the same order, so their results are
// identical; the baseline build rounds the demodulators' multiply-adds twice
// and so differs from them by float rounding.
namespace spectralkernels
{
    // Bins go through the demodulators in groups of one register's width,
    // two groups side by side so that two independent dependency chains fill
    // the pipeline. Bin vectors are padded to a multiple of the widest
    // register.
    constexpr int laneWidth = 16;
    constexpr int maxRunLength = 64;   // samples per resynthesis call

    // count is a multiple of the lane width in use (laneWidthInUse), the
    // arrays extend to a multiple of laneWidth; every pointer is 64-byte
    // aligned.
    struct BinLanes
    {
        float* phasorRe;
        float* phasorIm;
        float* demodLRe;
        float* demodLIm;
        float* demodRRe;
        float* demodRIm;
        const float* demodCoef;
        const float* rotCos;
        const float* rotSin;
        const float* weightL;   // each bin's weight in the resynthesis
        const float* weightR;
        int count;
    };

    // For each sample t of a run of at most maxRunLength samples, and each
    // bin: the demodulator takes in (dL[t], dR[t]) times the bin's phasor
    // (one-pole, coefficient demodCoef: z += (x p - z) a), the bin's half band
    // component is the projection of the demodulated pair back onto the
    // phasor (before its rotation), c re + s im, and the phasor turns by one
    // sample. outL[t] / outR[t] receive the sum over the bins of the half band
    // components times the bins' weights. With weight 2 (gain - g) that is the
    // bins' gain-weighted band sum less g times their plain band sum, so the
    // output of gains over a residual at gain g is g x + out. The weights must
    // not change within the run.
    void advanceAndResynthesise (const BinLanes& lanes, const float* dL, const float* dR, int numSamples,
                                 float* outL, float* outR) noexcept;

    // The same without the resynthesis, for a run of any length.
    void advance (const BinLanes& lanes, const float* dL, const float* dR, int numSamples) noexcept;

    // One hop of the level followers. For each lane with mask 1: the magnitude
    // m = 2 |re + j im| scale of each channel (0 when |z|^2 <= 1e-12) moves the
    // channel's envelope e (release coefficients while e > m, attack
    // otherwise), and levelDb = the mean of the two channels' levels,
    // 20 log10 (max (e, 1e-5)). Lanes with mask 0 keep their envelopes and read
    // -100 dB.
    struct LevelLanes
    {
        const float* demodLRe;
        const float* demodLIm;
        const float* demodRRe;
        const float* demodRIm;
        const float* activeMask;
        float* envL;
        float* envR;
        float* levelDb;
        int count;
    };

    struct EnvelopeCoefficients
    {
        float scale;
        float attackCoef, attackGain;
        float releaseCoef, releaseGain;
    };

    void followLevels (const LevelLanes& lanes, const EnvelopeCoefficients& k) noexcept;

    // Moves each lane's gains toward its target (returnCoef while the gain is
    // further from 1 than the target, smoothCoef otherwise); lanes with mask 0
    // are set to 1.
    void smoothGains (float* gainL, float* gainR, const float* target, const float* activeMask,
                      int count, float smoothCoef, float returnCoef) noexcept;

    // out = 20 log10 (max (1e-5, (gainL + gainR) / 2)) where the mask is 1, 0
    // elsewhere.
    void meanGainDb (const float* gainL, const float* gainR, const float* activeMask,
                     float* out, int count) noexcept;

    // The gain law of one decision for every lane: with
    //   excess = levelDb - (referenceDb + offsetDb),
    // the change is (1 - 1 / ratio) * -excess (the cut ratio's factor above
    // the reference, the boost ratio's below), at most 0 when cutOnly, scaled
    // by (|excess| / knee)^2 inside the knee, limited to +-range, times
    // amount twice, times the lane's fade and weight; 0 for lanes with weight
    // 0 or a level at or below -70 dB.
    struct GainLawLanes
    {
        const float* levelDb;
        const float* referenceDb;
        const float* weight;
        const float* cutFactor;     // 1 - 1 / cut ratio
        const float* boostFactor;   // 1 - 1 / boost ratio
        const float* fade;
        float* change;
        int count;
    };

    struct GainLawSettings
    {
        float offsetDb, kneeDb, rangeDb, amount;
        bool cutOnly;
    };

    void gainLaw (const GainLawLanes& lanes, const GainLawSettings& k) noexcept;

    // out = e^x where the mask is not 0 (correctly rounded in all but
    // vanishingly rare cases; x limited to +-80), 1 elsewhere.
    void exponential (const float* x, const float* mask, float* out, int count) noexcept;

    // The sum of weight (value - offset) over the lanes whose value is not at
    // or below floor, and the sum of their weights: with weights of 0 or 1, a
    // sum and its count. Summed in 16 lane sums (lane k mod 16) folded in a
    // fixed order, the same in every build.
    void gatedSum (const float* value, const float* offset, const float* weight, float floor, int count,
                   float& sum, int& n) noexcept;

    // True when the build in use rounds the demodulators' multiply-adds once.
    bool fusesMultiplyAdd() noexcept;

    // Natural logarithm of a positive, finite, normal float, accurate to about
    // one unit in the last place (the same arithmetic as the lanes above).
    float naturalLog (float x) noexcept;

    // The builds of the kernels this processor can run, by the number of
    // floats in their registers, narrowest first: 4 everywhere, 8 where it has
    // AVX2, 16 where it has AVX-512. The widest runs unless setLaneWidth
    // chooses another (for tests and measurements); it takes the widest build
    // not wider than asked for and returns the width now in use. These are
    // vectorbuilds' choice (VectorBuilds.h): setting the width here sets it
    // for every dispatched loop of the chain, as on a processor that has no
    // wider build.
    const std::vector<int>& availableLaneWidths() noexcept;
    int laneWidthInUse() noexcept;
    int setLaneWidth (int lanes) noexcept;
}
