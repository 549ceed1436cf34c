// The output meters and the display feeds of the meter engine and pan bands.

#include "OutputMeters.h"
#include "BlockLevels.h"

#include <cmath>
#include <limits>

void OutputMeterState::prepare (double sampleRate, int maxBlock)
{
    for (auto& v : outputPeakHold)
        v = 0.0f;
    lowBandCoef = 1.0f - std::exp (-942.4778f / (float) sampleRate);
    lowBandSmoothCoef = 1.0f - std::exp (-1.0f / (0.025f * (float) sampleRate));
    lowBandMeanSquare = 0.0;
    lowBandState[0] = lowBandState[1] = 0.0;

    for (auto& k : kWeighting)
        k.prepare (sampleRate);

    shortTermLoudness.prepare (sampleRate);
    integratedLoudness.prepare (sampleRate);
    correlationSums[0] = correlationSums[1] = correlationSums[2] = 0.0;
    correlationCount = 0;

    truePeakValues.clear();
    truePeakValues.reserve ((size_t) std::max (64, maxBlock));
}

void OutputMeterSection::prepare (double rate, int maxBlock)
{
    sampleRate = rate;
    peakDecayPerSample = std::pow (0.001f, 1.0f / (0.3f * (float) rate));
    truePeak.prepare (rate, maxBlock, 2, false);
    truePeakRunning = false;
    state.prepare (rate, maxBlock);
}

void OutputMeterSection::requestReset (MeterFeeds& feeds) noexcept
{
    state.integratedLoudness.requestReset();
    feeds.integratedLufs = -100.0f;
}

void OutputMeterSection::process (ChainBlock& block, bool measureTruePeak, MeterFeeds& feeds)
{
    auto& m = state;
    const int n = block.numSamples;
    const float* left = block.left;
    const float* right = block.right;

    // Sample peaks and average levels.
    const BlockLevels levels (left, right, n);
    const auto& peak = levels.peak;
    const auto& sum = levels.sumOfSquares;

    const float decay = std::pow (peakDecayPerSample, (float) n);
    const double k = (double) std::pow ((float) std::exp (-1.0 / (0.3 * sampleRate)), (float) n);
    for (int c = 0; c < 2; ++c)
    {
        m.outputPeakHold[c] = std::max (m.outputPeakHold[c] * decay, peak[c]);
        feeds.samplePeakDb[c] = 20.0f * std::log10 (std::max (1e-10f, m.outputPeakHold[c]));
        m.outputMeanSquare[c] = k * m.outputMeanSquare[c] + (1.0 - k) * (sum[c] / n);
    }
    const float blockPeak = std::max (peak[0], peak[1]);
    if (std::isfinite (blockPeak))
        feeds.samplePeakMax.pushUp (blockPeak);
    feeds.rmsDb[0] = (float) (10.0 * std::log10 (std::max (1e-12, m.outputMeanSquare[0])));
    feeds.rmsDb[1] = (float) (10.0 * std::log10 (std::max (1e-12, m.outputMeanSquare[right != nullptr ? 1 : 0])));

    // True peak, only while someone looks at it. It counts afresh when it
    // resumes or a window opens or shows, so nothing played before counts;
    // after a break its filters take up the signal where it is, rebuilt from
    // the last samples, so the start is the signal's own true peak.
    if (measureTruePeak)
    {
        const bool requested = feeds.truePeakRestartRequested.load (std::memory_order_relaxed)
                               && feeds.truePeakRestartRequested.exchange (false, std::memory_order_relaxed);
        if (requested || ! truePeakRunning)
            truePeak.restart (! truePeakRunning);

        truePeak.measureTruePeaks (block.buffer, m.truePeakValues);
        float tp = 0.0f;
        for (const float v : m.truePeakValues)
            tp = std::max (tp, v);
        // Samples near the largest float overflow the up-sampling filters:
        // such a block reads as the largest finite level.
        tp = std::min (tp, std::numeric_limits<float>::max());
        feeds.truePeakDb = 20.0f * std::log10 (std::max (1e-10f, tp));
        feeds.truePeakMax.pushUp (tp);
    }
    else
    {
        truePeak.remember (block.buffer);
        feeds.truePeakDb = -100.0f;
    }
    truePeakRunning = measureTruePeak;

    // Low band: the mono sum through two one-pole low-passes at 150 Hz.
    {
        double s1 = m.lowBandState[0], s2 = m.lowBandState[1], ms = m.lowBandMeanSquare;
        const double coef = m.lowBandCoef, smoothCoef = m.lowBandSmoothCoef;
        for (int i = 0; i < n; ++i)
        {
            const double mid = right != nullptr ? 0.5 * ((double) left[i] + (double) right[i]) : (double) left[i];
            s1 += (mid - s1) * coef;
            s2 += (s1 - s2) * coef;
            ms += (s2 * s2 - ms) * smoothCoef;
        }
        m.lowBandState[0] = s1;
        m.lowBandState[1] = s2;
        m.lowBandMeanSquare = ms;
        feeds.lowBandLevelDb = (float) (10.0 * std::log10 (std::max (1e-12, ms)));
    }

    // Correlation over windows of half a second.
    if (right != nullptr)
    {
        for (int i = 0; i < n; ++i)
        {
            m.correlationSums[0] += (double) left[i] * right[i];
            m.correlationSums[1] += (double) left[i] * left[i];
            m.correlationSums[2] += (double) right[i] * right[i];
        }
        m.correlationCount += n;
        if (m.correlationCount >= (int) (0.5 * sampleRate))
        {
            const double denom = std::sqrt (std::max (1e-20, m.correlationSums[1] * m.correlationSums[2]));
            feeds.correlation = (float) juce::jlimit (-1.0, 1.0, m.correlationSums[0] / denom);
            m.correlationSums[0] = m.correlationSums[1] = m.correlationSums[2] = 0.0;
            m.correlationCount = 0;
        }
    }

    // Loudness. A reset asked for by the editor is carried out here, between
    // samples, so it always takes effect whole.
    if (m.integratedLoudness.applyPendingReset())
        feeds.integratedLufs = -100.0f;

    const float* second = right != nullptr ? right : left;
    for (int i = 0; i < n; ++i)
    {
        const double yL = m.kWeighting[0].process (left[i]);
        const double yR = m.kWeighting[1].process (second[i]);
        const double energy = yL * yL + yR * yR;

        if (m.integratedLoudness.addSample (energy))
            feeds.integratedLufs = m.integratedLoudness.integrated();

        if (m.shortTermLoudness.addEnergy (energy, 1))
            feeds.shortTermLufs = m.shortTermLoudness.lufs();
    }

    // Goniometer rings: every fourth sample.
    {
        int pos = feeds.scopeWritePos.load (std::memory_order_relaxed);
        for (int i = 0; i < n; i += 4)
        {
            feeds.scopeLeft[pos] = left[i];
            feeds.scopeRight[pos] = second[i];
            pos = (pos + 1) & 1023;
        }
        feeds.scopeWritePos.store (pos, std::memory_order_relaxed);
    }
}
