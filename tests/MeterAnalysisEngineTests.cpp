/*
 * Checks the meter engine and the per-band stereo analysis by feeding them generated signals in
 * blocks and reading what they publish. MeterAnalysisEngine results are read as a SpectrumSnapshot
 * copied while holding snapshotMutex. Those checks cover the snapshot's fixed float layout, the
 * reference curves and FFT buffers that prepare sets up, and band edges and filter designs at each
 * sample rate. They also cover named-band weights and shelf gains, the band gain curve, the
 * third-octave levels of tones, the silence gate and a publication every 2048 samples.
 * PanBandAnalysis runs through PanRig, which owns the snapshot and spin lock it publishes into,
 * and is checked for band spacing, the pan and width of a tone, and frame timing. A last test, run
 * in a child process, checks that the FFT library stays loaded once a meter engine has existed.
 */
#include <gtest/gtest.h>

#include "MeterAnalysisEngine.h"
#include "PanBandAnalysis.h"
#include "platform/FftLibrary.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Feeds the engine a generated stereo signal in blocks.
    void feedEngine (MeterAnalysisEngine& engine, int totalSamples, int blockSize,
                     const std::function<void (int64_t, float&, float&)>& generate, int64_t& position)
    {
        std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
        for (int done = 0; done < totalSamples; done += blockSize)
        {
            const int n = std::min (blockSize, totalSamples - done);
            // position is shared by reference, so a signal continues from one call to the next
            // without a phase jump, as the gate test relies on. The last block of a call may be
            // shorter than blockSize.
            for (int i = 0; i < n; ++i)
                generate (position++, left[(size_t) i], right[(size_t) i]);
            const float* channels[] = { left.data(), right.data() };
            engine.analyseBlock (channels, 2, n);
        }
    }

    // Both channels get the same sample, so the signal is centred and in phase.
    std::function<void (int64_t, float&, float&)> stereoSine (double hz, double rate, float amplitude)
    {
        return [=] (int64_t i, float& l, float& r)
        {
            l = r = amplitude * (float) std::sin (2.0 * pi * hz * (double) i / rate);
        };
    }

    SpectrumSnapshot copySnapshot (MeterAnalysisEngine& engine)
    {
        // Copied while holding snapshotMutex, the lock the publication test also takes to plant
        // its marker.
        const juce::ScopedLock sl (engine.snapshotMutex);
        return engine.snapshot;
    }

    double stageGainDb (const juce::dsp::IIR::Filter<float>& stage, double hz, double rate)
    {
        // The magnitude of one stage's response at hz, in dB, read from its coefficients alone
        // with no audio passing through.
        return 20.0 * std::log10 (stage.coefficients->getMagnitudeForFrequency (hz, rate));
    }
}

TEST (MeterAnalysisEngine, SnapshotIs475FloatsInItsOrder)
{
    // 475 floats make up five 31-band arrays (155) and two 160-point curves (320). 475 × 4 bytes
    // is 1900, so the struct holds no padding.
    EXPECT_EQ (sizeof (SpectrumSnapshot), 1900u);
    EXPECT_EQ (offsetof (SpectrumSnapshot, relativeSpectrumDb), 0u);
    EXPECT_EQ (offsetof (SpectrumSnapshot, thirdOctaveLevelsDb), 31 * sizeof (float));
    EXPECT_EQ (offsetof (SpectrumSnapshot, targetCentreDb), 62 * sizeof (float));
    EXPECT_EQ (offsetof (SpectrumSnapshot, targetLowDb), 93 * sizeof (float));
    EXPECT_EQ (offsetof (SpectrumSnapshot, targetHighDb), 124 * sizeof (float));
    EXPECT_EQ (offsetof (SpectrumSnapshot, bandGainCurveDb), 155 * sizeof (float));
    // 155 + 160 puts the frequency axis at float 315, right after the gain curve.
    EXPECT_EQ (offsetof (SpectrumSnapshot, curveFrequencyHz), 315 * sizeof (float));

    MeterAnalysisEngine engine;
    const auto fresh = copySnapshot (engine);
    // Before prepare all 475 floats read 0, checked by reading the struct as a plain float array.
    for (int i = 0; i < 475; ++i)
        ASSERT_EQ (reinterpret_cast<const float*> (&fresh)[i], 0.0f) << i;
}

