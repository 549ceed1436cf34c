#include "KestrumProcessor.h"
#include "KestrumEditor.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    constexpr float silentLufs = -100.0f;

    float gainToDb (float gain) noexcept { return 20.0f * std::log10 (std::max (1.0e-10f, gain)); }

    // Largest |x| and the sum of squares of one channel, in independent lanes
    // the compiler can keep in vector registers.
    void scanChannel (const float* x, int n, float& peak, double& sumSquares) noexcept
    {
        constexpr int lanes = 4;
        float p[lanes] = {};
        double s[lanes] = {};
        int i = 0;
        for (; i + lanes <= n; i += lanes)
            for (int l = 0; l < lanes; ++l)
            {
                const float v = x[i + l];
                p[l] = std::max (p[l], std::abs (v));
                s[l] += (double) v * (double) v;
            }
        for (; i < n; ++i)
        {
            p[0] = std::max (p[0], std::abs (x[i]));
            s[0] += (double) x[i] * (double) x[i];
        }
        peak = std::max (std::max (p[0], p[1]), std::max (p[2], p[3]));
        sumSquares = (s[0] + s[1]) + (s[2] + s[3]);
    }

    double sumOfProducts (const float* a, const float* b, int n) noexcept
    {
        constexpr int lanes = 4;
        double s[lanes] = {};
        int i = 0;
        for (; i + lanes <= n; i += lanes)
            for (int l = 0; l < lanes; ++l)
                s[l] += (double) a[i + l] * (double) b[i + l];
        for (; i < n; ++i)
            s[0] += (double) a[i] * (double) b[i];
        return (s[0] + s[1]) + (s[2] + s[3]);
    }

    // The K-weighting of both channels side by side: the same two stages for
    // left and right, run as one two-lane vector where the compiler offers
    // vector types, with the recursion of LoudnessBiquad::process.
   #if defined(__GNUC__) || defined(__clang__)
    typedef double Pair __attribute__ ((vector_size (16)));
   #else
    struct Pair
    {
        double v[2];
        double operator[] (int i) const noexcept { return v[i]; }
        friend Pair operator+ (Pair a, Pair b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1] } }; }
        friend Pair operator- (Pair a, Pair b) noexcept { return { { a.v[0] - b.v[0], a.v[1] - b.v[1] } }; }
        friend Pair operator* (Pair a, Pair b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1] } }; }
        Pair& operator+= (Pair b) noexcept { return *this = *this + b; }
    };
   #endif

    struct StereoStage
    {
        Pair b0, b1, b2, a1, a2, x1, x2, y1, y2;

        StereoStage (const LoudnessBiquad& l, const LoudnessBiquad& r) noexcept
            : b0 { l.b0, r.b0 }, b1 { l.b1, r.b1 }, b2 { l.b2, r.b2 }, a1 { l.a1, r.a1 }, a2 { l.a2, r.a2 },
              x1 { l.x1, r.x1 }, x2 { l.x2, r.x2 }, y1 { l.y1, r.y1 }, y2 { l.y2, r.y2 }
        {}

        void store (LoudnessBiquad& l, LoudnessBiquad& r) const noexcept
        {
            l.x1 = x1[0]; l.x2 = x2[0]; l.y1 = y1[0]; l.y2 = y2[0];
            r.x1 = x1[1]; r.x2 = x2[1]; r.y1 = y1[1]; r.y2 = y2[1];
        }
    };

    // Runs both stages over a stretch; returns yL^2 + yR^2 summed over it.
    double kWeightStretch (StereoStage& shelf, StereoStage& highPass, const float* left, const float* right, int n) noexcept
    {
        Pair sx1 = shelf.x1, sx2 = shelf.x2, sy1 = shelf.y1, sy2 = shelf.y2;
        Pair hx1 = highPass.x1, hx2 = highPass.x2, hy1 = highPass.y1, hy2 = highPass.y2;
        Pair energy {};

        for (int i = 0; i < n; ++i)
        {
            const Pair in { (double) left[i], (double) right[i] };
            const Pair mid = (shelf.b0 * in + shelf.b1 * sx1 + shelf.b2 * sx2 - shelf.a2 * sy2) - shelf.a1 * sy1;
            sx2 = sx1; sx1 = in; sy2 = sy1; sy1 = mid;
            const Pair out = (highPass.b0 * mid + highPass.b1 * hx1 + highPass.b2 * hx2 - highPass.a2 * hy2) - highPass.a1 * hy1;
            hx2 = hx1; hx1 = mid; hy2 = hy1; hy1 = out;
            energy += out * out;
        }

        shelf.x1 = sx1; shelf.x2 = sx2; shelf.y1 = sy1; shelf.y2 = sy2;
        highPass.x1 = hx1; highPass.x2 = hx2; highPass.y1 = hy1; highPass.y2 = hy2;
        return energy[0] + energy[1];
    }
}

