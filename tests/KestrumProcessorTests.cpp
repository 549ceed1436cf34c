/*
 * Google Test cases drive a KestrumProcessor the way a host would, and check its pass-through
 * audio, loudness, peak, RMS, correlation, display analysis, scope and audition against known
 * figures. Most cases build a Rig, which prepares a processor at a given rate and block size,
 * feeds it a generator one block at a time, and returns the largest output sample. Generators
 * receive the absolute sample index, so a fresh generator made between runs keeps the signal's
 * phase continuous. Readings come from the processor's public meterReadings after the blocks run,
 * and the display analysis is copied out under the locks the processor exposes for it.
 */
#include <gtest/gtest.h>

#include "KestrumProcessor.h"
#include "TestSignals.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using Layout = juce::AudioProcessor::BusesLayout;

// Each case builds a layout of one input and one output bus. Only mono to mono and stereo to
// stereo are accepted, so mismatched widths, 5.1 and a disabled input must all be rejected.
TEST (KestrumProcessor, AcceptsOnlyMatchingMonoOrStereo)
{
    KestrumProcessor p;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();

    struct Case { juce::AudioChannelSet in, out; bool accepted; };
    const Case cases[] = {
        { stereo, stereo, true },
        { mono, mono, true },
        { mono, stereo, false },
        { stereo, mono, false },
        { surround, surround, false },
        { juce::AudioChannelSet::disabled(), stereo, false },
    };

    for (const auto& c : cases)
    {
        Layout layout;
        layout.inputBuses.add (c.in);
        layout.outputBuses.add (c.out);
        // Every case shares one assertion, so the streamed descriptions name the pair that failed.
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (KestrumProcessor, StartsWithItsDefaults)
{
    // An unprepared processor reads -100 for each loudness and peak meter and 1 for correlation.
    // It has one program, and even the out-of-range index 3 gets an empty name.
    KestrumProcessor p;
    EXPECT_EQ (p.getName(), "Kestrum");
    EXPECT_FLOAT_EQ (p.meterReadings.shortTermLufs, -100.0f);
    EXPECT_FLOAT_EQ (p.meterReadings.integratedLufs, -100.0f);
    EXPECT_FLOAT_EQ (p.meterReadings.truePeakDb, -100.0f);
    EXPECT_FLOAT_EQ (p.meterReadings.correlation, 1.0f);
    EXPECT_FLOAT_EQ (p.auditionFrequencyHz, 1000.0f);
    EXPECT_FALSE (p.editorOpen.load());
    EXPECT_DOUBLE_EQ (p.currentSampleRate, 44100.0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_TRUE (p.getProgramName (3).isEmpty());

    juce::MemoryBlock state;
    p.getStateInformation (state);
    // getStateInformation writes nothing, so the saved state is empty.
    EXPECT_EQ (state.getSize(), 0u);
}

TEST (KestrumProcessor, PreparationSizesTheLoudnessRing)
{
    // The short-term window: whole blocks that fill exactly 3 s.
    struct Case { double rate; int blockLength, blocks; };
    // Block length times block count is three seconds at each rate. For example, 44100 Hz gives
    // 420 × 315 = 132300 samples and 88200 Hz gives 392 × 675 = 264600. At 100 Hz a single
    // 300-sample block makes up the whole window.
    const Case cases[] = { { 44100.0, 420, 315 }, { 48000.0, 400, 360 }, { 88200.0, 392, 675 }, { 96000.0, 400, 720 },
                           { 192000.0, 400, 1440 }, { 100.0, 300, 1 } };

    for (const auto& c : cases)
    {
        KestrumProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.shortTermLoudness.getBlockLength(), c.blockLength) << c.rate;
        EXPECT_EQ (p.shortTermLoudness.getWholeBlocks(), c.blocks) << c.rate;
        EXPECT_DOUBLE_EQ (p.shortTermLoudness.getWindowSamples(), 3.0 * c.rate) << c.rate;
        EXPECT_DOUBLE_EQ (p.currentSampleRate, c.rate);
        EXPECT_EQ (p.integratedLoudness.absoluteGatedBlocks(), 0);
        // Integrated loudness starts with no gated blocks and steps every tenth of a second:
        // lround (48000 / 10) = 4800 samples at 48 kHz.
        EXPECT_EQ (p.integratedLoudness.getStepLength(), (int) std::lround (c.rate / 10.0));
        // The per-sample true-peak buffer is sized to the maximum block passed to prepareToPlay,
        // 512 here.
        EXPECT_EQ ((int) p.truePeakPerSample.size(), 512);
        EXPECT_GE (p.truePeakOversampler.latencySamples, 1);
        // After preparation, stereo band 71 must already read the -120 floor.
        EXPECT_FLOAT_EQ (p.panBands.levelDb[71], -120.0f);
    }
}

TEST (KestrumProcessor, KWeightingMatchesTheLoudnessStandard)
{
    // The two stages at 48 kHz: the published shelf, and the high-pass with its
    // numerator normalised (about 0.04 dB low at high frequencies).
    KestrumProcessor p;
    // prepareToPlay at 48 kHz sets the coefficients read below: the shelf from kWeighting[0] and
    // the high-pass from kWeighting[1].
    p.prepareToPlay (48000.0, 512);
    const auto& shelf = p.kWeighting[0].shelf;
    EXPECT_NEAR (shelf.b0, 1.53512485958697, 1e-7);
    EXPECT_NEAR (shelf.b1, -2.69169618940638, 1e-7);
    EXPECT_NEAR (shelf.b2, 1.19839281085285, 1e-7);
    EXPECT_NEAR (shelf.a1, -1.69065929318241, 1e-7);
    EXPECT_NEAR (shelf.a2, 0.73248077421585, 1e-7);
    const auto& hp = p.kWeighting[1].highPass;
    EXPECT_NEAR (hp.a1, -1.99004745483398, 1e-7);
    EXPECT_NEAR (hp.a2, 0.99007225036621, 1e-7);
    // With b1 = -2·b0 and b2 = b0 the numerator is b0(1 - z⁻¹)², a double zero at DC. At z = -1 it
    // gives b0 + 2b0 + b0 = 4b0, which the next check divides by the denominator there.
    EXPECT_DOUBLE_EQ (hp.b1, -2.0 * hp.b0);
    EXPECT_DOUBLE_EQ (hp.b2, hp.b0);
    // Unity gain at Nyquist: (b0 - b1 + b2) / (1 - a1 + a2).
    EXPECT_NEAR (4.0 * hp.b0 / (1.0 - hp.a1 + hp.a2), 1.0, 1e-7);
}

namespace
{
    // Shared by the sine generators and by the single-bin DFT in the audition test.
    constexpr double pi = 3.14159265358979323846;

    using Generator = std::function<void (int64_t, float&, float&)>;

    // A processor fed a generated signal in blocks of a fixed size.
    struct Rig
    {
        // The processor is a member, so each Rig starts from a freshly constructed one. position
        // counts the samples fed so far and is the index passed to the generator.
        KestrumProcessor p;
        double rate;
        int blockSize;
        int channels;
        int64_t position = 0;
        // block is reused for every chunk and resized to its length. After a run it holds the last
        // processed chunk, which some tests inspect.
        juce::AudioBuffer<float> block;
        juce::MidiBuffer midi;

        // Preparation runs before editorOpen is set. Tests that need the display analysis or true
        // peak pass editor = true.
        Rig (double sampleRate, int size = 512, int numChannels = 2, bool editor = false)
            : rate (sampleRate), blockSize (size), channels (numChannels), block (numChannels, size)
        {
            p.prepareToPlay (rate, blockSize);
            p.editorOpen = editor;
        }

        // Runs the generator; returns the largest |output| and whether all was finite.
        float run (double seconds, const Generator& generate)
        {
            // Seconds are rounded to whole samples; for example, 0.3 s at 44100 Hz is 13230
            // samples.
            return runSamples ((int64_t) std::llround (seconds * rate), generate);
        }

        float runSamples (int64_t samples, const Generator& generate)
        {
            float largest = 0.0f;
            for (int64_t done = 0; done < samples; done += blockSize)
            {
                // The last chunk is shorter when samples is not a multiple of blockSize. For
                // example, 1.5 s at 48 kHz in 512-sample blocks is 140 full blocks and then a
                // 320-sample chunk.
                const int n = (int) std::min<int64_t> (blockSize, samples - done);
                // Content is not kept and shrinking does not reallocate, so no allocation happens
                // per chunk; every sample is overwritten below.
                block.setSize (channels, n, false, false, true);
                for (int i = 0; i < n; ++i)
                {
                    float l = 0.0f, r = 0.0f;
                    generate (position++, l, r);
                    block.setSample (0, i, l);
                    // In mono the right value is still generated but dropped, so a random
                    // generator advances the same way in mono and stereo.
                    if (channels > 1)
                        block.setSample (1, i, r);
                }
                p.processBlock (block, midi);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < n; ++i)
                    {
                        const float v = std::abs (block.getSample (ch, i));
                        // Once any output sample is NaN or infinite the result becomes infinity
                        // and stays there, because max with infinity keeps infinity. Callers check
                        // it with isfinite.
                        largest = std::isfinite (v) ? std::max (largest, v) : std::numeric_limits<float>::infinity();
                    }
            }
            return largest;
        }
    };

    Generator sine (double hz, double rate, double dbfs, double phase = 0.0)
    {
        // -23 dBFS gives an amplitude of 10^(-23/20) ≈ 0.0708. The phase is in radians, and both
        // channels carry the same value.
        const double amplitude = std::pow (10.0, dbfs / 20.0);
        return [=] (int64_t i, float& l, float& r)
        {
            l = r = (float) (amplitude * std::sin (2.0 * pi * hz * (double) i / rate + phase));
        };
    }

    Generator silence()
    {
        return [] (int64_t, float& l, float& r) { l = r = 0.0f; };
    }

    // A programme whose level changes every half second.
    Generator varyingNoise (int seed)
    {
        // The Random is captured by value and mutable, so each generator owns its own seeded
        // sequence. Two generators with the same seed give identical signals.
        return [r = juce::Random (seed)] (int64_t i, float& l, float& rr) mutable
        {
            const float levels[] = { 0.5f, 0.05f, 0.2f, 0.0005f, 0.8f, 0.1f };
            // The level is chosen by the 24000-sample segment number modulo six: sample 50000 is
            // in segment 2 and gets 0.2. At 48 kHz each segment is half a second, and the pattern
            // repeats every 3 s.
            const float a = levels[(i / 24000) % 6];
            l = a * (2.0f * r.nextFloat() - 1.0f);
            rr = a * (2.0f * r.nextFloat() - 1.0f);
        };
    }

}

// Mono and stereo, each with the editor closed and open, must leave every sample bit-identical.
TEST (KestrumProcessor, PassesAudioUnchanged)
{
    struct Case { int channels; bool editor; };
    for (const auto& c : { Case { 2, false }, Case { 2, true }, Case { 1, false }, Case { 1, true } })
    {
        KestrumProcessor p;
        p.prepareToPlay (48000.0, 512);
        p.editorOpen = c.editor;

        auto input = testsignals::stereoNoise (16384, 0.5f, 7);
        // Shrinking to one channel while keeping content keeps the left noise and drops the right.
        input.setSize (c.channels, input.getNumSamples(), true);
        auto buffer = input;
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += 512)
        {
            // The block points into buffer's own channel data at offset start, so processing
            // writes straight into buffer. 16384 samples make 32 such blocks.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), c.channels, start, 512);
            p.processBlock (block, midi);
        }

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << c.channels << " channels, editor " << c.editor;
    }

    // Before any preparation a block passes untouched and measures nothing.
    KestrumProcessor unprepared;
    // Even with the audition switched on, an unprepared processor must not alter the audio or
    // update the sample peak.
    unprepared.auditionActive = true;
    auto buffer = testsignals::stereoNoise (256, 0.5f, 3);
    const auto copy = buffer;
    juce::MidiBuffer midi;
    unprepared.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 100), copy.getSample (1, 100));
    EXPECT_FLOAT_EQ (unprepared.meterReadings.samplePeakLeftDb, -100.0f);
}