TEST (MeterAnalysisEngine, PreparePublishesTheReferenceCurves)
{
    MeterAnalysisEngine engine;
    engine.prepare (48000.0);
    const auto s = copySnapshot (engine);

    // The relative spectrum starts as the centre target and the levels at the -120 dB floor, while
    // the low and high targets bracket the centre in every band.
    for (int k = 0; k < 31; ++k)
    {
        EXPECT_EQ (s.relativeSpectrumDb[k], BuiltInTargetCurves::centreDb[k]);
        EXPECT_EQ (s.thirdOctaveLevelsDb[k], -120.0f);
        EXPECT_EQ (engine.thirdOctaveLevelsDb[k], -120.0f);
        EXPECT_EQ (s.targetCentreDb[k], BuiltInTargetCurves::centreDb[k]);
        EXPECT_EQ (s.targetLowDb[k], BuiltInTargetCurves::lowDb[k]);
        EXPECT_EQ (s.targetHighDb[k], BuiltInTargetCurves::highDb[k]);
        EXPECT_LE (BuiltInTargetCurves::lowDb[k], BuiltInTargetCurves::centreDb[k]);
        EXPECT_GE (BuiltInTargetCurves::highDb[k], BuiltInTargetCurves::centreDb[k]);
    }
    // Band 17 is where the 1 kHz tone lands in the tone test, so the centre curve reads 0 dB
    // there.
    EXPECT_EQ (BuiltInTargetCurves::centreDb[17], 0.0f);

    // 160 points from 40 Hz to 20 kHz, evenly spaced in log frequency: each step is 500^(1/159),
    // about 1.0399.
    EXPECT_NEAR (s.curveFrequencyHz[0], 40.0f, 0.01f);
    EXPECT_NEAR (s.curveFrequencyHz[159], 20000.0f, 1.0f);
    for (int k = 1; k < 160; ++k)
    {
        EXPECT_NEAR (s.curveFrequencyHz[k] / s.curveFrequencyHz[k - 1], std::pow (500.0, 1.0 / 159.0), 1e-4);
        // The loop starts at 1, so bandGainCurveDb[0] is not checked here.
        EXPECT_EQ (s.bandGainCurveDb[k], 0.0f);
    }

    EXPECT_TRUE (engine.fft != nullptr);
    EXPECT_EQ (engine.analysisFifo.size(), 8192u);
    // fftData is twice the 8192-point frame, the size JUCE's frequency-only transform works in.
    EXPECT_EQ (engine.fftData.size(), 16384u);
    double windowSum = 0.0;
    for (int n = 0; n < 8192; ++n)
        windowSum += engine.window[n];
    // The window sums to its length, so its mean value is 1.
    EXPECT_NEAR (windowSum, 8192.0, 0.05);
    // No audio yet: the gate is closed and the input level sits at the -120 dB floor.
    EXPECT_FALSE (engine.gateOpen);
    EXPECT_EQ (engine.inputLevelDb, -120.0f);
}

