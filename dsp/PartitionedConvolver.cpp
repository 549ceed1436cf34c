/*
 * Implements the zero-delay uniformly partitioned convolver. prepare transforms each B-sample
 * slice of the response, zero-padded to 2B, into a spectrum. process feeds each channel through a
 * 2B input buffer, transforming it on every call and multiplying by the first partition. It then
 * adds the later partitions' sum, formed once when a block starts from a per-channel ring of past
 * block spectra, inverts, and takes the new samples. loadResponse decodes, trims and resamples a
 * response file to the processing rate before it reaches prepare.
 */
#include "PartitionedConvolver.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>

namespace
{
    // out += a x b over n bins.
    void multiplyAdd (std::complex<float>* out, const std::complex<float>* a, const std::complex<float>* b, int n) noexcept
    {
        auto* o = reinterpret_cast<float*> (out);
        const auto* x = reinterpret_cast<const float*> (a);
        const auto* y = reinterpret_cast<const float*> (b);
        for (int k = 0; k < n; ++k)
        {
            const float xr = x[2 * k], xi = x[2 * k + 1], yr = y[2 * k], yi = y[2 * k + 1];
            o[2 * k] += xr * yr - xi * yi;
            o[2 * k + 1] += xr * yi + xi * yr;
        }
    }
}

void PartitionedConvolver::prepare (const float* response, int responseLength, int maxBlockSize)
{
    length = std::max (0, responseLength);
    // For maxBlockSize 480: B = 512, with 513 bins (0 through Nyquist of a 1024-point real
    // transform), and a 48000-sample response gives 94 partitions; an empty response still gets
    // one all-zero partition.
    blockSize = std::max (64, juce::nextPowerOfTwo (std::max (1, maxBlockSize)));
    numBins = blockSize + 1;
    numPartitions = std::max (1, (length + blockSize - 1) / blockSize);

    int order = 0;
    // The smallest order with 2^order >= 2B, which with B a power of two is exactly 2B.
    while ((1 << order) < 2 * blockSize)
        ++order;
    fft = std::make_unique<RealFft> (order);

    // The partitions' spectra, with the inverse transform's 1 / 2B folded in.
    partitions.assign ((size_t) (numPartitions * numBins), {});
    // Folding 1 / 2B in here means process needs no scaling after inverseUnscaled.
    const float scale = 1.0f / (float) (2 * blockSize);
    for (int p = 0; p < numPartitions; ++p)
    {
        float* t = fft->timeData();
        // The second half stays zero: a B-sample partition padded to 2B wraps its circular product
        // with a 2B input only into the first B outputs, which are discarded.
        std::fill (t, t + 2 * blockSize, 0.0f);
        const int first = p * blockSize;
        for (int i = 0; i < blockSize && first + i < length; ++i)
            t[i] = response[first + i] * scale;
        fft->forward();
        std::copy (fft->bins(), fft->bins() + numBins, partitions.begin() + (std::ptrdiff_t) p * numBins);
    }

    for (auto& c : channels)
    {
        c.input.assign ((size_t) (2 * blockSize), 0.0f);
        c.history.assign ((size_t) (numPartitions * numBins), {});
        c.later.assign ((size_t) numBins, {});
    }
    reset();
}

void PartitionedConvolver::reset() noexcept
{
    for (auto& c : channels)
    {
        std::fill (c.input.begin(), c.input.end(), 0.0f);
        std::fill (c.history.begin(), c.history.end(), std::complex<float>());
        std::fill (c.later.begin(), c.later.end(), std::complex<float>());
        // With filled at 0, the next process call starts a new block and forms the later sum from
        // the now-zero history.
        c.filled = 0;
        c.newest = 0;
    }
}