// Each rate and case gets its own Rig, so no loudness history carries over. The quiet -36 and -72
// dBFS segments around the -23 dBFS part must be gated out, leaving -23 LUFS within 0.1.
TEST (KestrumProcessor, IntegratedLoudnessPassesTheStandardsGatingCases)
{
    struct Segment { double dbfs, seconds; };
    struct Case { const char* name; std::vector<Segment> segments; float expected; };
    const Case cases[] = {
        { "-23 dBFS", { { -23.0, 20.0 } }, -23.0f },
        { "-33 dBFS", { { -33.0, 20.0 } }, -33.0f },
        { "-36/-23/-36", { { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 } }, -23.0f },
        { "-72/-36/-23/-36/-72", { { -72.0, 10.0 }, { -36.0, 10.0 }, { -23.0, 60.0 }, { -36.0, 10.0 }, { -72.0, 10.0 } }, -23.0f },
    };

    for (double rate : { 44100.0, 48000.0 })
        for (const auto& c : cases)
        {
            Rig rig (rate, 512);
            for (const auto& s : c.segments)
                rig.run (s.seconds, sine (1000.0, rate, s.dbfs));
            EXPECT_NEAR (rig.p.meterReadings.integratedLufs, c.expected, 0.1f) << c.name << " at " << rate;
        }
}