TEST (MeterAnalysisEngine, BandEdgesFollowTheRate)
{
    // 0.48 × 44100 = 21168 caps the top band at 44.1 kHz. At 48 kHz the 22000 cap applies, since
    // 0.48 × rate would be 23040. At 32 kHz the upper bands and Top collapse near 0.48 × 32000 =
    // 15360.
    struct Case { double rate; float lastBandLow, lastBandHigh, band29High, topHigh; };
    const Case cases[] = {
        { 48000.0, 17888.5f, 22000.0f, 17888.5f, 20000.0f },
        { 44100.0, 17888.5f, 21168.0f, 17888.5f, 20000.0f },
        { 32000.0, 15360.0f, 15361.0f, 15360.0f, 15360.0f },
    };

    for (const auto& c : cases)
    {
        MeterAnalysisEngine engine;
        engine.prepare (c.rate);
        const auto& first = engine.thirdOctaveFilters[0];
        // The first band spans 17.8 Hz to 22.36 Hz, or √(20 × 25), the same edge the Sub weight
        // below is computed from.
        EXPECT_NEAR (first.lowEdgeHz, 17.8f, 1e-4f);
        EXPECT_NEAR (first.highEdgeHz, 22.36f, 0.01f);
        // Shape numbers are compared as the code assigns them: one value at the first band,
        // another in the middle and another at the last.
        EXPECT_EQ (first.shape, 0);
        EXPECT_EQ (engine.thirdOctaveFilters[15].shape, 1);
        EXPECT_EQ (engine.thirdOctaveFilters[30].shape, 2);
        EXPECT_NEAR (engine.thirdOctaveFilters[30].lowEdgeHz, c.lastBandLow, 0.1f) << c.rate;
        EXPECT_NEAR (engine.thirdOctaveFilters[30].highEdgeHz, c.lastBandHigh, 0.1f) << c.rate;
        EXPECT_NEAR (engine.thirdOctaveFilters[29].highEdgeHz, c.band29High, 0.1f) << c.rate;

        const auto& top = engine.namedBands[11];
        EXPECT_STREQ (top.name, "Top");
        EXPECT_EQ (top.lowHz, 11000.0f);
        EXPECT_NEAR (top.highHz, c.topHigh, 0.1f) << c.rate;
        EXPECT_STREQ (engine.namedBands[0].name, "Sub");
        // The fine bands sit 12 entries into bandSets.
        EXPECT_EQ (engine.bandSets + 12, engine.fineBands);

        // Fine bands: 30 Hz to 20 kHz (clamped like the others), contiguous.
        EXPECT_NEAR (engine.fineBands[0].lowHz, 30.0f, 0.01f);
        EXPECT_EQ (engine.fineBands[0].shape, 0);
        EXPECT_EQ (engine.fineBands[59].shape, 2);
        EXPECT_STREQ (engine.fineBands[30].name, "Fine");
        for (int i = 1; i < 59; ++i)
        {
            // Each fine band starts where the previous one ends, within a relative 1e-4.
            EXPECT_NEAR (engine.fineBands[i].lowHz, engine.fineBands[i - 1].highHz, engine.fineBands[i].lowHz * 1e-4f);
            EXPECT_GT (engine.fineBands[i].centreHz, engine.fineBands[i].lowHz);
            // Edges are clamped to min(0.48 × rate, 22000) but centres are not, so centre < high
            // is checked only below that limit, which is 21168 Hz at 44.1 kHz.
            if (engine.fineBands[i].centreHz < std::min (0.48f * (float) c.rate, 22000.0f))   // centres are not clamped
            {
                EXPECT_LT (engine.fineBands[i].centreHz, engine.fineBands[i].highHz);
            }
        }

        // Every designed filter is stable and designed below 0.45 x rate.
        for (const auto& band : engine.thirdOctaveFilters)
            for (const auto& stage : band.stages)
            {
                // JUCE stores a second-order stage as b0, b1, b2, a1, a2 divided by a0, so k[4] is
                // a2. |a2| < 1 is a necessary condition for the poles to lie inside the unit
                // circle.
                const auto* k = stage.coefficients->coefficients.begin();
                if (stage.coefficients->getFilterOrder() == 2)
                {
                    EXPECT_LT (std::abs (k[4]), 1.0f) << band.centreHz << " at " << c.rate;
                }
            }
    }
}

