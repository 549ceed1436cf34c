// The mastering chain as an object of its own, outside the processor: its
// latency is the sum of its sections' and the delay its audio has on every
// path, two chains fed the same input give the same output bit for bit, a
// reset chain renders the same input the same way again, and its blocks never
// allocate.

#include <gtest/gtest.h>

#include "AllocationWatch.h"
#include "ChainSettingsFromParameters.h"
#include "ChainTestHelpers.h"
#include "chain/MasteringChain.h"

#include <cstring>
#include <vector>

using namespace chaintest;

namespace
{
    // The sections' own figures, added up.
    int sumOfSections (const MasteringChain& c, const ChainSettings& s, bool stereo)
    {
        // The switches come from the chain's own applied state, not from s.switches, so the sum
        // uses what the chain took over during warm-up. Drive, clipper and limiter also take their
        // settings and the stereo flag because their figures depend on them.
        const auto& on = c.getAppliedSwitches();
        return c.input().getLatencySamples() + c.spectral().getLatencySamples() + c.comp().getLatencySamples()
             + c.drive().getLatencySamples (s.drive, on.analogOn, stereo) + c.stereo().getLatencySamples()
             + c.eq().getLatencySamples() + c.clipper().getLatencySamples (s.clipper, on.clipOn, stereo)
             + c.limiter().getLatencySamples (s.limiter, c.limiterSwitches(), stereo)
             + c.listening().getLatencySamples();
    }

    // Processes the audio in place, block by block, through slices that point into its own channel
    // memory. The last slice takes whatever is left: 4410 warm-up samples at 44.1 kHz go as eight
    // blocks of 512 and one of 314.
    void runChain (MasteringChain& c, juce::AudioBuffer<float>& audio, const ChainSettings& s, int block,
                   bool hostBypass = false)
    {
        for (int start = 0; start < audio.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> slice (audio.getArrayOfWritePointers(), audio.getNumChannels(), start,
                                            juce::jmin (block, audio.getNumSamples() - start));
            // Under the host bypass the settings are not passed at all; processBypassed takes only
            // the slice.
            if (hostBypass)
                c.processBypassed (slice);
            else
                c.process (slice, s);
        }
    }

    // Compares raw bit patterns with memcmp, so it is stricter than ==, and +0 and -0 differ.
    // Channel and sample counts are taken from a, so b must be at least as large.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    // Settings with every section engaged, shared by the determinism and allocation tests; the
    // values go to settingsFor as they stand.
    Controls everyStageOn()
    {
        using P = ParamId;
        return { { P::spectralAmount, 50 }, { P::spectralHQ, 1 }, { P::compGlue, 50 }, { P::compDetail, 50 },
                 { P::drive, 50 }, { P::driveOversample, 1 }, { P::stereoWidth, 70 }, { P::eqBass, 3 }, { P::eqAir, 3 },
                 { P::clipGain, 3 }, { P::limTruePeak, 1 }, { P::matchGainOn, 1 } };
    }
}