// 3.5 s exceeds the 3 s short-term window, so both short-term and integrated must settle on each
// case's figure. Mono must read the same as stereo.
TEST (KestrumProcessor, ShortTermOnSteadySignals)
{
    struct Case { const char* name; double hz, dbfs; int channels; float expected, tolerance; };
    const Case cases[] = {
        { "1 kHz at -23 dBFS", 1000.0, -23.0, 2, -23.0f, 0.1f },
        { "1 kHz at -23 dBFS, mono", 1000.0, -23.0, 1, -23.0f, 0.1f },
        { "full-scale 997 Hz", 997.0, 0.0, 2, -0.04f, 0.02f },
        { "full-scale 997 Hz, mono", 997.0, 0.0, 1, -0.04f, 0.02f },
    };

    for (const auto& c : cases)
    {
        Rig rig (48000.0, 512, c.channels);
        rig.run (3.5, sine (c.hz, 48000.0, c.dbfs));
        EXPECT_NEAR (rig.p.meterReadings.shortTermLufs, c.expected, c.tolerance) << c.name;
        EXPECT_NEAR (rig.p.meterReadings.integratedLufs, c.expected, c.tolerance) << c.name;
    }

    // The ring starts empty, so the short-term value rises over its first 3 s.
    Rig rising (48000.0);
    rising.run (1.5, sine (1000.0, 48000.0, -23.0));
    EXPECT_NEAR (rising.p.meterReadings.shortTermLufs, -23.0f - 3.01f, 0.15f);
}

// A steady signal reads steady: the window holds exactly 3 s at every rate,
// so it always spans a whole number of the sine's cycles here (a window a few
// milliseconds short made a 20 Hz tone ripple by 0.02 LU at 44.1 kHz). The
// 1 kHz readings are the loudness standard's reference figures for stereo
// sines at -23 and -33 dBFS (within its 0.1 LU; the K-weighting reads about
// 0.04 dB low here, see ShortTermOnSteadySignals).
TEST (KestrumProcessor, ShortTermReadsSteadySignalsSteadyAtEveryRate)
{
    // An expected value of 0 marks tones that are checked only for steadiness, not for level.
    struct Tone { double hz, dbfs; float expected; };
    const Tone tones[] = { { 1000.0, -23.0, -23.0f }, { 1000.0, -33.0, -33.0f }, { 20.0, -20.0, 0.0f }, { 50.0, -6.0, 0.0f },
                           { 5000.0, -10.0, 0.0f } };

    for (const double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        for (const auto& tone : tones)
        {
            Rig rig (rate, 512);
            // 3.2 s fills the 3 s window before the readings are sampled.
            rig.run (3.2, sine (tone.hz, rate, tone.dbfs));

            float lowest = 1000.0f, highest = -1000.0f;
            // This covers about two seconds of 512-sample blocks (187 at 48 kHz), sampling the
            // reading after each block. The spread must stay under 0.005 LU.
            for (int block = 0; block < (int) (2.0 * rate / 512); ++block)
            {
                // A new generator for each block is fine, because the phase comes from the
                // absolute position.
                rig.runSamples (512, sine (tone.hz, rate, tone.dbfs));
                const float reading = rig.p.meterReadings.shortTermLufs;
                lowest = std::min (lowest, reading);
                highest = std::max (highest, reading);
            }

            EXPECT_LT (highest - lowest, 0.005f) << tone.hz << " Hz at " << rate;
            if (tone.expected != 0.0f)
            {
                EXPECT_NEAR (highest, tone.expected, 0.05f) << tone.hz << " Hz at " << rate;
            }
        }
    }

    // A rate that is not a whole number of hertz: the oldest block counts in
    // part, and a steady tone still reads steady.
    Rig odd (44100.5, 512);
    odd.run (3.2, sine (1000.0, 44100.5, -23.0));
    float lowest = 1000.0f, highest = -1000.0f;
    for (int block = 0; block < 100; ++block)
    {
        odd.runSamples (512, sine (1000.0, 44100.5, -23.0));
        lowest = std::min (lowest, odd.p.meterReadings.shortTermLufs.load());
        highest = std::max (highest, odd.p.meterReadings.shortTermLufs.load());
    }
    // At 44100.5 Hz the window is 132301.5 samples, a length no whole number of samples can match.
    EXPECT_DOUBLE_EQ (odd.p.shortTermLoudness.getWindowSamples(), 3.0 * 44100.5);
    EXPECT_LT (highest - lowest, 0.005f);
    EXPECT_NEAR (highest, -23.0f, 0.05f);
}