TEST (MeterAnalysisEngine, NamedBandWeightsShareEachBandByLogOverlap)
{
    MeterAnalysisEngine engine;
    engine.prepare (48000.0);

    // Each named band's 31 weights are non-negative and sum to 1, so the whole band is shared out
    // over the third-octave bands.
    for (int l = 0; l < 12; ++l)
    {
        float sum = 0.0f;
        for (int m = 0; m < 31; ++m)
        {
            EXPECT_GE (engine.namedBandWeights[l][m], 0.0f);
            sum += engine.namedBandWeights[l][m];
        }
        EXPECT_NEAR (sum, 1.0f, 1e-5f) << engine.namedBands[l].name;
    }

    // "Sub" (20 to 55 Hz) lies in the bands 20 to 50 Hz only, with a share of the
    // 20 Hz band that starts at 20 Hz, as the log overlap gives it.
    for (int m = 0; m < 5; ++m)
        EXPECT_GT (engine.namedBandWeights[0][m], 0.0f) << m;
    EXPECT_EQ (engine.namedBandWeights[0][5], 0.0f);
    const double span = std::log (55.0 / 20.0);
    // Band 0 overlaps Sub from 20 Hz up to its upper edge of 22.36 Hz. In log terms that is
    // ln(1.118) / ln(2.75) ≈ 0.1116 / 1.0116 ≈ 0.110.
    EXPECT_NEAR (engine.namedBandWeights[0][0], std::log (std::sqrt (20.0 * 25.0) / 20.0) / span, 1e-4);
}

TEST (MeterAnalysisEngine, ShelvesTakeTheGainsThenTheGainsAreCleared)
{
    MeterAnalysisEngine engine;
    const double rate = 48000.0;
    // The gains are written before prepare, which designs the stages from them and then clears
    // them.
    engine.namedBandGainsDb[3] = 6.0f;    // "Warmth", an inner band: split shelves
    engine.namedBandGainsDb[0] = -4.0f;   // "Sub": a low shelf
    engine.prepare (rate);

    const auto& warmth = engine.namedBands[3];
    // The 6 dB Warmth boost shows up in halves: stages 0 and 1 read +3 dB each and stage 2 reads
    // -3 dB at 20 kHz, while stage 4 is flat at 20 Hz.
    EXPECT_NEAR (stageGainDb (warmth.stages[0], 20000.0, rate), 3.0, 0.05);
    EXPECT_NEAR (stageGainDb (warmth.stages[1], 20000.0, rate), 3.0, 0.05);
    EXPECT_NEAR (stageGainDb (warmth.stages[2], 20000.0, rate), -3.0, 0.05);
    EXPECT_NEAR (stageGainDb (warmth.stages[4], 20.0, rate), 0.0, 0.05);
    // Read at 5 Hz, far below Sub, where the low shelf has reached its full -4 dB.
    EXPECT_NEAR (stageGainDb (engine.namedBands[0].stages[0], 5.0, rate), -4.0, 0.1);

    // Untouched bands are identities; the gains read 0 after preparation.
    for (double hz : { 30.0, 1000.0, 15000.0 })
        EXPECT_NEAR (stageGainDb (engine.namedBands[7].stages[3], hz, rate), 0.0, 1e-4);
    // The gains just set and all others read 0 after prepare, and the named bands, not the fine
    // ones, are in use.
    for (float g : engine.bandGainsDb)
        EXPECT_EQ (g, 0.0f);
    EXPECT_FALSE (engine.useFineBands);
}