void PartitionedConvolver::process (int channel, float* samples, int numSamples) noexcept
{
    if (fft == nullptr || channel < 0 || channel > 1)
        return;

    auto& c = channels[channel];
    const int B = blockSize;
    float* const time = fft->timeData();
    std::complex<float>* const bins = fft->bins();

    for (int done = 0; done < numSamples;)
    {
        // A new block: what the later partitions make of the complete blocks
        // before it. Partition p meets the block p blocks back; the newest
        // complete block is one back.
        if (c.filled == 0)
        {
            std::fill (c.later.begin(), c.later.end(), std::complex<float>());
            int slot = c.newest;
            // Partition 1 pairs with slot newest and partition 2 with the slot before it, stepping
            // back around the ring; only numPartitions - 1 slots are read, so a ring of
            // numPartitions always holds them.
            for (int p = 1; p < numPartitions; ++p)
            {
                multiplyAdd (c.later.data(), c.history.data() + (std::ptrdiff_t) slot * numBins,
                             partitions.data() + (std::ptrdiff_t) p * numBins, numBins);
                slot = slot == 0 ? numPartitions - 1 : slot - 1;
            }
        }

        // Takes only as many samples as finish the current block, so one call can span blocks:
        // with B = 512, filled 500 and 100 samples, 12 finish this block and the loop carries the
        // other 88 into the next.
        const int m = std::min (numSamples - done, B - c.filled);
        // The block being filled occupies the second half of the 2B buffer.
        const int at = B + c.filled;
        std::copy (samples + done, samples + done + m, c.input.begin() + at);
        c.filled += m;

        // The previous block and this one as far as it has come (zeros
        // after it).
        std::copy (c.input.begin(), c.input.end(), time);
        // The samples after the filled part are zeros, but each output from at onward depends only
        // on input up to its own index, so those outputs are exact now and are recomputed as the
        // block fills.
        fft->forward();

        if (c.filled == B)
        {
            // The block is complete: its spectrum is what the later
            // partitions meet from the next block on.
            c.newest = c.newest + 1 == numPartitions ? 0 : c.newest + 1;
            // Advance first, then store, so newest always names the slot just written.
            std::copy (bins, bins + numBins, c.history.begin() + (std::ptrdiff_t) c.newest * numBins);
        }

        // Through the first partition, plus the later ones; the second half of
        // the inverse is the output (the first half wraps around).
        {
            auto* y = reinterpret_cast<float*> (bins);
            const auto* h = reinterpret_cast<const float*> (partitions.data());
            const auto* l = reinterpret_cast<const float*> (c.later.data());
            // Partition 0 times the current input spectrum, plus later, is written over bins so
            // the inverse runs in place.
            for (int k = 0; k < numBins; ++k)
            {
                const float xr = y[2 * k], xi = y[2 * k + 1], hr = h[2 * k], hi = h[2 * k + 1];
                y[2 * k] = l[2 * k] + (xr * hr - xi * hi);
                y[2 * k + 1] = l[2 * k + 1] + (xr * hi + xi * hr);
            }
        }
        fft->inverseUnscaled();
        // The m outputs line up with the m samples just copied in.
        std::copy (time + at, time + at + m, samples + done);

        if (c.filled == B)
        {
            // The finished block becomes the previous half for the next block; the second half is
            // zeroed so partial blocks again see zeros after their filled part.
            std::copy (c.input.begin() + B, c.input.end(), c.input.begin());
            std::fill (c.input.begin() + B, c.input.end(), 0.0f);
            c.filled = 0;
        }

        done += m;
    }
}

std::vector<float> PartitionedConvolver::loadResponse (const void* fileData, size_t bytes, double sampleRate)
{
    // A rate that is zero, negative or NaN fails this check and gives an empty response.
    if (fileData == nullptr || bytes == 0 || ! (sampleRate > 0.0))
        return {};

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (
        formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (fileData, bytes, false)));
    // Files longer than 2^24 samples are refused.
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > (1 << 24) || ! (reader->sampleRate > 0.0))
        return {};

    const int fileLength = (int) reader->lengthInSamples;
    // Up to two channels are read; only the first is used.
    juce::AudioBuffer<float> decoded (juce::jlimit (1, 2, (int) reader->numChannels), fileLength);
    reader->read (decoded.getArrayOfWritePointers(), decoded.getNumChannels(), 0, fileLength);

    // The first channel, without what lies below -80 dB at either end.
    const float* first = decoded.getReadPointer (0);
    // -80 dB is a gain of 0.0001.
    const float threshold = juce::Decibels::decibelsToGain (-80.0f);
    auto audible = [threshold] (float s) { return std::abs (s) >= threshold; };
    const int begin = (int) (std::find_if (first, first + fileLength, audible) - first);
    // When every sample is below the threshold, the result is a single zero sample, which keeps
    // empty meaning undecodable.
    if (begin == fileLength)
        return std::vector<float> (1, 0.0f);
    // end is one past the last audible sample: fileLength minus the count of trailing inaudible
    // samples.
    const int end = fileLength - (int) (std::find_if (std::make_reverse_iterator (first + fileLength),
                                                      std::make_reverse_iterator (first), audible)
                                        - std::make_reverse_iterator (first + fileLength));
    juce::AudioBuffer<float> trimmed (1, std::max (1, end - begin));
    trimmed.copyFrom (0, 0, first + begin, trimmed.getNumSamples());

    // At the processing rate, by the framework's resampler, as its
    // convolution does; the gain keeps the response's energy per second.
    const double fileRate = reader->sampleRate;
    if (fileRate != sampleRate)
    {
        // Source samples per output sample: a 44.1 kHz file at 48 kHz gives 0.91875 and a length
        // of about 1.088 times the trimmed one.
        const double ratio = fileRate / sampleRate;
        juce::MemoryAudioSource source (trimmed, false);
        juce::ResamplingAudioSource resampler (&source, false, 1);
        const int resampledLength = juce::roundToInt (juce::jmax (1.0, trimmed.getNumSamples() / ratio));
        resampler.setResamplingRatio (ratio);
        resampler.prepareToPlay (resampledLength, fileRate);

        juce::AudioBuffer<float> resampled (1, resampledLength);
        resampler.getNextAudioBlock ({ &resampled, 0, resampledLength });
        trimmed = std::move (resampled);
    }
    // For 44.1 kHz to 48 kHz the gain is 0.91875, since more samples now cover each second; when
    // the rates match, the gain is 1.
    trimmed.applyGain ((float) (fileRate / sampleRate));

    return std::vector<float> (trimmed.getReadPointer (0), trimmed.getReadPointer (0) + trimmed.getNumSamples());
}
