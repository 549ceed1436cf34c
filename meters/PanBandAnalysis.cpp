/*
 * Splits a stereo signal into log-spaced bands and tracks each band's pan, width and level.
 * prepare() builds the FFT, window, rings and per-band bin ranges, and zeroes both the smoothed
 * state and the published snapshot. analysePanBands() fills the rings from each block; whenever
 * they are full it calls analyseFrame() and then slides them by hopSize, so frames overlap.
 * analyseFrame() measures each band from the left, right, mid and side spectra, smooths the
 * results and copies them to the published snapshot under the caller's spin lock.
 * analysePanBands() returns at once until isPrepared() holds.
 */
#include "PanBandAnalysis.h"
#include "platform/FftLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// Band 0 is at 20 Hz and k = 71 reaches 20 kHz; neighbours differ by a ratio of 1000^(1/71), about
// 1.102.
float PanBandCentreHz (int k) noexcept
{
    return 20.0f * std::pow (1000.0f, (float) k / 71.0f);
}

void PanBandAnalysis::prepare (double newSampleRate, PanBandSnapshot& published, juce::SpinLock& lock)
{
    sampleRate = newSampleRate;
    keepFftLibraryLoaded();
    fft = std::make_unique<juce::dsp::FFT> (13);
    ringLeft.assign ((size_t) frameSize, 0.0f);
    ringRight.assign ((size_t) frameSize, 0.0f);
    // Twice the frame, because JUCE's real-only transform works in place on 2N floats.
    spectrumLeft.assign ((size_t) frameSize * 2, 0.0f);
    spectrumRight.assign ((size_t) frameSize * 2, 0.0f);
    window.resize ((size_t) frameSize);
    for (size_t n = 0; n < window.size(); ++n)
        window[n] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) n / (double) (frameSize - 1)));

    // Bins of each band, from the edges halfway (in log frequency) to the neighbours.
    const double binWidth = sampleRate / (double) frameSize;
    const int maxBin = frameSize / 2 - 1;
    // Edges round inward to whole bins within [1, maxBin], and a band that falls between bins
    // takes the single bin nearest its centre. With 5.86 Hz bins, band 0 spans 20 to 21.0 Hz,
    // giving bins 4 to 3, which is empty, so both become lround(3.41) = 3.
    for (int k = 0; k < numBands; ++k)
    {
        const float c = PanBandCentreHz (k);
        const float lower = k == 0 ? 20.0f : std::sqrt (c * PanBandCentreHz (k - 1));
        const float upper = k == numBands - 1 ? 20000.0f : std::sqrt (c * PanBandCentreHz (k + 1));
        firstBin[k] = std::max (1, std::min (maxBin, (int) std::ceil (lower / binWidth)));
        lastBin[k] = std::max (1, std::min (maxBin, (int) std::floor (upper / binWidth)));
        if (lastBin[k] < firstBin[k])
            firstBin[k] = lastBin[k] = std::max (1, std::min (maxBin, (int) std::lround (c / binWidth)));
    }

    ringPos = 0;
    for (int b = 0; b < numBands; ++b)
    {
        widthSmoothed[b] = 0.0f;
        positionSmoothed[b] = 0.0f;
        levelSmoothed[b] = -120.0f;
    }

    // Reset under the same lock analyseFrame() takes for publishing.
    const juce::SpinLock::ScopedLockType sl (lock);
    for (int b = 0; b < numBands; ++b)
    {
        published.width[b] = 0.0f;
        published.pan[b] = 0.0f;
        published.levelDb[b] = -120.0f;
    }
}