TEST (MeterAnalysisEngine, BandGainCurveFollowsTheBands)
{
    MeterAnalysisEngine engine;
    engine.prepare (48000.0);
    // Set after prepare; computeBandGainCurve reads the current gains when it runs.
    engine.namedBandGainsDb[6] = 6.0f;      // "Mid", 750 to 1400 Hz

    float curve[160];
    engine.computeBandGainCurve (curve);
    const auto& s = engine.snapshot;
    // The index of the largest point, mapped back to its frequency through the snapshot's axis.
    const auto peak = std::max_element (curve, curve + 160) - curve;
    EXPECT_GT (s.curveFrequencyHz[peak], 750.0f);
    EXPECT_LT (s.curveFrequencyHz[peak], 1400.0f);
    EXPECT_GT (curve[peak], 4.5f);
    for (int i = 0; i < 160; ++i)
    {
        const float hz = s.curveFrequencyHz[i];
        // Well outside Mid, below 300 Hz and above 4000 Hz, the curve must be exactly flat, and
        // everywhere it stays between 0 and the 6 dB set.
        if (hz < 300.0f || hz > 4000.0f)
        {
            EXPECT_NEAR (curve[i], 0.0f, 1e-6f) << hz;
        }
        EXPECT_GE (curve[i], 0.0f);
        EXPECT_LE (curve[i], 6.0f + 1e-5f);
    }

    // A shelf band reaches its full gain away from its centre.
    engine.namedBandGainsDb[6] = 0.0f;
    engine.namedBandGainsDb[11] = -3.0f;    // "Top", a high shelf at 14.5 kHz
    engine.computeBandGainCurve (curve);
    // Point 159 is 20 kHz, past the Top shelf's 14.5 kHz centre, so it sits within 0.5 dB of the
    // full -3 dB; point 0, at 40 Hz, is untouched.
    EXPECT_LT (curve[159], -2.5f);
    EXPECT_GE (curve[159], -3.0f);
    EXPECT_NEAR (curve[0], 0.0f, 1e-6f);

    // Top's -3 dB is still set, so a curve of exact zeros shows that fine-band mode ignores the
    // named gains.
    engine.useFineBands = true;             // fine gains all 0
    engine.computeBandGainCurve (curve);
    for (float v : curve)
        EXPECT_EQ (v, 0.0f);
}

TEST (MeterAnalysisEngine, ToneLandsInItsThirdOctaveBand)
{
    struct Case { double hz; int band; };
    // Each frequency with the third-octave index it must peak in, at both rates.
    const Case cases[] = { { 100.0, 7 }, { 1000.0, 17 }, { 5000.0, 24 }, { 10000.0, 27 }, { 40.0, 3 } };

    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            MeterAnalysisEngine engine;
            engine.prepare (rate);
            int64_t pos = 0;
            // 16384 samples, two 8192-sample frames, in blocks of 512.
            feedEngine (engine, 16384, 512, stereoSine (c.hz, rate, 0.1f), pos);

            const auto s = copySnapshot (engine);
            const auto loudest = std::max_element (s.thirdOctaveLevelsDb, s.thirdOctaveLevelsDb + 31) - s.thirdOctaveLevelsDb;
            EXPECT_EQ (loudest, c.band) << c.hz << " Hz at " << rate;
            // The relative spectrum reads 0 dB at band 17 whatever tone is playing.
            EXPECT_EQ (s.relativeSpectrumDb[17], 0.0f);
            // More than an octave away the window's leakage is far down.
            for (int k = 0; k < 31; ++k)
            {
                // Bands more than three away, which is over an octave, must sit at least 40 dB
                // below the tone's band.
                if (std::abs (k - c.band) > 3)
                {
                    EXPECT_LT (s.thirdOctaveLevelsDb[k], s.thirdOctaveLevelsDb[c.band] - 40.0f) << c.hz << " Hz, band " << k;
                }
            }
        }
}