KestrumProcessor::KestrumProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    auditionMix.setCurrentAndTargetValue (0.0f);
}

KestrumProcessor::~KestrumProcessor()
{
    auditionFilter.reset();
}

bool KestrumProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void KestrumProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;

    for (auto& channel : kWeighting)
    {
        channel.prepare (sampleRate);
        channel.reset();
    }

    shortTermLoudness.prepare (sampleRate);
    integratedLoudness.prepare (sampleRate);

    panAnalysis.prepare (sampleRate, panBands, panBandsLock);

    analysisEngine.prepare (sampleRate);

    const auto maxBlock = (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock);
    auditionFilter.prepare ({ sampleRate, maxBlock, 2 });
    auditionFilter.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    auditionFilter.setResonance (4.318f);
    auditionFilter.reset();
    auditionMix.reset (sampleRate, 0.02);
    auditionMix.setCurrentAndTargetValue (0.0f);

    // The correlation starts again: a window left from another layout (stereo
    // before a switch to mono, say) must not go on showing.
    correlationSumLR = correlationSumLL = correlationSumRR = 0.0;
    correlationSampleCount = 0;
    meterReadings.correlation = 1.0f;
    samplePeakHold[0] = samplePeakHold[1] = 0.0f;
    meanSquare[0] = meanSquare[1] = 0.0;

    truePeakOversampler.prepare (sampleRate, juce::jmax (64, maximumExpectedSamplesPerBlock), 2, false);
    truePeakPerSample.assign ((size_t) juce::jmax (1, maximumExpectedSamplesPerBlock), 0.0f);
    truePeakHold = 0.0f;
    truePeakRunning = false;
    prepared = true;
}

void KestrumProcessor::windowOpened() noexcept
{
    meterReadings.samplePeakMax.clear();
    meterReadings.truePeakMax.clear();
    meterReadings.truePeakDb = -100.0f;
    truePeakRestartRequested.store (true, std::memory_order_relaxed);
    editorOpen.store (true, std::memory_order_release);
}

void KestrumProcessor::resetIntegratedLoudness() noexcept
{
    integratedLoudness.requestReset();
    meterReadings.integratedLufs = silentLufs;
}

void KestrumProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();
    if (n <= 0 || ! prepared)
        return;

    if (integratedLoudness.applyPendingReset())
        meterReadings.integratedLufs = silentLufs;

    bool finite = true;
    if (channels > 0)
    {
        const bool stereo = channels >= 2;
        const float* left = buffer.getReadPointer (0);
        const float* right = stereo ? buffer.getReadPointer (1) : left;

        // Block statistics; a block holding NaN or infinity is not measured, so
        // one bad block cannot poison the filters and holds for good.
        float peak[2];
        double sumSquares[2];
        scanChannel (left, n, peak[0], sumSquares[0]);
        if (stereo)
            scanChannel (right, n, peak[1], sumSquares[1]);
        else
        {
            peak[1] = peak[0];
            sumSquares[1] = sumSquares[0];
        }
        finite = std::isfinite (sumSquares[0] + sumSquares[1]);

        if (finite)
        {
            const bool showing = editorOpen.load (std::memory_order_acquire);

            // Sample peaks: the decaying hold the bar and the held value show,
            // and, while a window is open, the block's peak for its maximum.
            const float decay = std::pow (0.9997f, (float) n);
            for (int c = 0; c < 2; ++c)
                samplePeakHold[c] = std::max (peak[c], samplePeakHold[c] * decay);
            meterReadings.samplePeakLeftDb = gainToDb (samplePeakHold[0]);
            meterReadings.samplePeakRightDb = gainToDb (samplePeakHold[1]);
            if (showing)
                meterReadings.samplePeakMax.pushUp (std::max (peak[0], peak[1]));

            // RMS: a 300 ms one-pole smoother, applied once per block. Kept in
            // double: the square of any finite sample fits, so a huge one reads
            // as loud as it is and the smoother falls back from it.
            const float perSample = (float) std::exp (-1.0 / (0.3 * currentSampleRate));
            const double k = (double) std::pow (perSample, (float) n);
            for (int c = 0; c < 2; ++c)
                meanSquare[c] = k * meanSquare[c] + (1.0 - k) * (sumSquares[c] / n);
            meterReadings.rmsLeftDb = (float) (10.0 * std::log10 (std::max (1.0e-12, meanSquare[0])));
            meterReadings.rmsRightDb = (float) (10.0 * std::log10 (std::max (1.0e-12, meanSquare[1])));

            // True peak, only while someone looks at it; it counts afresh when
            // a window opens, so nothing played before counts, its filters
            // taking up the signal where it is (rebuilt from the last samples).
            if (showing)
            {
                const bool requested = truePeakRestartRequested.load (std::memory_order_relaxed)
                                       && truePeakRestartRequested.exchange (false, std::memory_order_relaxed);
                if (requested || ! truePeakRunning)
                {
                    truePeakOversampler.restart (! truePeakRunning);
                    truePeakHold = 0.0f;
                }
                measureTruePeak (buffer, n, decay);
            }
            else
            {
                truePeakOversampler.remember (buffer);
            }
            truePeakRunning = showing;

            // Correlation over windows of whole blocks of at least half a second.
            if (stereo)
            {
                correlationSumLR += sumOfProducts (left, right, n);
                correlationSumLL += sumSquares[0];
                correlationSumRR += sumSquares[1];
                correlationSampleCount += n;
                if (correlationSampleCount >= (int) (0.5 * currentSampleRate))
                {
                    const double r = correlationSumLR / std::sqrt (std::max (1.0e-20, correlationSumLL * correlationSumRR));
                    meterReadings.correlation = (float) juce::jlimit (-1.0, 1.0, r);
                    correlationSumLR = correlationSumLL = correlationSumRR = 0.0;
                    correlationSampleCount = 0;
                }
            }

            measureLoudness (left, right, n);
            feedScope (left, right, n);

            if (showing)
            {
                analysisEngine.analyseBlock (buffer.getArrayOfReadPointers(), channels, n);
                panAnalysis.analysePanBands (left, right, n, panBands, panBandsLock);
            }
        }
    }

    applyAudition (buffer, n, finite);
}

void KestrumProcessor::measureTruePeak (const juce::AudioBuffer<float>& buffer, int n, float decay) noexcept
{
    truePeakOversampler.measureTruePeaks (buffer, truePeakPerSample);

    float blockPeak = 0.0f;
    for (int i = 0; i < std::min (n, (int) truePeakPerSample.size()); ++i)
        blockPeak = std::max (blockPeak, truePeakPerSample[(size_t) i]);
    // Samples near the largest float overflow the up-sampling filters: such a
    // block reads as the largest finite level, so the hold still falls back.
    blockPeak = std::min (blockPeak, std::numeric_limits<float>::max());

    truePeakHold = std::max (blockPeak, truePeakHold * decay);
    meterReadings.truePeakDb = gainToDb (truePeakHold);
    meterReadings.truePeakMax.pushUp (blockPeak);
}

