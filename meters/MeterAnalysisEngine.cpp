/*
 * Spectrum analysis and band-gain state for the meters. prepare() builds every filter, table,
 * window and buffer for one sample rate. analyseBlock() then runs per audio block: it mixes to
 * mono into a ring, keeps a level gate, and every 2048 samples or more hands over to
 * runAnalysis(). That step turns the newest 8192 samples into 31 third-octave levels through an
 * FFT and computes the band-gain curve from the named or fine band gains. It then copies both into
 * the snapshot under snapshotMutex. Before prepare() the ring is empty and the FFT is absent, so
 * blocks only update the level and gate and publish analyses without spectrum data.
 */
#include "MeterAnalysisEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;

    // Filters are never designed above this share of the sample rate.
    constexpr float maxDesignFraction = 0.45f;

    // Caps a design frequency at 0.45 of the rate so no filter is designed at or past Nyquist; at
    // 44.1 kHz anything above 19845 Hz is designed at 19845 Hz.
    float designFrequency (float hz, double sampleRate) noexcept
    {
        return std::min (hz, maxDesignFraction * (float) sampleRate);
    }

    void setStage (juce::dsp::IIR::Filter<float>& stage, const Coefficients& c)
    {
        // Allocates a fresh coefficient object for the stage; it is called only from prepare(), so
        // the per-block path allocates nothing.
        stage.coefficients = new Coefficients (c);
    }

    // Cookbook shelving filters with Q = 1/sqrt 2, in single precision.
    Coefficients::Ptr makeShelf (bool high, double sampleRate, float hz, float gainDb)
    {
        // The frequency is floored at 2 Hz and capped by designFrequency before the transform
        // terms are taken.
        const float f = designFrequency (std::max (2.0f, hz), sampleRate);
        // A is 10^(gain/40), the cookbook amplitude, and the 1e-15 floor keeps it positive for
        // very large cuts. At 0 dB, A = 1 and each numerator term equals its denominator term, so
        // the shelf passes the signal unchanged.
        const float A = std::sqrt (std::max (1.0e-15f, std::pow (10.0f, gainDb / 20.0f)));
        const float w0 = 2.0f * juce::MathConstants<float>::pi * f / (float) sampleRate;
        const float cosw = std::cos (w0);
        // beta = sqrt(A) sin(w0) / Q, with Q = 1/sqrt 2.
        const float b = std::sqrt (A) * std::sin (w0) * juce::MathConstants<float>::sqrt2;

        // The arguments are b0, b1, b2, a0, a1, a2, which JUCE normalises by a0; `high` picks the
        // high shelf, otherwise the low shelf is returned.
        if (high)
            return new Coefficients (A * ((A + 1) + (A - 1) * cosw + b),
                                     -2 * A * ((A - 1) + (A + 1) * cosw),
                                     A * ((A + 1) + (A - 1) * cosw - b),
                                     (A + 1) - (A - 1) * cosw + b,
                                     2 * ((A - 1) - (A + 1) * cosw),
                                     (A + 1) - (A - 1) * cosw - b);

        return new Coefficients (A * ((A + 1) - (A - 1) * cosw + b),
                                 2 * A * ((A - 1) - (A + 1) * cosw),
                                 A * ((A + 1) - (A - 1) * cosw - b),
                                 (A + 1) + (A - 1) * cosw + b,
                                 -2 * ((A - 1) + (A + 1) * cosw),
                                 (A + 1) + (A - 1) * cosw - b);
    }

    // Low edges below 10 Hz become 10 Hz, and the rest are capped at the ceiling. A high edge is
    // kept at least 1 Hz above its low edge and at most the ceiling.
    float clampLow (float hz, float ceiling) noexcept  { return hz < 10.0f ? 10.0f : std::min (ceiling, hz); }
    float clampHigh (float hz, float low, float ceiling) noexcept { return hz < low + 1.0f ? low + 1.0f : std::min (ceiling, hz); }

    // Cubic ease from 0 at x <= 0 to 1 at x >= 1, passing 0.5 at x = 0.5; computeBandGainCurve
    // uses it for soft band edges.
    float smoothStep (float x) noexcept
    {
        x = juce::jlimit (0.0f, 1.0f, x);
        return x * x * (3.0f - 2.0f * x);
    }
}