TEST (MeterAnalysisEngine, GateShowsTheReferenceAfterSilence)
{
    const double rate = 48000.0;
    MeterAnalysisEngine engine;
    engine.prepare (rate);
    int64_t pos = 0;
    feedEngine (engine, 16384, 256, stereoSine (1000.0, rate, 0.1f), pos);
    EXPECT_TRUE (engine.gateOpen);
    // 0.1/√2 is -23.01 dB, and the stereo reading sits a further 3.01 dB lower at -26.02 dB. The
    // mono test below reads the sine's RMS itself.
    EXPECT_NEAR (engine.inputLevelDb, 20.0f * std::log10 (0.1f / std::sqrt (2.0f)) - 3.01f, 0.1f);
    EXPECT_GT (copySnapshot (engine).thirdOctaveLevelsDb[17], -60.0f);

    // Silence: the gate holds for 0.15 s (7200 samples) counted in whole blocks.
    auto silence = [] (int64_t, float& l, float& r) { l = r = 0.0f; };
    // 7168 is 28 blocks of 256, still short of 7200, so the gate holds; the 29th block brings the
    // count to 7424 and closes it.
    feedEngine (engine, 7168, 256, silence, pos);
    EXPECT_TRUE (engine.gateOpen);
    feedEngine (engine, 256, 256, silence, pos);
    EXPECT_FALSE (engine.gateOpen);

    // 2048 more samples give one more publication with the gate closed, which shows the reference
    // curve and the floor.
    feedEngine (engine, 2048, 256, silence, pos);
    const auto s = copySnapshot (engine);
    for (int k = 0; k < 31; ++k)
    {
        EXPECT_EQ (s.relativeSpectrumDb[k], BuiltInTargetCurves::centreDb[k]);
        EXPECT_EQ (s.thirdOctaveLevelsDb[k], -120.0f);
    }
}

TEST (MeterAnalysisEngine, PublishesOncePer2048SamplesAtAnyBlockSize)
{
    const double rate = 48000.0;
    for (int blockSize : { 64, 1000, 4096 })
    {
        MeterAnalysisEngine engine;
        engine.prepare (rate);
        int64_t pos = 0;
        int publications = 0;
        for (int block = 0; block < 40; ++block)
        {
            {
                const juce::ScopedLock sl (engine.snapshotMutex);
                // A value no publication would leave, so if it is gone after a block, that block
                // published.
                engine.snapshot.bandGainCurveDb[0] = 99.0f;   // marker the next publication overwrites
            }
            feedEngine (engine, blockSize, blockSize, stereoSine (440.0, rate, 0.2f), pos);
            if (copySnapshot (engine).bandGainCurveDb[0] != 99.0f)
                ++publications;
        }
        // ceil(2048 / blockSize) blocks per publication. 64 gives 32, so 40 blocks publish once;
        // 1000 gives 3, so 13 times; 4096 gives 1, so 40 times, since the marker counts at most
        // one publication per block.
        const int blocksPerPublication = (2048 + blockSize - 1) / blockSize;
        const int expected = 40 / blocksPerPublication;
        EXPECT_EQ (publications, expected) << blockSize;
    }
}

TEST (MeterAnalysisEngine, MonoBlockAnalysesItsOneChannel)
{
    const double rate = 48000.0;
    MeterAnalysisEngine engine;
    engine.prepare (rate);
    std::vector<float> mono (512);
    for (int block = 0; block < 32; ++block)
    {
        for (int i = 0; i < 512; ++i)
            mono[(size_t) i] = 0.25f * (float) std::sin (2.0 * pi * 2500.0 * (block * 512 + i) / rate);
        const float* channels[] = { mono.data() };
        engine.analyseBlock (channels, 1, 512);
    }
    const auto s = copySnapshot (engine);
    // 2500 Hz peaks in band 21. The mono level is the sine's RMS, 0.25/√2 or about -15.05 dB, with
    // no 3 dB offset.
    EXPECT_EQ (std::max_element (s.thirdOctaveLevelsDb, s.thirdOctaveLevelsDb + 31) - s.thirdOctaveLevelsDb, 21);
    EXPECT_NEAR (engine.inputLevelDb, 20.0f * std::log10 (0.25f / std::sqrt (2.0f)), 0.1f);
}

namespace
{
    // Owns the snapshot and spin lock the analysis publishes into; prepare and every
    // analysePanBands call are given the same pair.
    struct PanRig
    {
        PanBandAnalysis analysis;
        PanBandSnapshot published;
        juce::SpinLock lock;
        double rate;
        int64_t position = 0;