void KestrumProcessor::measureLoudness (const float* left, const float* right, int n) noexcept
{
    // Work on local copies of the filters so the loop keeps them in registers.
    StereoStage shelf (kWeighting[0].shelf, kWeighting[1].shelf);
    StereoStage highPass (kWeighting[0].highPass, kWeighting[1].highPass);
    bool stepCompleted = false;

    int i = 0;
    while (i < n)
    {
        // A stretch that ends at the block's end, the short-term block's end or
        // the integrated measurement's step end, whichever comes first.
        const int stretch = std::min ({ n - i, shortTermLoudness.samplesUntilBlockEnd(), integratedLoudness.samplesUntilStepEnd() });
        const double energy = kWeightStretch (shelf, highPass, left + i, right + i, stretch);
        i += stretch;

        stepCompleted |= integratedLoudness.addEnergy (energy, stretch);

        if (shortTermLoudness.addEnergy (energy, stretch))
            meterReadings.shortTermLufs = shortTermLoudness.lufs();
    }

    shelf.store (kWeighting[0].shelf, kWeighting[1].shelf);
    highPass.store (kWeighting[0].highPass, kWeighting[1].highPass);

    if (stepCompleted)
    {
        // Unchanged until a gating block passes both gates.
        const float integrated = integratedLoudness.integrated();
        if (integrated > silentLufs)
            meterReadings.integratedLufs = integrated;
    }
}

void KestrumProcessor::feedScope (const float* left, const float* right, int n) noexcept
{
    int pos = scopeWritePos.load (std::memory_order_relaxed) & 1023;
    for (int i = 0; i < n; i += 4)
    {
        scopeLeft[pos] = left[i];
        scopeRight[pos] = right[i];
        pos = (pos + 1) & 1023;
    }
    scopeWritePos.store (pos, std::memory_order_relaxed);
}

void KestrumProcessor::applyAudition (juce::AudioBuffer<float>& buffer, int n, bool finite) noexcept
{
    const bool active = auditionActive.load (std::memory_order_relaxed);
    const float target = active ? 1.0f : 0.0f;
    if (target != auditionMix.getTargetValue())
        auditionMix.setTargetValue (target);

    if (! active && auditionMix.getCurrentValue() <= 5.0e-4f)
    {
        auditionMix.skip (n);
        return;
    }

    // A band-pass of a third of an octave, never tuned past 0.45 x the rate.
    const auto rate = currentSampleRate;
    float cutoff = auditionFrequencyHz.load();
    if (! (cutoff >= 20.0f))
        cutoff = 20.0f;                     // also catches NaN
    cutoff = std::min (cutoff, std::min (20000.0f, (float) (0.45 * rate)));
    auditionFilter.setCutoffFrequency (cutoff);

    // The band-pass peaks at its resonance (4.318) at the centre; scaled back to
    // unity there, the band plays at half amplitude (-6 dB) like Orvelle's
    // audition, not 6.7 dB above the programme.
    constexpr float bandGain = 0.5f / 4.318f;

    const int channels = std::min (buffer.getNumChannels(), 2);
    float mix = auditionMix.getCurrentValue();
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
        {
            if (ch == 0)
                mix = auditionMix.getNextValue();
            const float y = auditionFilter.processSample (ch, x[i]);
            x[i] = mix * bandGain * y + (1.0f - mix) * x[i];
        }
    }
    if (channels == 0)
        auditionMix.skip (n);

    if (! finite)
        auditionFilter.reset();             // keep bad samples out of the filter state
}

juce::AudioProcessorEditor* KestrumProcessor::createEditor()
{
    return new KestrumEditor (*this);
}
