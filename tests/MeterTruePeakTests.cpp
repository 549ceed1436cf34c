/*
 * Checks OversamplerWithBuffer::measureTruePeaks against a reference built directly on
 * juce::dsp::Oversampling. For each input sample, the reference takes the largest absolute value
 * among that sample's eight upsampled values on every channel. The first test feeds runs of noise
 * blocks of mixed lengths, some longer than the prepared size, and requires exactly equal floats
 * at every sample. It then resets both sides and compares once more. The second test covers an
 * unprepared instance, what prepare records, buffers flagged as cleared and zero-length buffers.
 * Filter state carries from block to block, so both sides must see the same blocks in the same
 * order.
 */
#include <gtest/gtest.h>

#include "common/OversamplerWithBuffer.h"

#include <cmath>
#include <vector>

namespace
{
    // Per-sample peaks the plain way: the framework's oversampler, block by block.
    struct Reference
    {
        // Oversampling factor 3 is three 2x stages, so each input sample becomes eight; the final
        // true asks for an integer latency.
        juce::dsp::Oversampling<float> oversampler;
        // Chunk length limit: measure never passes the oversampler more samples than
        // initProcessing was given.
        int maxBlock;

        Reference (int channels, bool maxQuality, int block)
            : oversampler ((size_t) channels, 3, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, maxQuality, true),
              maxBlock (block)
        {
            // Sizes the oversampler's buffers for maxBlock samples; reset then zeroes the filter
            // history so the first block starts from silence.
            oversampler.initProcessing ((size_t) maxBlock);
            oversampler.reset();
        }

        std::vector<float> measure (const juce::AudioBuffer<float>& block, int channels)
        {
            // One peak per input sample, starting from 0 so the std::max below only ever raises
            // it; a zero-length block gives an empty vector.
            std::vector<float> peaks ((size_t) block.getNumSamples(), 0.0f);
            for (int start = 0; start < block.getNumSamples(); start += maxBlock)
            {
                // Only the last chunk can be short: 1000 samples with maxBlock 64 give fifteen
                // chunks of 64 and one of 40.
                const int len = std::min (maxBlock, block.getNumSamples() - start);
                juce::AudioBuffer<float> work (channels, len);
                for (int ch = 0; ch < channels; ++ch)
                {
                    // A buffer flagged as cleared is fed as zeros instead of being copied.
                    if (block.hasBeenCleared())
                        work.clear (ch, 0, len);
                    else
                        work.copyFrom (ch, 0, block, ch, start, len);
                }
                juce::dsp::AudioBlock<float> audio (work);
                // The returned block is eight times longer than len. The filters keep their state
                // between calls, so the chunks of one block and the blocks after it form one
                // continuous stream.
                auto up = oversampler.processSamplesUp (audio);
                // Input sample i owns upsampled indices 8i to 8i + 7 (i = 2 covers 16 to 23), and
                // the peak is the maximum over those eight on all channels.
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < len; ++i)
                        for (int k = 0; k < 8; ++k)
                            peaks[(size_t) (start + i)] = std::max (peaks[(size_t) (start + i)],
                                                                     std::abs (up.getSample (ch, 8 * i + k)));
            }
            return peaks;
        }
    };

    // nextFloat lies in [0, 1), so each sample lies in [-0.9, 0.9); the same seed repeats the same
    // noise.
    juce::AudioBuffer<float> noiseBlock (int channels, int n, juce::Random& random)
    {
        juce::AudioBuffer<float> b (channels, n);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                b.setSample (ch, i, 0.9f * (2.0f * random.nextFloat() - 1.0f));
        return b;
    }
}

TEST (MeterTruePeak, SameResultsAsTheFrameworkOversampler)
{
    struct Case { const char* name; bool maxQuality; int channels; int maxBlock; std::vector<int> blocks; };
    const Case cases[] = {
        { "standard, stereo, 512", false, 2, 512, { 512, 512, 100, 7, 1, 512, 333 } },
        { "maximum quality, stereo", true, 2, 256, { 256, 13, 256, 200 } },
        { "mono", false, 1, 64, { 64, 64, 5, 64 } },
        { "blocks longer than prepared", false, 2, 64, { 1000, 129, 64 } },
    };

    for (const auto& c : cases)
    {
        OversamplerWithBuffer fast;
        fast.prepare (48000.0, c.maxBlock, c.channels, c.maxQuality);
        // The reference is never prepared for fewer than 64 samples; in these cases that equals
        // c.maxBlock.
        Reference reference (c.channels, c.maxQuality, std::max (64, c.maxBlock));
        juce::Random random (77);

        std::vector<float> peaks;
        int index = 0;
        for (int n : c.blocks)
        {
            const auto block = noiseBlock (c.channels, n, random);
            // peaks is reused for every block, so measureTruePeaks must resize it to the block's
            // length, which the next assertion checks.
            fast.measureTruePeaks (block, peaks);
            const auto expected = reference.measure (block, c.channels);
            ASSERT_EQ (peaks.size(), expected.size());
            for (size_t i = 0; i < peaks.size(); ++i)
                ASSERT_EQ (peaks[i], expected[i]) << c.name << ", block " << index << ", sample " << i;
            ++index;
        }

        // After a reset both start from silence again.
        fast.reset();
        // The reference's oversampler is reset directly so both sides drop their filter history
        // together.
        reference.oversampler.reset();
        const auto block = noiseBlock (c.channels, 50, random);
        fast.measureTruePeaks (block, peaks);
        const auto expected = reference.measure (block, c.channels);
        for (size_t i = 0; i < peaks.size(); ++i)
            ASSERT_EQ (peaks[i], expected[i]) << c.name << ", after reset, sample " << i;
    }
}

TEST (MeterTruePeak, ClearedBlocksAndMissingPreparation)
{
    OversamplerWithBuffer unprepared;
    // One stale value in the vector shows that the call both resizes the vector to 32 and
    // overwrites it.
    std::vector<float> peaks { 5.0f };
    juce::Random random (1);
    // Without prepare, the call still yields one zero per input sample.
    unprepared.measureTruePeaks (noiseBlock (2, 32, random), peaks);
    ASSERT_EQ (peaks.size(), 32u);
    for (float p : peaks)
        EXPECT_EQ (p, 0.0f);

    OversamplerWithBuffer fast;
    fast.prepare (44100.0, 128, 2, false);
    // prepare records a positive latency and the block size it was given.
    EXPECT_GT (fast.latencySamples, 0);
    EXPECT_EQ (fast.maxBlock, 128);

    // A block flagged clear is measured as silence.
    juce::AudioBuffer<float> cleared (2, 128);
    // clear() sets the buffer's cleared flag, which selects the silence path.
    cleared.clear();
    fast.measureTruePeaks (cleared, peaks);
    for (float p : peaks)
        EXPECT_EQ (p, 0.0f);

    // An empty block gives no values.
    juce::AudioBuffer<float> empty (2, 0);
    // A zero-length buffer must leave the vector empty, whatever the previous call left in it.
    fast.measureTruePeaks (empty, peaks);
    EXPECT_TRUE (peaks.empty());
}