void MeterAnalysisEngine::prepare (double newSampleRate)
{
    // 1-2: rate and transform.
    sampleRate = newSampleRate;
    // Fixed at two, so analyseBlock() mixes at most the first two channels.
    numChannels = 2;
    keepFftLibraryLoaded();
    // Order 13 gives 8192 points, matching fftSize; the ring's wrap with & (fftSize - 1) relies on
    // that power of two.
    fft = std::make_unique<juce::dsp::FFT> (fftOrder);

    // 3: Hann window scaled to a sum of 8192 (mean 1).
    {
        // Symmetric Hann (dividing by N - 1) whose raw sum is (N - 1)/2, so the scale is near 2.
        // With a sum of 8192, runAnalysis() can divide magnitudes by 4096 so that a sine of
        // amplitude a centred on a bin reads near a.
        juce::HeapBlock<float> newWindow ((size_t) fftSize);
        double sum = 0.0;
        for (int n = 0; n < fftSize; ++n)
        {
            newWindow[n] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) n / (float) (fftSize - 1));
            sum += newWindow[n];
        }
        const auto scale = (float) (fftSize / sum);
        for (int n = 0; n < fftSize; ++n)
            newWindow[n] *= scale;
        window.swapWith (newWindow);
    }

    // 4: buffers.
    analysisFifo.assign ((size_t) fftSize, 0.0f);
    // Twice fftSize, because JUCE's frequency-only transform works in place on 2N floats.
    fftData.assign ((size_t) fftSize * 2, 0.0f);
    fifoWritePos = 0;
    fifoFill = 0;

    // 5-6: the third-octave filter bank.
    const float ceiling = std::min (0.48f * (float) sampleRate, 22000.0f);
    // Edges are geometric means of neighbouring centres: for 1 kHz (k = 17), sqrt(800*1000) = 894
    // Hz to sqrt(1000*1250) = 1118 Hz. The lowest band starts at 17.8 Hz and the highest ends at
    // the ceiling, min(0.48 x rate, 22 kHz).
    for (int k = 0; k < 31; ++k)
    {
        auto& band = thirdOctaveFilters[k];
        const float c = thirdOctaveCentresHz[k];
        band.centreHz = c;

        const float rawLow = k == 0 ? 17.8f : std::sqrt (thirdOctaveCentresHz[k - 1] * c);
        band.lowEdgeHz = clampLow (rawLow, ceiling);

        if (k < 30)
            band.highEdgeHz = clampHigh (std::sqrt (c * thirdOctaveCentresHz[k + 1]), band.lowEdgeHz, ceiling);
        else
            band.highEdgeHz = std::max (band.lowEdgeHz + 1.0f, ceiling);

        // Shape places the stages. Band 0 has only two low-pass stages (0, 1) and band 30 only two
        // high-pass stages (0, 1). Each band between has two high-pass stages in 0, 1 and two
        // low-pass stages in 2, 3.
        band.shape = k == 0 ? 0 : (k == 30 ? 2 : 1);

        if (band.shape != 0)
        {
            const auto hp = Coefficients::makeHighPass (sampleRate, designFrequency (band.lowEdgeHz, sampleRate));
            setStage (band.stages[0], *hp);
            setStage (band.stages[1], *hp);
        }
        if (band.shape != 2)
        {
            const auto lp = Coefficients::makeLowPass (sampleRate, designFrequency (band.highEdgeHz, sampleRate));
            const int first = band.shape == 0 ? 0 : 2;
            setStage (band.stages[first], *lp);
            setStage (band.stages[first + 1], *lp);
        }
    }

    // 7: named bands.
    for (int l = 0; l < 12; ++l)
    {
        // Copies each table row, clamping its edges to the ceiling the same way as the
        // third-octave edges.
        const auto& row = NamedBandTable[l];
        auto& band = namedBands[l];
        band.name = row.name;
        band.centreHz = row.centreHz;
        band.shape = row.shape;
        band.lowHz = clampLow (row.lowHz, ceiling);
        band.highHz = clampHigh (row.highHz, band.lowHz, ceiling);
    }

    // 8: share of each named band covered by each third-octave band.
    for (int l = 0; l < 12; ++l)
    {
        // Weights measure, in log frequency, how much of named band l each third-octave band m
        // covers, and each row is normalised to sum 1. Example: Mid (750-1400 Hz) against the 1
        // kHz band (894-1118 Hz) gives overlap ln 1.25 = 0.223 and span ln 1.867 = 0.624, so 0.358
        // before normalising. The 1.001 factor keeps every upper edge above its lower edge.
        const float a = std::max (1.0f, namedBands[l].lowHz);
        const float A = std::max (1.001f * a, namedBands[l].highHz);
        float sum = 0.0f;
        for (int m = 0; m < 31; ++m)
        {
            const float b = std::max (1.0f, thirdOctaveFilters[m].lowEdgeHz);
            const float B = std::max (1.001f * b, thirdOctaveFilters[m].highEdgeHz);
            const float overlap = std::min (std::log (A), std::log (B)) - std::max (std::log (a), std::log (b));
            const float span = std::log (A) - std::log (a);
            namedBandWeights[l][m] = (overlap > 0.0f && span > 0.0f) ? overlap / span : 0.0f;
            sum += namedBandWeights[l][m];
        }
        // A row with no overlap stays all zero instead of being divided by zero.
        if (sum > 0.0f)
            for (int m = 0; m < 31; ++m)
                namedBandWeights[l][m] /= sum;
    }

    // 9: fine bands, 30 Hz to 20 kHz in 60 log-spaced steps.
    for (int i = 0; i < 60; ++i)
    {
        // F maps 0..1 log-linearly onto 30 Hz..20 kHz, since exp(3.401197) = 30 and 6.502290 =
        // ln(20000/30). Each of the 60 steps is a ratio of about 1.114, so band 0 runs from 30 to
        // 33.4 Hz around 31.7 Hz.
        auto F = [] (float x) { return std::exp (x * 6.502290f + 3.401197f); };
        auto& band = fineBands[i];
        band.name = "Fine";
        band.centreHz = F (((float) i + 0.5f) / 60.0f);
        band.shape = i == 0 ? 0 : (i == 59 ? 2 : 1);
        band.lowHz = clampLow (F ((float) i / 60.0f), ceiling);
        band.highHz = clampHigh (F ((float) (i + 1) / 60.0f), band.lowHz, ceiling);
    }

    // 10: shelving stages from the gains as they stand.
    for (int s = 0; s < 72; ++s)
    {
        // Builds stages for all 72 sets, the 12 named then the 60 fine, from the current
        // bandGainsDb.
        auto& set = bandSets[s];
        const float g = bandGainsDb[s];
        if (set.shape == 0 || set.shape == 2)
        {
            // Edge bands use one shelf at their centre, in stages 0 and 1: a low shelf for shape 0
            // and a high shelf for shape 2.
            const auto c = makeShelf (set.shape == 2, sampleRate, set.centreHz, g);
            setStage (set.stages[0], *c);
            setStage (set.stages[1], *c);
        }
        else
        {
            // Inner bands alternate pairs. Pairs 0 and 2 hold a high shelf at lowHz raising by
            // g/2, and pairs 1 and 3 a high shelf at highHz cutting by g/2, so the raises and cuts
            // above highHz are equal in number and size.
            const auto up = makeShelf (true, sampleRate, set.lowHz, 0.5f * g);
            const auto down = makeShelf (true, sampleRate, set.highHz, -0.5f * g);
            for (int pair = 0; pair < 4; ++pair)
            {
                const auto& c = (pair % 2 == 0) ? *up : *down;
                setStage (set.stages[2 * pair], c);
                setStage (set.stages[2 * pair + 1], c);
            }
        }
    }

    // Bin ranges of the FFT bands, with their own edges (not the clamped ones).
    {
        // Bins use the raw geometric edges, not the clamped filter edges, and never include bin 0
        // or pass bin 4095. At 48 kHz a bin is 5.86 Hz and the 1 kHz band covers bins 152-190. At
        // 192 kHz band 0 gets first bin 1 and last bin 0, which runAnalysis() treats as empty.
        const float binWidth = (float) (sampleRate / (double) fftSize);
        for (int k = 0; k < 31; ++k)
        {
            const float c = thirdOctaveCentresHz[k];
            const float lower = k == 0 ? 17.8f : std::sqrt (thirdOctaveCentresHz[k - 1] * c);
            const float upper = k < 30 ? std::sqrt (c * thirdOctaveCentresHz[k + 1]) : 22000.0f;
            bandFirstBin[k] = std::max (1, (int) (lower / binWidth));
            bandLastBin[k] = std::min (fftSize / 2 - 1, (int) (upper / binWidth));
        }
    }

    // 11: the published snapshot.
    {
        // Written under snapshotMutex, as runAnalysis() writes it. The 160 curve frequencies are
        // log-spaced from 40 Hz to 20 kHz, and their log2 values are cached for
        // computeBandGainCurve.
        const juce::ScopedLock sl (snapshotMutex);
        for (int k = 0; k < 160; ++k)
        {
            snapshot.curveFrequencyHz[k] = std::pow (10.0f, 1.60206f + 2.6989703f * (float) k / 159.0f);
            curveLog2Hz[k] = std::log2 (std::max (1.0f, snapshot.curveFrequencyHz[k]));
        }
        for (int k = 0; k < 31; ++k)
        {
            // Until the first analysis, the relative spectrum shows the target centre curve and
            // the absolute levels read floorDb.
            snapshot.relativeSpectrumDb[k] = BuiltInTargetCurves::centreDb[k];
            snapshot.thirdOctaveLevelsDb[k] = floorDb;
            thirdOctaveLevelsDb[k] = floorDb;
            snapshot.targetCentreDb[k] = BuiltInTargetCurves::centreDb[k];
            snapshot.targetLowDb[k] = BuiltInTargetCurves::lowDb[k];
            snapshot.targetHighDb[k] = BuiltInTargetCurves::highDb[k];
        }
    }

    // 12: gate and buffers.
    gateOpen = false;
    gateHoldSamples = 0;
    inputLevelDb = floorDb;
    std::fill (analysisFifo.begin(), analysisFifo.end(), 0.0f);
    std::fill (fftData.begin(), fftData.end(), 0.0f);
    fifoWritePos = 0;
    fifoFill = 0;

    // 13: band gains.
    useFineBands = false;
    // After prepare every band gain is 0 dB and the named bands are the active set.
    std::fill (std::begin (bandGainsDb), std::end (bandGainsDb), 0.0f);

    // 14: filter states.
    for (auto& band : thirdOctaveFilters)
        for (auto& stage : band.stages)
            stage.reset();
    // Clears filter memory so no signal state from the previous rate carries over.
    for (auto& set : bandSets)
        for (auto& stage : set.stages)
            stage.reset();
}