// The same 7 s of varying noise runs in blocks of 64, 512 and 7000 samples. Loudness must agree to
// float precision. Correlation, whose window is a whole number of blocks, only has to agree within
// 0.05.
TEST (KestrumProcessor, LoudnessIsIndependentOfTheBlockSize)
{
    float shortTerm[3], integrated[3], correlation[3];
    const int sizes[] = { 64, 512, 7000 };
    for (int s = 0; s < 3; ++s)
    {
        Rig rig (48000.0, sizes[s]);
        rig.runSamples (7 * 48000, varyingNoise (11));
        shortTerm[s] = rig.p.meterReadings.shortTermLufs;
        integrated[s] = rig.p.meterReadings.integratedLufs;
        correlation[s] = rig.p.meterReadings.correlation;
    }
    for (int s = 1; s < 3; ++s)
    {
        EXPECT_FLOAT_EQ (shortTerm[s], shortTerm[0]) << sizes[s];
        EXPECT_FLOAT_EQ (integrated[s], integrated[0]) << sizes[s];
        EXPECT_NEAR (correlation[s], correlation[0], 0.05f) << sizes[s];
    }
    // The integrated value must be well above the floor, so the equality checks above are not just
    // three empty readings.
    EXPECT_GT (integrated[0], -30.0f);
}

TEST (KestrumProcessor, QuietAndSilentSignals)
{
    // Under the absolute gate: the integrated value stays, the short-term follows.
    Rig quiet (48000.0);
    // At -80 dBFS nothing passes the absolute gate, so integrated stays at -100 while short-term
    // still follows the tone.
    quiet.run (4.0, sine (1000.0, 48000.0, -80.0));
    EXPECT_FLOAT_EQ (quiet.p.meterReadings.integratedLufs, -100.0f);
    EXPECT_NEAR (quiet.p.meterReadings.shortTermLufs, -80.0f, 0.1f);

    // Silence after loud audio: short-term falls to -100 once the ring has
    // emptied; the integrated value keeps the loud part (the gating blocks that
    // overlap the end of the tone still count), the peak and RMS decay.
    Rig rig (48000.0);
    rig.run (4.0, sine (1000.0, 48000.0, -10.0));
    EXPECT_NEAR (rig.p.meterReadings.integratedLufs, -10.0f, 0.1f);
    rig.run (0.5, silence());
    const float integrated = rig.p.meterReadings.integratedLufs;
    // Half a second of silence may move the integrated value by up to 0.3 LU.
    EXPECT_NEAR (integrated, -10.0f, 0.3f);
    rig.run (1.5, silence());
    // After 2 s of silence the 3 s ring still holds the last second of tone.
    EXPECT_GT (rig.p.meterReadings.shortTermLufs, -100.0f);
    rig.run (1.5, silence());
    // After 3.5 s of silence the ring holds only silence and reads -100, and the integrated value
    // must not have moved.
    EXPECT_FLOAT_EQ (rig.p.meterReadings.shortTermLufs, -100.0f);
    EXPECT_FLOAT_EQ (rig.p.meterReadings.integratedLufs, integrated);
    // A -10 dBFS sine has an RMS of -13 dB. Falling about 14.5 dB per second for 3.5 s puts it
    // near -64 dB. The peak hold after 168000 samples of 0.9997 decay is far below -199 dB.
    EXPECT_LT (rig.p.meterReadings.samplePeakLeftDb, -199.0f);
    EXPECT_LT (rig.p.meterReadings.rmsLeftDb, -60.0f);
}

TEST (KestrumProcessor, EditorResetClearsTheIntegratedLoudness)
{
    Rig rig (48000.0);
    rig.run (3.0, sine (1000.0, 48000.0, -14.0));
    EXPECT_NEAR (rig.p.meterReadings.integratedLufs, -14.0f, 0.1f);

    rig.p.resetIntegratedLoudness();                       // message thread
    // The displayed value drops to -100 at once, before any further block runs.
    EXPECT_FLOAT_EQ (rig.p.meterReadings.integratedLufs, -100.0f);

    // Carried out at the next block: the old loud blocks no longer count.
    rig.run (0.2, sine (1000.0, 48000.0, -30.0));
    EXPECT_FLOAT_EQ (rig.p.meterReadings.integratedLufs, -100.0f);   // no full gating block yet
    rig.run (2.0, sine (1000.0, 48000.0, -30.0));
    EXPECT_NEAR (rig.p.meterReadings.integratedLufs, -30.0f, 0.1f);

    // A second preparation clears the measurement but keeps the reading.
    rig.p.prepareToPlay (48000.0, 512);
    // The second prepareToPlay leaves -30 showing until new blocks arrive. The -20 dB tone then
    // sets the reading alone, so the -30 blocks no longer count.
    EXPECT_NEAR (rig.p.meterReadings.integratedLufs, -30.0f, 0.1f);
    rig.run (1.0, sine (1000.0, 48000.0, -20.0));
    EXPECT_NEAR (rig.p.meterReadings.integratedLufs, -20.0f, 0.1f);
}

TEST (KestrumProcessor, SamplePeakHoldDecays)
{
    for (int blockSize : { 64, 500, 4096 })
    {
        Rig rig (48000.0, blockSize);
        // This is one block whose first sample is 0.5 on the left and -0.25 on the right. Right
        // after it the readings must equal those peaks, -6.02 and -12.04 dB, so the block that
        // sets the hold does not also decay it.
        rig.runSamples (blockSize, [] (int64_t i, float& l, float& r) { l = i == 0 ? 0.5f : 0.0f; r = i == 0 ? -0.25f : 0.0f; });
        EXPECT_NEAR (rig.p.meterReadings.samplePeakLeftDb, 20.0f * std::log10 (0.5f), 0.01f);
        EXPECT_NEAR (rig.p.meterReadings.samplePeakRightDb, 20.0f * std::log10 (0.25f), 0.01f);

        rig.runSamples (10 * blockSize, silence());
        // 0.9997 per sample, applied once per block of n samples.
        const double expected = 20.0 * std::log10 (0.5) + 10.0 * blockSize * 20.0 * std::log10 (0.9997);
        // For 64-sample blocks, ten blocks decay by 640 × 20·log10(0.9997) ≈ -1.67 dB, to about
        // -7.69 dB. For 4096-sample blocks the drop is about 106.7 dB.
        EXPECT_NEAR (rig.p.meterReadings.samplePeakLeftDb, expected, 0.05) << blockSize;
    }
}

