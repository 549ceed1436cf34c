// The Type 3 core run a block at a time gives exactly what it gives run a
// sample at a time, whatever its options and however they change between
// blocks (the adaptive notch, the LF hold and the character switched on and
// off among them), on hot noise and quiet stretches, at several windows and
// rates.

#include <gtest/gtest.h>

#include "dsp/Type3Core.h"

#include <juce_core/juce_core.h>

#include <cstring>
#include <vector>

TEST (Type3CoreBlocks, EqualSampleBySampleProcessingBitForBit)
{
    struct Case { double rate; int window; bool clean; };
    for (const auto& c : { Case { 48000.0, 91, true }, Case { 44100.0, 2, false }, Case { 96000.0, 240, true },
                           Case { 8000.0, 40, true } })
    {
        Type3Core bySample, byBlock;
        for (auto* core : { &bySample, &byBlock })
        {
            core->prepare (c.rate, 256);
            core->setWindow (c.window);
            core->setCleanMode (c.clean);
            core->ceiling = 0.891f;
        }

        juce::Random random (11);
        const int blocks[] { 256, 1, 37, 200, 256, 255, 3 };
        int mismatches = 0;
        for (int k = 0; k < 400; ++k)
        {
            const int n = blocks[k % 7];
            const float level = (k / 40) % 3 == 2 ? 0.01f : 1.8f;
            std::vector<float> detector ((size_t) n), a ((size_t) n), gainsA ((size_t) n), gainsB ((size_t) n);
            for (int i = 0; i < n; ++i)
                a[(size_t) i] = detector[(size_t) i] = level * (2.0f * random.nextFloat() - 1.0f);
            auto b = a;

            for (auto* core : { &bySample, &byBlock })
            {
                core->notchAdapt = (k / 5) % 2 == 1;
                core->lfHold = (k / 7) % 3 == 0;
                core->setCharacter ((k / 11) % 2 == 0 ? 0.0f : 0.5f);
            }

            for (int i = 0; i < n; ++i)
                gainsA[(size_t) i] = bySample.processSample (detector[(size_t) i], a[(size_t) i]);
            // The detector is the block itself, as the limiter runs it.
            byBlock.processBlock (b.data(), b.data(), gainsB.data(), n);
            if (std::memcmp (a.data(), b.data(), sizeof (float) * (size_t) n) != 0
                || std::memcmp (gainsA.data(), gainsB.data(), sizeof (float) * (size_t) n) != 0)
                ++mismatches;
        }
        EXPECT_EQ (mismatches, 0) << c.rate << " Hz, window " << c.window;
    }
}