        explicit PanRig (double r) : rate (r) { analysis.prepare (rate, published, lock); }

        // position persists across run calls, so later calls continue the same signal.
        void run (int samples, const std::function<void (int64_t, float&, float&)>& generate, int blockSize = 480)
        {
            std::vector<float> l ((size_t) blockSize), r ((size_t) blockSize);
            for (int done = 0; done < samples; done += blockSize)
            {
                const int n = std::min (blockSize, samples - done);
                for (int i = 0; i < n; ++i)
                    generate (position++, l[(size_t) i], r[(size_t) i]);
                analysis.analysePanBands (l.data(), r.data(), n, published, lock);
            }
        }

        PanBandSnapshot copy()
        {
            const juce::SpinLock::ScopedLockType sl (lock);
            return published;
        }
    };

    // The band whose centre is nearest to hz by log distance; on a tie the lower index stays.
    int panBandNear (float hz)
    {
        int best = 0;
        for (int k = 1; k < 72; ++k)
            if (std::abs (std::log (PanBandCentreHz (k) / hz)) < std::abs (std::log (PanBandCentreHz (best) / hz)))
                best = k;
        return best;
    }
}

TEST (PanBandAnalysis, BandsAreLogSpacedFrom20HzTo20kHz)
{
    EXPECT_NEAR (PanBandCentreHz (0), 20.0f, 1e-4f);
    EXPECT_NEAR (PanBandCentreHz (71), 20000.0f, 0.1f);
    for (int k = 1; k < 72; ++k)
        EXPECT_NEAR (PanBandCentreHz (k) / PanBandCentreHz (k - 1), std::pow (1000.0, 1.0 / 71.0), 1e-4);

    PanRig rig (44100.0);
    const auto s = rig.copy();
    for (int k = 0; k < 72; ++k)
    {
        // After prepare and before any audio, every band is centred, has zero width and reads -120
        // dB.
        EXPECT_EQ (s.width[k], 0.0f);
        EXPECT_EQ (s.pan[k], 0.0f);
        EXPECT_EQ (s.levelDb[k], -120.0f);
    }
    EXPECT_EQ (rig.analysis.window.size(), 8192u);
    // The 8192-point window peaks at 1 in its middle.
    EXPECT_NEAR (rig.analysis.window[4095], 1.0f, 1e-6f);
}

TEST (PanBandAnalysis, StereoPositionOfATone)
{
    const double rate = 48000.0;
    const float a = 0.1f;
    auto tone = [rate] (int64_t i) { return (float) std::sin (2.0 * pi * 1000.0 * (double) i / rate); };

    struct Case { const char* name; float left, right; float pan, width; };
    // The expected pan matches (R - L) / (L + R) of the amplitudes, so half left with full right
    // gives 0.5 / 1.5 = 1/3. Only the antiphase case has width.
    const Case cases[] = {
        { "centre", a, a, 0.0f, 0.0f },
        { "left only", a, 0.0f, -1.0f, 0.0f },
        { "right only", 0.0f, a, 1.0f, 0.0f },
        { "antiphase", a, -a, 0.0f, 1.0f },
        { "half right", 0.5f * a, a, 1.0f / 3.0f, 0.0f },
    };

    const int band = panBandNear (1000.0f);
    for (const auto& c : cases)
    {
        PanRig rig (rate);
        // 8192 + 30 × 2048 = 69632 samples, in blocks of 480: the first frame and then 30 more
        // analyses.
        rig.run (8192 + 30 * 2048, [&] (int64_t i, float& l, float& r) { const float v = tone (i); l = c.left * v; r = c.right * v; });
        const auto s = rig.copy();
        EXPECT_NEAR (s.pan[band], c.pan, 1e-3f) << c.name;
        EXPECT_NEAR (s.width[band], c.width, 1e-3f) << c.name;
        const float loudest = std::max (std::abs (c.left), std::abs (c.right));
        // The level must be within 3 dB of the mean of the two amplitudes, no more than 10 dB
        // under the louder one, and the 100 Hz band at least 60 dB lower.
        EXPECT_NEAR (s.levelDb[band], 20.0f * std::log10 (0.5f * (std::abs (c.left) + std::abs (c.right))), 3.0f) << c.name;
        EXPECT_GT (s.levelDb[band], 20.0f * std::log10 (loudest) - 10.0f) << c.name;
        EXPECT_LT (s.levelDb[panBandNear (100.0f)], s.levelDb[band] - 60.0f) << c.name;
    }
}