TEST (KestrumProcessor, RmsSettlesWithA300msTimeConstant)
{
    const double rate = 48000.0;
    // 480-sample blocks divide 0.3 s (14400 samples) into exactly 30 blocks.
    Rig rig (rate, 480);
    const auto generate = [] (int64_t, float& l, float& r) { l = 0.5f; r = -0.1f; };

    // This is a step from silence to a constant 0.5. After one 0.3 s time constant, the mean
    // square reaches 0.25·(1 - 1/e) ≈ 0.158, or -8.01 dB.
    rig.runSamples ((int64_t) (0.3 * rate), generate);
    // One time constant: 1 - 1/e of the final mean square.
    EXPECT_NEAR (rig.p.meterReadings.rmsLeftDb, 10.0f * std::log10 (0.25f * (1.0f - std::exp (-1.0f))), 0.02f);

    // Four more seconds is about 14 time constants, so the RMS equals the constant levels: -6.02
    // dB on the left and -20 dB on the right.
    rig.runSamples ((int64_t) (4.0 * rate), generate);
    EXPECT_NEAR (rig.p.meterReadings.rmsLeftDb, 20.0f * std::log10 (0.5f), 0.01f);
    EXPECT_NEAR (rig.p.meterReadings.rmsRightDb, 20.0f * std::log10 (0.1f), 0.01f);
}

TEST (KestrumProcessor, CorrelationOverHalfSecondWindows)
{
    const double rate = 48000.0;
    // Left is uniform noise and right is the same sample times rightGain. The correlation
    // therefore depends only on the gain's sign: +1, -1, or 0 when right is zero.
    auto noiseWith = [] (float rightGain, int seed) -> Generator
    {
        return [rightGain, r = juce::Random (seed)] (int64_t, float& l, float& rr) mutable
        {
            l = 0.4f * (2.0f * r.nextFloat() - 1.0f);
            rr = rightGain * l;
        };
    };

    struct Case { const char* name; float rightGain; float expected; };
    for (const auto& c : { Case { "identical", 1.0f, 1.0f }, Case { "antiphase", -1.0f, -1.0f },
                           Case { "right silent", 0.0f, 0.0f }, Case { "scaled", 0.3f, 1.0f } })
    {
        Rig rig (rate, 512);
        // 0.6 s passes one full half-second window, so one correlation value has been published.
        rig.run (0.6, noiseWith (c.rightGain, 5));
        EXPECT_NEAR (rig.p.meterReadings.correlation, c.expected, 1e-5f) << c.name;
    }

    // Silence in both channels reads 0; independent noise reads near 0.
    Rig quiet (rate);
    quiet.run (0.6, silence());
    // Silence in both channels has no variance, and the reading must be exactly 0 rather than NaN.
    EXPECT_FLOAT_EQ (quiet.p.meterReadings.correlation, 0.0f);

    // The window is a whole number of blocks of at least half a second.
    struct Timing { int blockSize; int updateAfter; };
    // updateAfter is the first whole number of blocks that reaches 24000 samples: 375 blocks of
    // 64, 24 of 1000, and 4 of 7000, which is 28000.
    for (const auto& t : { Timing { 64, 24000 }, Timing { 1000, 24000 }, Timing { 7000, 28000 } })
    {
        Rig rig (rate, t.blockSize);
        rig.runSamples (t.updateAfter - t.blockSize, noiseWith (-1.0f, 9));
        // One block short of the window, the reading is still the initial 1.
        EXPECT_FLOAT_EQ (rig.p.meterReadings.correlation, 1.0f) << t.blockSize;
        rig.runSamples (t.blockSize, noiseWith (-1.0f, 9));
        EXPECT_NEAR (rig.p.meterReadings.correlation, -1.0f, 1e-5f) << t.blockSize;
    }
}

TEST (KestrumProcessor, TruePeakFindsInterSamplePeaks)
{
    struct Case { const char* name; double rate, hzFraction, phaseDegrees; };
    const Case cases[] = {
        { "fs/4, 45 degrees", 48000.0, 0.25, 45.0 },
        { "fs/4, 45 degrees, 44.1 kHz", 44100.0, 0.25, 45.0 },
        { "fs/6, 90 degrees", 48000.0, 1.0 / 6.0, 90.0 },
        { "fs/8, 22.5 degrees", 48000.0, 0.125, 22.5 },
        { "0.4 fs", 48000.0, 0.4, 10.0 },
    };

    for (const auto& c : cases)
    {
        // The editor is open because the true-peak reading only updates then.
        Rig rig (c.rate, 512, 2, true);
        const double dbfs = -6.0;
        rig.run (0.5, sine (c.hzFraction * c.rate, c.rate, dbfs, c.phaseDegrees * pi / 180.0));
        // Each tone's samples miss the crest by a different amount. The true peak must still land
        // within 0.5 dB of the -6 dB crest, and the sample peak must not exceed it.
        EXPECT_NEAR (rig.p.meterReadings.truePeakDb, dbfs, 0.5) << c.name;
        EXPECT_LE (rig.p.meterReadings.samplePeakLeftDb, rig.p.meterReadings.truePeakDb + 0.05f) << c.name;
    }

    // fs/4 at 45 degrees: every sample is 3 dB below the true peak.
    Rig rig (48000.0, 512, 2, true);
    // At fs/4 with 45° phase, the samples fall at 45°, 135° and so on, each at 0.707 of the crest:
    // -6 - 3.01 = -9.01 dB.
    rig.run (0.5, sine (12000.0, 48000.0, -6.0, pi / 4.0));
    EXPECT_NEAR (rig.p.meterReadings.samplePeakLeftDb, -9.01f, 0.05f);

    // With the editor closed the true peak freezes: no decay, no growth.
    const float held = rig.p.meterReadings.truePeakDb;
    // Once the editor closes, neither silence nor a 0 dBFS tone may change the true peak.
    // truePeakHold must equal the held reading in linear terms, 10^(held/20).
    rig.p.editorOpen = false;
    rig.run (0.5, silence());
    rig.run (0.2, sine (1000.0, 48000.0, 0.0));
    EXPECT_FLOAT_EQ (rig.p.meterReadings.truePeakDb, held);
    EXPECT_FLOAT_EQ (rig.p.truePeakHold, std::pow (10.0f, held / 20.0f));
}