TEST (MasteringChain, LatencyIsTheSumOfTheSectionsAndTheDelayOfEveryPath)
{
    using P = ParamId;
    // Five ways the audio can cross the chain. Only Path::chain is compared with the sections'
    // sum, but every path must show the reported delay.
    enum class Path { chain, bypass, bypassWithMatchGain, hostBypass, passThrough };
    // With allPaths false a mode runs on the chain path only. Per rate, the three all-path modes
    // run five paths each and the four others one path: 19 runs, or 76 over the four rates.
    struct Mode { const char* name; Controls controls; int channels; bool allPaths; };
    // Over the limiter alone, plus the sections that bring a delay of their own.
    const Controls limiterAlone { { P::spectralOn, 0 }, { P::compOn, 0 }, { P::analogOn, 0 }, { P::stereoOn, 0 },
                                  { P::eqOn, 0 }, { P::clipOn, 0 } };
    const Mode modes[] = {
        { "limiter alone", {}, 2, true },
        { "Spectral high quality, true peak, oversampled drive and clipper",
          { { P::spectralOn, 1 }, { P::spectralHQ, 1 }, { P::limTruePeak, 1 }, { P::analogOn, 1 }, { P::driveOversample, 1 },
            { P::drive, 1 }, { P::clipOn, 1 }, { P::clipOversample, 1 } }, 2, true },
        { "Type I", { { P::limRInvisible, 0 } }, 2, false },
        { "oversampled brick", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 } }, 2, false },
        { "LF decoupled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limLfDecouple, 1 } }, 2, false },
        { "limiter off, 3 ms lookahead", { { P::limOn, 0 }, { P::limLookaheadMs, 3.0f } }, 2, false },
        { "mono, Spectral high quality", { { P::spectralHQ, 1 } }, 1, true },
    };
    const std::pair<Path, const char*> paths[] = { { Path::chain, "chain" }, { Path::bypass, "bypass" },
                                                   { Path::bypassWithMatchGain, "bypass with match gain" },
                                                   { Path::hostBypass, "host bypass" },
                                                   { Path::passThrough, "AutoMaster pass-through" } };

    for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& mode : modes)
        {
            for (const auto& [path, pathName] : paths)
            {
                if (path != Path::chain && ! mode.allPaths)
                    continue;
                SCOPED_TRACE (juce::String (mode.name) + ", " + pathName + " at " + juce::String (rate));

                // The mode's controls are appended after the base list. Where both name a
                // parameter (spectralOn, analogOn and clipOn in the second mode), settingsFor
                // receives both values, the mode's last.
                auto controls = limiterAlone;
                controls.insert (controls.end(), mode.controls.begin(), mode.controls.end());
                // Match gain is turned on only for its own path, so the plain bypass runs without
                // it.
                controls.push_back ({ P::matchGainOn, path == Path::bypassWithMatchGain ? 1.0f : 0.0f });
                auto settings = settingsFor (controls);
                settings.passThrough = path == Path::passThrough;

                MasteringChain chain;
                chain.prepare (rate, 512, mode.channels, settings);
                // The bypass switch is faded in like any other; the blocks take
                // it over, with the high-quality engine and the true-peak stage.
                settings.switches.bypass = path == Path::bypass || path == Path::bypassWithMatchGain;
                // 0.1 s of silence lets the switches settle before the latency is read: 4800
                // samples at 48 kHz, 19200 at 192 kHz.
                auto warm = silence (mode.channels, (int) (0.1 * rate));
                runChain (chain, warm, settings, 512);

                const bool stereo = mode.channels > 1;
                // Read once after warm-up and used as the expected delay for the noise run that
                // follows.
                const int reported = chain.getLatencySamples();
                if (path == Path::chain)
                {
                    EXPECT_EQ (reported, sumOfSections (chain, settings, stereo));
                }

                const auto input = noise (mode.channels, 16384, 0.25f, 4);
                auto output = input;
                // The noise, 16384 samples or 32 blocks of 512, goes through the chain already
                // warmed up.
                runChain (chain, output, settings, 512, path == Path::hostBypass);
                EXPECT_EQ (correlationDelay (input, output, 8192), reported);
                EXPECT_EQ (chain.getLatencySamples(), reported);
            }
        }
    }
}