void MeterAnalysisEngine::analyseBlock (const float* const* channels, int numChannelsInBlock, int numSamples) noexcept
{
    // A null channel array or an empty block changes nothing, not even the analysis counter.
    if (channels == nullptr || numSamples <= 0)
        return;

    // 1-2: mono mix into the ring, and its level.
    const int C = std::min (numChannelsInBlock, numChannels);
    // Mono is the average of the first C channels; with no channels C is 0, the scale is 1 and
    // mono stays 0.
    const float scale = 1.0f / (float) std::max (1, C);
    // Before prepare() the ring is empty, so samples are measured but not stored.
    const bool haveRing = (int) analysisFifo.size() == fftSize;
    double sumSquares = 0.0;

    for (int i = 0; i < numSamples; ++i)
    {
        float mono = 0.0f;
        for (int ch = 0; ch < C; ++ch)
            mono += channels[ch][i];
        mono *= scale;
        sumSquares += (double) mono * (double) mono;

        if (haveRing)
        {
            analysisFifo[(size_t) fifoWritePos] = mono;
            // Wraps by mask. fifoFill saturates at fftSize, so it only limits the copy in the
            // first 8192 samples after prepare().
            fifoWritePos = (fifoWritePos + 1) & (fftSize - 1);
        }
    }
    if (haveRing)
        fifoFill = std::min (fftSize, fifoFill + numSamples);

    // The 1e-12 term floors silence at sqrt(1e-12) = 1e-6, which is -120 dB, the same as floorDb.
    const double meanSquare = sumSquares / (double) std::max (1, numSamples * C) + 1.0e-12;
    inputLevelDb = (float) (20.0 * std::log10 (std::max (1.0e-10, std::sqrt (meanSquare))));

    // 3: the signal gate, held for 0.15 s.
    if (inputLevelDb >= gateThresholdDb)
    {
        // Any block at or above -60 dB opens the gate and restarts a 0.15 s hold (7200 samples at
        // 48 kHz). Quieter blocks count the hold down by their length and close the gate when it
        // reaches zero.
        gateOpen = true;
        gateHoldSamples = (int) std::lround (0.15 * sampleRate);
    }
    else if (gateOpen)
    {
        gateHoldSamples = std::max (0, gateHoldSamples - numSamples);
        if (gateHoldSamples <= 0)
            gateOpen = false;
    }

    // 4: one analysis per 2048 samples or more.
    samplesSinceAnalysis += numSamples;
    // The counter restarts at 0 instead of carrying the excess. With 512-sample blocks every
    // fourth block analyses, and a 5000-sample block still runs only one analysis.
    if (samplesSinceAnalysis < analysisInterval)
        return;
    samplesSinceAnalysis = 0;

    // A closed gate or an unprepared engine still runs the analysis without data, so the band-gain
    // curve and snapshot are refreshed on every analysis.
    const bool withData = gateOpen && fft != nullptr && window != nullptr
                          && (int) fftData.size() >= 2 * fftSize && haveRing;
    runAnalysis (withData);
}