TEST (KestrumProcessor, DisplayAnalysisRunsOnlyWhileTheEditorIsOpen)
{
    const double rate = 48000.0;
    Rig rig (rate, 512, 2, false);
    rig.run (1.0, sine (1000.0, rate, -20.0));

    // Each copy is taken under the lock the processor exposes for that structure.
    auto spectrum = [&rig]
    {
        const juce::ScopedLock sl (rig.p.analysisEngine.snapshotMutex);
        return rig.p.analysisEngine.snapshot;
    };
    auto stereo = [&rig]
    {
        const juce::SpinLock::ScopedLockType sl (rig.p.panBandsLock);
        return rig.p.panBands;
    };

    // With the editor closed, third-octave band 17, stereo band 40 and the true peak keep their
    // silent start values after a second of tone.
    EXPECT_EQ (spectrum().thirdOctaveLevelsDb[17], -120.0f);
    EXPECT_EQ (stereo().levelDb[40], -120.0f);
    EXPECT_FLOAT_EQ (rig.p.meterReadings.truePeakDb, -100.0f);

    rig.p.editorOpen = true;
    rig.run (1.0, sine (1000.0, rate, -20.0));
    const auto s = spectrum();
    // The tone's band 17 must read exactly 0 in the relative spectrum, and every band more than
    // one away must be over 40 dB below.
    EXPECT_EQ (s.relativeSpectrumDb[17], 0.0f);
    EXPECT_GT (s.thirdOctaveLevelsDb[17], -40.0f);
    for (int k = 0; k < 31; ++k)
    {
        if (k < 16 || k > 18)
        {
            EXPECT_LT (s.relativeSpectrumDb[k], -40.0f) << k;
        }
    }
    const auto bands = stereo();
    EXPECT_GT (bands.levelDb[40], -40.0f);
    // The tone is identical in both channels, so stereo band 40 must show centre pan and zero
    // width.
    EXPECT_NEAR (bands.pan[40], 0.0f, 1e-3f);
    EXPECT_NEAR (bands.width[40], 0.0f, 1e-3f);
    EXPECT_NEAR (rig.p.meterReadings.truePeakDb, -20.0f, 0.1f);
}

TEST (KestrumProcessor, ScopeTakesEveryFourthSample)
{
    Rig rig (48000.0, 100);
    // Each sample carries its own index, so the scope can be checked by value. Sample 4 lands in
    // slot 1 and sample 96, negated, in slot 24, with 25 slots written.
    rig.runSamples (100, [] (int64_t i, float& l, float& r) { l = (float) i; r = -(float) i; });
    EXPECT_EQ (rig.p.scopeWritePos.load(), 25);
    EXPECT_EQ (rig.p.scopeLeft[1], 4.0f);
    EXPECT_EQ (rig.p.scopeRight[24], -96.0f);

    rig.runSamples (1024 * 4, [] (int64_t, float& l, float& r) { l = r = 0.5f; });
    // 4096 more samples write 1024 slots, a full lap of the ring, so the write position masked
    // with 1023 comes back to 25.
    EXPECT_EQ (rig.p.scopeWritePos.load(), (25 + 1024) & 1023);
}

TEST (KestrumProcessor, AuditionPlaysOneBandAndFadesBack)
{
    const double rate = 48000.0;
    Rig rig (rate, 480);
    rig.p.auditionFrequencyHz = 1000.0f;
    rig.p.auditionActive = true;

    // Two tones; with the audition on 1 kHz the 8 kHz tone is far below it.
    auto twoTones = [rate] (int64_t i, float& l, float& r)
    {
        l = r = 0.1f * (float) (std::sin (2.0 * pi * 1000.0 * i / rate) + std::sin (2.0 * pi * 8000.0 * i / rate));
    };
    rig.run (0.5, twoTones);
    // After the run, rig.block holds the last processed 480-sample block, which is copied out for
    // analysis.
    std::vector<float> out ((size_t) rig.block.getNumSamples());
    for (int i = 0; i < (int) out.size(); ++i)
        out[(size_t) i] = rig.block.getSample (0, i);
    auto toneLevel = [&] (double hz)
    {
        // Correlates the block with a complex exponential at hz, using absolute sample positions.
        // 480 samples at 48 kHz hold exactly 10 cycles of 1 kHz and 80 of 8 kHz, so neither tone
        // leaks into the other's bin. Twice the magnitude over N gives the amplitude, and 1e-12
        // keeps log10 finite on silence.
        std::complex<double> acc;
        for (size_t i = 0; i < out.size(); ++i)
            acc += (double) out[i] * std::polar (1.0, -2.0 * pi * hz * (double) (rig.position - (int64_t) out.size() + (int64_t) i) / rate);
        return 20.0 * std::log10 (std::abs (acc) * 2.0 / (double) out.size() + 1e-12);
    };
    EXPECT_GT (toneLevel (1000.0), toneLevel (8000.0) + 25.0);
    // The band plays at half its amplitude: -6 dB at the centre, never louder
    // than the programme.
    EXPECT_NEAR (toneLevel (1000.0), 20.0 * std::log10 (0.1 * 0.5), 0.3);

    // Release: the stop callback sends 0 Hz; within 20 ms the block is dry again.
    rig.p.auditionFrequencyHz = 0.0f;
    rig.p.auditionActive = false;
    // 960 samples are 20 ms, two 480-sample blocks, for the fade back to finish.
    rig.runSamples (960, twoTones);
    juce::AudioBuffer<float> block (2, 480);
    juce::MidiBuffer midi;
    for (int i = 0; i < 480; ++i)
    {
        float l, r;
        // The next block is built by hand from the current position so that a dry copy can be
        // kept.
        twoTones (rig.position + i, l, r);
        block.setSample (0, i, l);
        block.setSample (1, i, r);
    }
    const auto dry = block;
    rig.p.processBlock (block, midi);
    // The right channel must come back bit-identical, so the fade has fully ended.
    for (int i = 0; i < 480; ++i)
        ASSERT_EQ (block.getSample (1, i), dry.getSample (1, i));
}