void PanBandAnalysis::analysePanBands (const float* left, const float* right, int numSamples,
                                       PanBandSnapshot& published, juce::SpinLock& lock) noexcept
{
    if (! isPrepared() || left == nullptr || numSamples <= 0)
        return;
    // A mono input is measured as two identical channels, which reads pan 0 and no side.
    if (right == nullptr)
        right = left;

    int done = 0;
    while (done < numSamples)
    {
        // Copies in chunks up to the ring's end, so one long block can complete several frames and
        // a short one none.
        const int count = std::min (numSamples - done, frameSize - ringPos);
        std::memcpy (ringLeft.data() + ringPos, left + done, (size_t) count * sizeof (float));
        std::memcpy (ringRight.data() + ringPos, right + done, (size_t) count * sizeof (float));
        ringPos += count;
        done += count;

        if (ringPos == frameSize)
        {
            analyseFrame (published, lock);

            // Keep the newest 6144 samples at the front of each frame.
            const int keep = frameSize - hopSize;
            std::memmove (ringLeft.data(), ringLeft.data() + hopSize, (size_t) keep * sizeof (float));
            std::memmove (ringRight.data(), ringRight.data() + hopSize, (size_t) keep * sizeof (float));
            ringPos = keep;
        }
    }
}

void PanBandAnalysis::analyseFrame (PanBandSnapshot& published, juce::SpinLock& lock) noexcept
{
    juce::FloatVectorOperations::multiply (spectrumLeft.data(), ringLeft.data(), window.data(), frameSize);
    juce::FloatVectorOperations::multiply (spectrumRight.data(), ringRight.data(), window.data(), frameSize);
    // With true only non-negative frequencies are produced, as interleaved real and imaginary
    // pairs, so bin b sits at 2b and 2b + 1.
    fft->performRealOnlyForwardTransform (spectrumLeft.data(), true);
    fft->performRealOnlyForwardTransform (spectrumRight.data(), true);

    const float* L = spectrumLeft.data();
    const float* R = spectrumRight.data();

    for (int k = 0; k < numBands; ++k)
    {
        double sumL = 0.0, sumR = 0.0, sumM = 0.0, sumS = 0.0;
        for (int bin = firstBin[k]; bin <= lastBin[k]; ++bin)
        {
            const float lr = L[2 * bin], li = L[2 * bin + 1];
            const float rr = R[2 * bin], ri = R[2 * bin + 1];
            const float mr = 0.5f * (lr + rr), mi = 0.5f * (li + ri);
            const float sr = 0.5f * (lr - rr), si = 0.5f * (li - ri);
            sumL += (double) lr * lr + (double) li * li;
            sumR += (double) rr * rr + (double) ri * ri;
            sumM += (double) mr * mr + (double) mi * mi;
            sumS += (double) sr * sr + (double) si * si;
        }

        if (! std::isfinite (sumL + sumR + sumM + sumS))
            continue; // a frame holding non-finite samples leaves the band as it was

        const float lMag = (float) std::sqrt (sumL);
        const float rMag = (float) std::sqrt (sumR);
        const float mMag = (float) std::sqrt (sumM);
        const float sMag = (float) std::sqrt (sumS);

        // Pan runs from -1 (all left) to +1 (all right). Width is the side share minus a pan
        // penalty. A signal in the left channel alone has equal mid and side, a share of 0.5, and
        // absPan 1 gives a penalty of 0.5, so width 0. Opposite-polarity channels have no mid and
        // read width 1.
        const float pan = (rMag - lMag) / (rMag + lMag + 1.0e-12f);
        const float absPan = std::abs (pan);
        const float width = juce::jlimit (0.0f, 1.0f, sMag / (sMag + mMag + 1.0e-12f) - absPan / (absPan + 1.0f));
        const float level = 20.0f * std::log10 ((lMag + rMag) * 0.5f / 2048.0f + 1.0e-9f);
        if (! std::isfinite (pan + width + level))
            continue; // so is a frame too loud for these figures: the smoothing never takes infinity

        // One-pole smoothing per frame: after a step change a band reaches 45% of the new value
        // after one frame and about 70% after two.
        widthSmoothed[k] = 0.55f * widthSmoothed[k] + 0.45f * width;
        positionSmoothed[k] = 0.55f * positionSmoothed[k] + 0.45f * pan;
        levelSmoothed[k] = 0.55f * levelSmoothed[k] + 0.45f * level;
    }

    const juce::SpinLock::ScopedLockType sl (lock);
    std::memcpy (published.width, widthSmoothed, sizeof (widthSmoothed));
    std::memcpy (published.pan, positionSmoothed, sizeof (positionSmoothed));
    std::memcpy (published.levelDb, levelSmoothed, sizeof (levelSmoothed));
}