void MeterAnalysisEngine::runAnalysis (bool withData) noexcept
{
    if (withData)
    {
        // 5: windowed copy of the newest samples, oldest first, zeros in front.
        auto* data = fftData.data();
        // The m newest samples go at the end, oldest first, with zeros in front while the ring is
        // not yet full. Example with a full ring and fifoWritePos 100: start is 100, firstPart
        // 8092 copies ring[100..8191] to data[0..8091], and ring[0..99] fills data[8092..8191].
        std::fill (data, data + 2 * fftSize, 0.0f);
        const int m = std::min (fifoFill, fftSize);
        const int start = (fifoWritePos - m + fftSize) & (fftSize - 1);
        const int firstPart = std::min (m, fftSize - start);
        std::memcpy (data + (fftSize - m), analysisFifo.data() + start, (size_t) firstPart * sizeof (float));
        std::memcpy (data + (fftSize - m) + firstPart, analysisFifo.data(), (size_t) (m - firstPart) * sizeof (float));
        juce::FloatVectorOperations::multiply (data, window.get(), fftSize);

        // With true only the non-negative half is computed, and data[bin] then holds the magnitude
        // of each bin.
        fft->performFrequencyOnlyForwardTransform (data, true);

        // Each band level is the RMS of its per-bin magnitudes in dB. An empty bin range reads
        // -120 dB through the 1e-12 floor, and a non-finite result falls back to floorDb.
        for (int k = 0; k < 31; ++k)
        {
            double energy = 0.0;
            int count = 0;
            if (bandLastBin[k] >= bandFirstBin[k])
            {
                for (int bin = bandFirstBin[k]; bin <= bandLastBin[k]; ++bin)
                {
                    const double v = (double) (data[bin] / 4096.0f);
                    energy += v * v;
                }
                count = bandLastBin[k] - bandFirstBin[k] + 1;
            }
            const double level = 20.0 * std::log10 (std::max (1.0e-10, std::sqrt (energy / std::max (1, count) + 1.0e-12)));
            thirdOctaveLevelsDb[k] = std::isfinite (level) ? (float) level : floorDb;
        }
        // Relative to band 17, the 1 kHz band, where each built-in target curve is 0 dB, so the
        // spectrum and targets share a reference.
        for (int k = 0; k < 31; ++k)
            relativeScratch[k] = thirdOctaveLevelsDb[k] - thirdOctaveLevelsDb[17];
    }
    else
    {
        // 6: nothing to show: the reference curve and empty levels.
        for (int k = 0; k < 31; ++k)
        {
            // Without data, the relative spectrum becomes the target centre curve and the absolute
            // levels drop to floorDb.
            relativeScratch[k] = BuiltInTargetCurves::centreDb[k];
            thirdOctaveLevelsDb[k] = floorDb;
        }
    }

    // Computed into scratch before taking the lock, so the lock covers only the copies.
    computeBandGainCurve (bandGainScratch);

    // 7: publication.
    const juce::ScopedLock sl (snapshotMutex);
    // Everything in the snapshot except the curve frequencies, which only prepare() writes, is
    // replaced together under one lock.
    std::memcpy (snapshot.relativeSpectrumDb, relativeScratch, sizeof (relativeScratch));
    std::memcpy (snapshot.thirdOctaveLevelsDb, thirdOctaveLevelsDb, sizeof (thirdOctaveLevelsDb));
    std::memcpy (snapshot.targetCentreDb, BuiltInTargetCurves::centreDb, sizeof (snapshot.targetCentreDb));
    std::memcpy (snapshot.targetLowDb, BuiltInTargetCurves::lowDb, sizeof (snapshot.targetLowDb));
    std::memcpy (snapshot.targetHighDb, BuiltInTargetCurves::highDb, sizeof (snapshot.targetHighDb));
    std::memcpy (snapshot.bandGainCurveDb, bandGainScratch, sizeof (bandGainScratch));
}