TEST (KestrumProcessor, AuditionStaysFiniteAtEveryRate)
{
    struct Case { double rate; float hz; };
    // Frequencies at or above the rate's Nyquist (20 kHz at 32 kHz, whose Nyquist is 16 kHz), 5 Hz
    // at 192 kHz, NaN and infinity must all keep the output finite. Against noise that peaks at
    // 0.5, the output must also stay below 4.
    const Case cases[] = { { 32000.0, 20000.0f }, { 32000.0, 15000.0f }, { 22050.0, 19000.0f },
                           { 192000.0, 20000.0f }, { 192000.0, 5.0f }, { 44100.0, std::nanf ("") },
                           { 48000.0, std::numeric_limits<float>::infinity() } };

    for (const auto& c : cases)
    {
        Rig rig (c.rate, 512);
        rig.p.auditionFrequencyHz = c.hz;
        rig.p.auditionActive = true;
        auto noise = [r = juce::Random (17)] (int64_t, float& l, float& rr) mutable
        {
            l = 0.5f * (2.0f * r.nextFloat() - 1.0f);
            rr = 0.5f * (2.0f * r.nextFloat() - 1.0f);
        };
        const float largest = rig.run (1.0, noise);
        EXPECT_TRUE (std::isfinite (largest)) << c.rate << " Hz rate, " << c.hz << " Hz";
        EXPECT_LT (largest, 4.0f) << c.rate << " Hz rate, " << c.hz << " Hz";
    }
}

TEST (KestrumProcessor, NonFiniteInputDoesNotSpoilTheMeters)
{
    Rig rig (48000.0, 512, 2, true);
    // The editor and the audition are both active, so the display and audition paths also see the
    // bad samples.
    rig.p.auditionActive = true;
    rig.run (1.0, sine (1000.0, 48000.0, -20.0));

    // Left gets NaN, and in the next block infinity, at each sample whose index is 7 modulo 100:
    // five or six per 512-sample block.
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        rig.runSamples (512, [bad] (int64_t i, float& l, float& r) { l = i % 100 == 7 ? bad : 0.1f; r = 0.1f; });

    const float largest = rig.run (4.0, sine (1000.0, 48000.0, -20.0));
    EXPECT_TRUE (std::isfinite (largest));
    const auto& m = rig.p.meterReadings;
    for (float v : { m.shortTermLufs.load(), m.integratedLufs.load(), m.samplePeakLeftDb.load(), m.rmsLeftDb.load(),
                     m.truePeakDb.load(), m.correlation.load() })
        EXPECT_TRUE (std::isfinite (v));
    // After 4 s of the clean -20 dBFS tone, every meter must be finite and back on the tone: -20
    // LUFS, and an RMS of -20 - 3.01 dB.
    EXPECT_NEAR (m.shortTermLufs, -20.0f, 0.1f);
    EXPECT_NEAR (m.integratedLufs, -20.0f, 0.1f);
    EXPECT_NEAR (m.rmsLeftDb, -23.01f, 0.05f);
}