TEST (MasteringChain, TwoChainsFedTheSameInputGiveTheSameOutput)
{
    const double rate = 48000.0;
    auto settings = settingsFor (everyStageOn());
    const auto input = noise (2, (int) rate * 2, 0.5f, 9);

    auto run = [&] (MasteringChain& c)
    {
        auto audio = input;
        // Block sizes cycle through 1, 37, 512, 4096 and 300, 4946 samples per round. The
        // 96000-sample input therefore ends with a block of 1476 cut from a 4096, and both chains
        // see the same plan.
        const int blocks[] { 1, 37, 512, 4096, 300 };
        int k = 0;
        for (int start = 0; start < audio.getNumSamples(); ++k)
        {
            auto s = settings;
            // A section switched off and on, and a stretch of pass-through, on the way.
            s.switches.compOn = start < 30000 || start > 50000;
            // Pass-through holds for blocks that start strictly between 60000 and 70000.
            s.passThrough = start > 60000 && start < 70000;
            const int n = juce::jmin (blocks[k % 5], audio.getNumSamples() - start);
            juce::AudioBuffer<float> slice (audio.getArrayOfWritePointers(), 2, start, n);
            c.process (slice, s);
            start += n;
        }
        return audio;
    };

    MasteringChain a, b;
    a.prepare (rate, 512, 2, settings);
    b.prepare (rate, 512, 2, settings);
    const auto outA = run (a);
    const auto outB = run (b);
    EXPECT_TRUE (identical (outA, outB));
    // Rules out a chain that leaves the audio untouched, which would make the equality above true
    // by default.
    EXPECT_FALSE (identical (outA, input));
    EXPECT_EQ (a.getLatencySamples(), b.getLatencySamples());

    // After a reset the same input gives the same output again (what an
    // offline chain rendering one candidate after another relies on).
    a.reset();
    // Only the runs after a reset are compared with each other; the first run after prepare is not
    // checked against them.
    const auto first = run (a);
    a.reset();
    EXPECT_TRUE (identical (run (a), first));
}

TEST (MasteringChain, BlocksNeverAllocate)
{
    const double rate = 48000.0;
    auto settings = settingsFor (everyStageOn());
    MasteringChain chain;
    chain.prepare (rate, 512, 2, settings);
    auto audio = noise (2, 12000, 0.5f, 3);

    auto allocations = [&] (const ChainSettings& s, bool hostBypass)
    {
        // Sizes 512, 37, 1, 511, 1024 and 200 cycle, 2285 samples per round, with blocks both
        // above and below the 512 the chain was prepared for.
        const int blocks[] { 512, 37, 1, 511, 1024, 200 };
        int count = 0, k = 0;
        for (int start = 0; start < audio.getNumSamples(); ++k)
        {
            const int n = juce::jmin (blocks[k % 6], audio.getNumSamples() - start);
            juce::AudioBuffer<float> slice (audio.getArrayOfWritePointers(), 2, start, n);
            {
                // The watch lives only around the one processing call, so only what happens inside
                // the chain's call is counted.
                AllocationWatch watch;
                if (hostBypass)
                    chain.processBypassed (slice);
                else
                    chain.process (slice, s);
                count += watch.count();
            }
            start += n;
            juce::Thread::sleep (1);   // work handed to other threads lands while the audio runs
        }
        return count;
    };

    // Listening modes 0 to 11, then 0 again so that leaving the last mode is also watched. The
    // same chain and buffer carry over between calls, so each run starts from the state the
    // previous one left.
    for (const int mode : { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0 })
    {
        auto s = settings;
        s.listening.mode = mode;
        EXPECT_EQ (allocations (s, false), 0) << "listen mode " << mode;
    }
    auto s = settings;
    // Bypass goes on with everyStageOn's match gain still on; the next case turns match gain off
    // while the bypass stays on.
    s.switches.bypass = true;
    EXPECT_EQ (allocations (s, false), 0) << "bypassed with match gain";
    s.matchGainOn = false;
    EXPECT_EQ (allocations (s, false), 0) << "bypassed";
    // The host bypass and then the return to normal processing, each watched over a whole
    // 12000-sample pass.
    EXPECT_EQ (allocations (settings, true), 0) << "host bypass";
    EXPECT_EQ (allocations (settings, false), 0) << "back from the host bypass";
    // s starts over from settings, which clears the bypass before pass-through is turned on.
    s = settings;
    s.passThrough = true;
    EXPECT_EQ (allocations (s, false), 0) << "AutoMaster pass-through";
    EXPECT_EQ (allocations (settings, false), 0) << "back from the pass-through";
}