void MeterAnalysisEngine::computeBandGainCurve (float* curveDb) const noexcept
{
    // Chooses the fine or the named set; the stack arrays, sized 60, fit either count.
    const BandFilterSet* bands = useFineBands ? fineBands : namedBands;
    const float* gains = useFineBands ? fineBandGainsDb : namedBandGainsDb;
    const int count = useFineBands ? 60 : 12;

    float logLow[60], logCentre[60], logHigh[60];
    for (int b = 0; b < count; ++b)
    {
        logLow[b] = std::log2 (std::max (1.0f, bands[b].lowHz));
        logCentre[b] = std::log2 (std::max (1.0f, bands[b].centreHz));
        logHigh[b] = std::log2 (std::max (1.0f, bands[b].highHz));
    }

    for (int i = 0; i < 160; ++i)
    {
        const float lf = curveLog2Hz[i];
        float sum = 0.0f;
        for (int b = 0; b < count; ++b)
        {
            if (gains[b] == 0.0f)
                continue;

            float weight;
            // Weights are 0 to 1 and change over 1.3 octaves. Shape 0 is 1 below its centre and 0
            // above it, shape 2 the mirror, each 0.5 at the centre. Inner bands rise across lowHz
            // and fall across highHz.
            if (bands[b].shape == 0)
                weight = smoothStep ((0.65f - (lf - logCentre[b])) / 1.3f);
            else if (bands[b].shape == 2)
                weight = smoothStep (((lf - logCentre[b]) + 0.65f) / 1.3f);
            else
                weight = juce::jlimit (0.0f, 1.0f, smoothStep (((lf - logLow[b]) + 0.65f) / 1.3f)
                                                     - smoothStep (((lf - logHigh[b]) + 0.65f) / 1.3f));
            // Example: for Mid (750-1400 Hz) at 1000 Hz, the rise term is smoothStep((0.415 +
            // 0.65)/1.3) = 0.914 and the fall term smoothStep((-0.485 + 0.65)/1.3) = 0.044. The
            // weight is 0.869, so a 6 dB gain adds 5.2 dB there.
            sum += weight * gains[b];
        }
        curveDb[i] = sum;
    }
}
