// The stereo 4x oversampler against the framework's own 4x polyphase IIR
// oversampler (maximum quality, no integer-latency compensation), which it
// must equal bit for bit: the oversampled samples and the samples brought
// back down, block after block, on loud and vanishingly quiet noise (where
// the filters' states are flushed to zero), across silence, with a curve
// between the two directions, in blocks of every size up to the prepared one.

#include <gtest/gtest.h>

#include "dsp/FourTimesOversampler.h"

#include <cmath>
#include <cstring>

TEST (FourTimesOversampler, EqualsTheFrameworksOversamplerBitForBit)
{
    constexpr int maxBlock = 512;
    FourTimesOversampler fast (maxBlock);
    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
    reference.initProcessing ((size_t) maxBlock);

    const int length = 60000;
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (77);
    for (int i = 0; i < length; ++i)
    {
        // Loud noise, a tone, digital silence, then noise at -180 dBFS.
        const float level = i < 20000 ? 0.9f : i < 40000 ? 0.0f : 1e-9f;
        const float tone = i < 20000 ? 0.3f * std::sin (0.05f * (float) i) : 0.0f;
        input.setSample (0, i, level * (2.0f * random.nextFloat() - 1.0f) + tone);
        input.setSample (1, i, level * (2.0f * random.nextFloat() - 1.0f) - tone);
    }

    auto a = input, b = input;
    const int blocks[] { 512, 1, 37, 300, 511, 2, 512 };
    int mismatchesUp = 0, mismatchesDown = 0, k = 0;
    for (int start = 0; start < length; ++k)
    {
        const int n = std::min (blocks[k % 7], length - start);
        juce::dsp::AudioBlock<float> blockA (a.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
        juce::dsp::AudioBlock<float> blockB (b.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
        auto upA = fast.processSamplesUp (blockA);
        auto upB = reference.processSamplesUp (blockB);
        EXPECT_EQ (upA.getNumSamples(), upB.getNumSamples());
        for (size_t ch = 0; ch < 2; ++ch)
        {
            if (std::memcmp (upA.getChannelPointer (ch), upB.getChannelPointer (ch), sizeof (float) * upA.getNumSamples()) != 0)
                ++mismatchesUp;
            // The same curve in both, so that the way down sees a changed signal.
            for (size_t i = 0; i < upA.getNumSamples(); ++i)
            {
                upA.getChannelPointer (ch)[i] = std::tanh (1.5f * upA.getChannelPointer (ch)[i]);
                upB.getChannelPointer (ch)[i] = std::tanh (1.5f * upB.getChannelPointer (ch)[i]);
            }
        }
        fast.processSamplesDown (blockA);
        reference.processSamplesDown (blockB);
        for (int ch = 0; ch < 2; ++ch)
            if (std::memcmp (a.getReadPointer (ch, start), b.getReadPointer (ch, start), sizeof (float) * (size_t) n) != 0)
                ++mismatchesDown;
        start += n;
    }
    EXPECT_EQ (mismatchesUp, 0);
    EXPECT_EQ (mismatchesDown, 0);

    // The output is not the input: the filters and the curve did something.
    EXPECT_NE (std::memcmp (a.getReadPointer (0), input.getReadPointer (0), sizeof (float) * 20000), 0);

    // After a reset both start again alike, and their whole-sample delays agree.
    EXPECT_EQ (measureWholeDelay (fast, maxBlock), measureWholeDelay (reference, maxBlock));
    EXPECT_GT (measureWholeDelay (fast, maxBlock), 0);
}