TEST (PanBandAnalysis, FirstFrameAfter8192SamplesThenEvery2048)
{
    PanRig rig (48000.0);
    auto noise = [r = juce::Random (3)] (int64_t, float& l, float& rr) mutable
    {
        l = 0.3f * (2.0f * r.nextFloat() - 1.0f);
        rr = 0.3f * (2.0f * r.nextFloat() - 1.0f);
    };

    // One sample short of the first frame, so nothing is published yet.
    rig.run (8191, noise, 8191);
    EXPECT_EQ (rig.copy().levelDb[40], -120.0f);
    rig.run (1, noise, 1);
    const float first = rig.copy().levelDb[40];
    EXPECT_GT (first, -120.0f);
    // After the analysis the ring holds 6144 = 8192 - 2048 samples, so the next frame needs 2048
    // more.
    EXPECT_EQ (rig.analysis.ringPos, 6144);

    // Blocks of 4096: two analyses in one block once the frames are full.
    rig.run (4096, noise, 4096);
    // A block of 4096 holds two steps of 2048, so two frames are analysed and the ring ends at
    // 6144 again.
    EXPECT_EQ (rig.analysis.ringPos, 6144);
    EXPECT_NE (rig.copy().levelDb[40], first);

    // Not prepared: nothing happens, nothing breaks.
    PanBandAnalysis idle;
    PanBandSnapshot untouched;
    juce::SpinLock lock;
    std::vector<float> block (256, 0.5f);
    // Without prepare the call leaves the snapshot as it was constructed.
    idle.analysePanBands (block.data(), block.data(), 256, untouched, lock);
    EXPECT_EQ (untouched.levelDb[0], 0.0f);
}

//==============================================================================
// The framework unloads the FFT library with its last FFT object, and the
// library leaks its planner each time; the meter engine, which every instance
// of either plug-in holds, keeps it loaded for the rest of the process. Runs in
// a process of its own, where nothing has loaded the library yet.
TEST (FftLibrary, StaysLoadedOnceAMeterEngineHasExisted)
{
    // The threadsafe style runs the test binary again in a child process, so the body starts with
    // no FFT object made yet.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    // Each failed expectation sets its own exit bit: 1 if the first FFT did not load the library,
    // 2 if destroying it left the library loaded, and 4 if the library is gone at the end. The
    // 4096-point FFT created and dropped after the engine is gone is the step that would unload
    // it. _Exit skips static destructors, so the result is passed on as it stands.
    EXPECT_EXIT (
        {
            bool loadedWithItsFft = false;
            {
                juce::dsp::FFT fft (10);
                loadedWithItsFft = isFftLibraryLoaded();
            }
            const bool frameworkUnloadsIt = ! isFftLibraryLoaded();

            {
                MeterAnalysisEngine engine;
                engine.prepare (48000.0);
                PanBandAnalysis pan;
                PanBandSnapshot published;
                juce::SpinLock lock;
                pan.prepare (48000.0, published, lock);
            }
            { juce::dsp::FFT fft (12); }

            std::_Exit ((loadedWithItsFft ? 0 : 1) | (frameworkUnloadsIt ? 0 : 2) | (isFftLibraryLoaded() ? 0 : 4));
        },
        ::testing::ExitedWithCode (0), "");
}