TEST (KestrumProcessor, EveryReadingFallsBackAfterOneHugeSample)
{
    // A host may hand over huge but finite samples (a filter upstream on its
    // way to blowing up). Such a block may read as loud as it is; afterwards
    // every reading falls back to the programme's by its own ballistics: the
    // RMS by 14.5 dB a second from as much as +740 dB, the peaks faster.
    const double rate = 44100.0;
    // Each bed draws independent uniform noise of amplitude 0.1 per channel, so the peaks sit near
    // -20 dB and the correlation near 0.
    const auto bed = [] (int seed) -> Generator
    {
        return [r = juce::Random (seed)] (int64_t, float& l, float& rr) mutable
        {
            l = 0.1f * (2.0f * r.nextFloat() - 1.0f);
            rr = 0.1f * (2.0f * r.nextFloat() - 1.0f);
        };
    };
    // The order fixes the indexes used below: 0 short-term, 1 integrated, 2 and 3 sample peaks, 4
    // true peak, 5 and 6 RMS, 7 correlation.
    const auto readings = [] (const MeterReadings& m)
    {
        return std::vector<float> { m.shortTermLufs, m.integratedLufs, m.samplePeakLeftDb, m.samplePeakRightDb,
                                    m.truePeakDb, m.rmsLeftDb, m.rmsRightDb, m.correlation };
    };

    // The same bed without the sample: what every reading must come back to.
    Rig plain (rate, 512, 2, true);
    // plain runs the same first 4 s as each rig, then one more second of different noise. Its
    // readings are the targets.
    plain.run (4.0, bed (5));
    plain.run (1.0, bed (6));
    const auto expected = readings (plain.p.meterReadings);

    for (const float huge : { 1.0e20f, 1.0e30f, 3.0e38f, -3.0e38f, std::numeric_limits<float>::max() })
    {
        SCOPED_TRACE (huge);
        Rig rig (rate, 512, 2, true);
        rig.run (4.0, bed (5));
        auto withSample = bed (7);
        // This block starts at sample 176400 (4 s at 44100 Hz). Only index 176428 in it has
        // remainder 300 modulo 512, so exactly one left sample is huge.
        rig.runSamples (512, [&] (int64_t i, float& l, float& r)
        {
            withSample (i, l, r);
            if (i % 512 == 300)
                l = huge;
        });

        const auto& m = rig.p.meterReadings;
        for (const float v : readings (m))
            EXPECT_TRUE (std::isfinite (v));
        // For example, 3.0e38 gives 20·log10(3.0e38) ≈ 769.5 dB.
        const float hugeDb = 20.0f * std::log10 (std::abs (huge));
        EXPECT_NEAR (m.samplePeakLeftDb, hugeDb, 0.01f);   // as loud as it is
        EXPECT_GT (m.truePeakDb, hugeDb - 0.5f);
        EXPECT_GT (m.rmsLeftDb, hugeDb - 45.0f);            // one sample in a block of 512, smoothed

        // Every reading falls by its ballistics until it meets the bed's: the
        // RMS at 14.5 dB a second, the peaks at 115 dB a second.
        float previousRms = m.rmsLeftDb, previousPeak = m.samplePeakLeftDb, previousTruePeak = m.truePeakDb;
        for (int second = 0; second < 60; ++second)
        {
            rig.run (1.0, bed (100 + second));
            for (const float v : readings (m))
                ASSERT_TRUE (std::isfinite (v)) << second;
            // RMS must fall at least 14 dB each second until it is within 30 dB of the bed's. The
            // sample peak and true peak must fall at least 100 dB each second, down to floors near
            // -20 and -13 dB.
            EXPECT_LT (m.rmsLeftDb, previousRms > expected[5] + 30.0f ? previousRms - 14.0f : expected[5] + 30.0f) << second;
            EXPECT_LT (m.samplePeakLeftDb, std::max (previousPeak - 100.0f, -19.99f)) << second;
            EXPECT_LT (m.truePeakDb, std::max (previousTruePeak - 100.0f, -13.0f)) << second;
            previousRms = m.rmsLeftDb;
            previousPeak = m.samplePeakLeftDb;
            previousTruePeak = m.truePeakDb;
        }

        // After 60 s even the RMS of the largest float is back on the bed.
        const auto after = readings (m);
        // The integrated value, index 1, is only required to stay finite.
        EXPECT_NEAR (after[0], expected[0], 0.2f);       // short-term loudness
        for (size_t k : { 2u, 3u, 4u })                  // the peaks, held from the bed's
            EXPECT_GT (after[k], -21.0f) << k;
        for (size_t k : { 5u, 6u })                      // RMS
            EXPECT_NEAR (after[k], expected[k], 0.3f) << k;
        EXPECT_NEAR (after[7], 0.0f, 0.05f);             // independent channels

        // The display analysis comes back too.
        const juce::ScopedLock sl (rig.p.analysisEngine.snapshotMutex);
        // Both rigs' snapshot locks are held while their bands are compared; the pan bands are
        // read directly.
        const juce::ScopedLock sp (plain.p.analysisEngine.snapshotMutex);
        for (int k = 14; k < 31; ++k)   // the bands wide enough to read noise steadily
            EXPECT_NEAR (rig.p.analysisEngine.snapshot.thirdOctaveLevelsDb[k],
                         plain.p.analysisEngine.snapshot.thirdOctaveLevelsDb[k], 3.0f) << k;
        // Stereo bands 24 to 71 may differ by 6 dB because each run's noise differs, but pan and
        // width must be finite.
        for (int k = 24; k < 72; ++k)
        {
            EXPECT_NEAR (rig.p.panBands.levelDb[k], plain.p.panBands.levelDb[k], 6.0f) << k;
            EXPECT_TRUE (std::isfinite (rig.p.panBands.width[k]) && std::isfinite (rig.p.panBands.pan[k])) << k;
        }
    }
}

TEST (KestrumProcessor, APreparationStartsTheCorrelationAgain)
{
    // Wide stereo, then the host switches to mono and prepares again: mono
    // blocks leave the correlation alone, so it must not go on showing the
    // stereo programme's.
    const double rate = 48000.0;
    KestrumProcessor p;
    // setPlayConfigDetails sets a 2-in, 2-out layout first, so the stereo blocks match the buses.
    p.setPlayConfigDetails (2, 2, rate, 512);
    p.prepareToPlay (rate, 512);
    juce::Random r (11);
    juce::AudioBuffer<float> stereo (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < (int) (5.0 * rate / 512); ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            // Each channel is the shared value plus 0.9 times its own noise. The expected
            // correlation is therefore 1 / (1 + 0.81) ≈ 0.55.
            const float common = 2.0f * r.nextFloat() - 1.0f;
            stereo.setSample (0, i, 0.3f * (common + 0.9f * (2.0f * r.nextFloat() - 1.0f)));
            stereo.setSample (1, i, 0.3f * (common + 0.9f * (2.0f * r.nextFloat() - 1.0f)));
        }
        p.processBlock (stereo, midi);
    }
    ASSERT_NEAR (p.meterReadings.correlation, 0.55f, 0.1f);

    Layout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    // Switching to mono and preparing again must reset the correlation to its starting 1.
    ASSERT_TRUE (p.setBusesLayout (mono));
    p.prepareToPlay (rate, 512);
    EXPECT_FLOAT_EQ (p.meterReadings.correlation, 1.0f);

    juce::AudioBuffer<float> tone (1, 512);
    for (int b = 0; b < (int) (2.0 * rate / 512); ++b)
    {
        for (int i = 0; i < 512; ++i)
            tone.setSample (0, i, 0.5f * (float) std::sin (2.0 * pi * 440.0 * (b * 512 + i) / rate));
        p.processBlock (tone, midi);
    }
    // Two seconds of mono tone, well over the half-second window, must leave that 1 untouched.
    EXPECT_FLOAT_EQ (p.meterReadings.correlation, 1.0f);
}
