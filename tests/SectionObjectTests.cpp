// Each section object alone, through its own interface: two objects fed the
// same input give the same output bit for bit (what a second, offline chain
// relies on), a section's reported delay is the delay its audio has, and the
// settings made from the parameters follow the controls.

#include <gtest/gtest.h>

#include "ChainSettingsFromParameters.h"
#include "OrvelleBeta3Processor.h"
#include "TestSignals.h"

#include <cmath>
#include <functional>
#include <memory>

namespace
{
    // At 48 kHz a block of 480 samples is 10 ms; a 48000-sample buffer splits into exactly 100
    // blocks, while 8192 samples end with a short block of 32 (17 × 480 = 8160).
    constexpr double rate = 48000.0;
    constexpr int blockSize = 480;

    // Runs a stereo buffer through a section in blocks, in place.
    using BlockFn = std::function<void (ChainBlock&)>;

    // Each slice is an AudioBuffer built over the caller's channel pointers at an offset, so it
    // refers to the samples instead of copying them and whatever the section writes lands in
    // audio. The last slice holds whatever remains; with channels set to 1 the block's right
    // pointer is null, which is how the one-channel spectral case runs.
    void runBlocks (juce::AudioBuffer<float>& audio, const BlockFn& process, int channels = 2)
    {
        for (int start = 0; start < audio.getNumSamples(); start += blockSize)
        {
            const int len = juce::jmin (blockSize, audio.getNumSamples() - start);
            juce::AudioBuffer<float> slice (audio.getArrayOfWritePointers(), channels, start, len);
            // The block carries the slice, its two channel pointers and the length; the pointers
            // already include the start offset.
            ChainBlock block { slice, slice.getWritePointer (0), channels > 1 ? slice.getWritePointer (1) : nullptr, len };
            process (block);
        }
    }

    // Compares raw bytes with memcmp, so a sign-flipped zero or a different NaN pattern counts as
    // a difference; b must have at least a's channels and samples.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;
        return true;
    }

    // Returns the first index holding the largest magnitude, since only a strictly louder sample
    // replaces it; an all-zero or one-sample buffer gives 0.
    int loudestIndex (const juce::AudioBuffer<float>& b, int channel)
    {
        int best = 0;
        for (int i = 1; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
                best = i;
        return best;
    }

    // A section under test: made and prepared anew by make(), run by the
    // returned function; latency(): what it reports once it has run.
    struct SectionCase
    {
        const char* name;
        // Called once per run, so two calls give two sections with separate internal state; the
        // section and any holds or meter feeds live in shared_ptrs captured by the returned
        // function and die with it.
        std::function<BlockFn()> make;
    };

    // Settings with every section doing something audible.
    ChainSettings busySettings()
    {
        // A whole processor is built only for its parameter set; its values are then read back as
        // chain settings.
        OrvelleBeta3Processor p;
        auto set = [&] (orvelle::ParamId id, float v)
        {
            auto* param = p.params.param (id);
            // setValueNotifyingHost takes a normalised 0..1 value, so each value here is given in
            // the parameter's own units and converted first.
            param->setValueNotifyingHost (param->convertTo0to1 (v));
        };
        using orvelle::ParamId;
        set (ParamId::inputGain, 3.0f);
        set (ParamId::filterLowCut, 3.0f);
        set (ParamId::spectralAmount, 70.0f);
        set (ParamId::compGlue, 60.0f);
        set (ParamId::compDetail, 60.0f);
        set (ParamId::detailMacro, 0.0f);
        set (ParamId::drive, 70.0f);
        set (ParamId::stereoWidth, 80.0f);
        set (ParamId::eqBass, 4.0f);
        set (ParamId::eqAir, 4.0f);
        set (ParamId::clipGain, 6.0f);
        // listenMode is a float parameter, so the enumerator is passed as its number.
        set (ParamId::listenMode, (float) listening::sides);
        return orvelle::chainSettingsFrom (p.params);
    }
}

TEST (SectionObjects, TwoObjectsFedTheSameInputGiveTheSameOutput)
{
    // Every BlockFn captures settings by reference; they stay fixed for the whole test, so both
    // runs of a case see the same values.
    const auto settings = busySettings();
    // Four default-constructed responses, passed to the listening section when it is prepared.
    const DeviceResponse noResponses[4] {};

    const SectionCase cases[] = {
        { "input", [&]
          {
              auto s = std::make_shared<InputSection>();
              s->prepare (rate);
              auto feeds = std::make_shared<MeterFeeds>();
              return BlockFn ([s, feeds, &settings] (ChainBlock& b)
              {
                  // Gain and meters run before the filters within each block, the same order for
                  // both objects.
                  s->processGainAndMeters (b, settings.input, *feeds);
                  s->processFilters (b, settings.input);
              });
          } },
        { "spectral", [&]
          {
              auto s = std::make_shared<SpectralSection>();
              s->prepare (rate, 2);
              return BlockFn ([s, &settings] (ChainBlock& b)
              {
                  // beginBlock precedes every process call, once per block.
                  s->beginBlock();
                  s->process (b, settings.spectral, false, false, nullptr);
              });
          } },
        { "comp", [&]
          {
              auto s = std::make_shared<CompSection>();
              s->prepare (rate, blockSize);
              auto holds = std::make_shared<ReductionHolds>();
              return BlockFn ([s, holds, &settings] (ChainBlock& b) { s->process (b, settings.comp, *holds); });
          } },
        { "drive", [&]
          {
              auto s = std::make_shared<DriveSection>();
              s->prepare (rate, blockSize);
              return BlockFn ([s, &settings] (ChainBlock& b) { s->process (b, settings.drive); });
          } },
        { "stereo", [&]
          {
              auto s = std::make_shared<StereoSection>();
              s->prepare (rate);
              return BlockFn ([s, &settings] (ChainBlock& b) { s->process (b, settings.stereo, true); });
          } },
        { "eq", [&]
          {
              auto s = std::make_shared<EqSection>();
              s->prepare (rate);
              auto holds = std::make_shared<ReductionHolds>();
              return BlockFn ([s, holds, &settings] (ChainBlock& b) { s->process (b, settings.eq, *holds); });
          } },
        { "clipper", [&]
          {
              auto s = std::make_shared<ClipperSection>();
              s->prepare (rate, blockSize);
              auto holds = std::make_shared<ReductionHolds>();
              return BlockFn ([s, holds, &settings] (ChainBlock& b) { s->process (b, settings.clipper, *holds); });
          } },
        { "listening", [&]
          {
              auto s = std::make_shared<ListeningSection>();
              s->prepare (rate, blockSize, 2, noResponses);
              return BlockFn ([s, &settings] (ChainBlock& b) { s->process (b, settings.listening); });
          } },
    };

    const auto input = testsignals::stereoNoise ((int) rate, 0.5f, 21);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Copies of input, so both objects start from the same samples and input itself stays
        // untouched for the second check.
        juce::AudioBuffer<float> a (input), b (input);
        // Each make() call creates and prepares a new section, so the second run does not inherit
        // the first one's filter or detector state.
        runBlocks (a, c.make());
        runBlocks (b, c.make());
        EXPECT_TRUE (identical (a, b));

        // And the section did something: the output is not the input.
        EXPECT_FALSE (identical (a, input));
    }
}

TEST (SectionObjects, ReportedDelayIsTheDelayOfTheAudio)
{
    const DeviceResponse noResponses[4] {};
    struct Case { const char* name; int channels; std::function<int (juce::AudioBuffer<float>&)> run; };

    // Only the fields set here differ from the defaults of DriveSettings and ClipperSettings.
    DriveSettings drive;
    drive.runs = true;
    drive.amount = 0.0001f;        // barely any saturation: the click passes whole
    // Oversampling is what gives these sections a delay; with it off the next test expects none.
    drive.oversample = true;
    ClipperSettings clipper;
    clipper.oversample = true;

    const Case cases[] = {
        { "drive oversampled", 2, [&] (juce::AudioBuffer<float>& audio)
          {
              DriveSection s;
              s.prepare (rate, blockSize);
              runBlocks (audio, [&] (ChainBlock& b) { s.process (b, drive); });
              // The delay is read after the audio has run, with the same settings the blocks were
              // processed with.
              return s.getLatencySamples (drive, true, true);
          } },
        { "clipper oversampled", 2, [&] (juce::AudioBuffer<float>& audio)
          {
              ClipperSection s;
              s.prepare (rate, blockSize);
              ReductionHolds holds;
              runBlocks (audio, [&] (ChainBlock& b) { s.process (b, clipper, holds); });
              return s.getLatencySamples (clipper, true, true);
          } },
        { "spectral high quality, one channel", 1, [&] (juce::AudioBuffer<float>& audio)
          {
              SpectralSection s;
              s.prepare (rate, 2);
              // A single channel: runBlocks passes a null right pointer, and the spectral section
              // gets default settings.
              runBlocks (audio, [&] (ChainBlock& b) { s.beginBlock(); s.process (b, {}, true, false, nullptr); }, 1);
              return s.getLatencySamples();
          } },
        { "listening, no mode", 2, [&] (juce::AudioBuffer<float>& audio)
          {
              ListeningSection s;
              s.prepare (rate, blockSize, 2, noResponses);
              runBlocks (audio, [&] (ChainBlock& b) { s.process (b, {}); });
              return s.getLatencySamples();
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // 8192 samples leave 4191 samples after the click for the delayed peak to land in.
        juce::AudioBuffer<float> audio (c.channels, 8192);
        audio.clear();
        // A click at 4000: the oversamplers' delays are where their impulse responses peak.
        for (int ch = 0; ch < c.channels; ++ch)
            audio.setSample (ch, 4000, 0.5f);

        const int reported = c.run (audio);
        // A zero report would pass the equality check only if the peak stayed at 4000, so a
        // positive delay is demanded first.
        EXPECT_GT (reported, 0);
        // If the peak lands at sample 4012, the section must report 12.
        EXPECT_EQ (loudestIndex (audio, 0) - 4000, reported);
    }
}

TEST (SectionObjects, SectionsWithoutDelayReportNone)
{
    // Default-constructed objects, never prepared.
    EXPECT_EQ (InputSection().getLatencySamples(), 0);
    EXPECT_EQ (CompSection().getLatencySamples(), 0);
    EXPECT_EQ (StereoSection().getLatencySamples(), 0);
    EXPECT_EQ (EqSection().getLatencySamples(), 0);
    EXPECT_EQ (OutputMeterSection().getLatencySamples(), 0);

    // The oversampled sections have no delay while they run at the host rate.
    DriveSection drive;
    drive.prepare (rate, blockSize);
    // Only runs is set; oversampling keeps DriveSettings' default, with which the expected delay
    // is zero.
    DriveSettings plain;
    plain.runs = true;
    EXPECT_EQ (drive.getLatencySamples (plain, true, true), 0);
    ClipperSection clipper;
    clipper.prepare (rate, blockSize);
    ClipperSettings base;
    base.oversample = false;
    EXPECT_EQ (clipper.getLatencySamples (base, true, true), 0);
}

TEST (ChainSettingsFromParameters, FollowTheControlsWithinTheSectionsRanges)
{
    OrvelleBeta3Processor p;
    auto set = [&] (orvelle::ParamId id, float v)
    {
        auto* param = p.params.param (id);
        param->setValueNotifyingHost (param->convertTo0to1 (v));
    };
    using orvelle::ParamId;

    // Defaults.
    auto s = orvelle::chainSettingsFrom (p.params);
    // Gains come out as linear factors: 1.0 is 0 dB.
    EXPECT_FLOAT_EQ (s.input.gain, 1.0f);
    EXPECT_FALSE (s.spectral.active);
    EXPECT_TRUE (s.comp.glueBypassed);
    EXPECT_FLOAT_EQ (s.stereo.width, 1.0f);
    EXPECT_FLOAT_EQ (s.clipper.gain, 1.0f);
    EXPECT_EQ (s.listening.mode, listening::none);

    // Units become the sections' own.
    set (ParamId::inputGain, 6.0f);
    set (ParamId::spectralAmount, 50.0f);
    set (ParamId::spectralBoostQ, 0.1f);       // below what the engine takes
    set (ParamId::compGlue, 100.0f);           // 70 % is full
    set (ParamId::stereoWidth, 100.0f);
    set (ParamId::drive, 100.0f);
    set (ParamId::clipGain, -12.0f);
    s = orvelle::chainSettingsFrom (p.params);
    // 6 dB becomes 10^(6/20) ≈ 1.9953.
    EXPECT_NEAR (s.input.gain, 1.9953f, 1e-3f);
    EXPECT_TRUE (s.spectral.active);
    // Percent becomes a fraction: 50 gives 0.5.
    EXPECT_FLOAT_EQ (s.spectral.amount, 0.5f);
    // The 0.1 set above comes out raised to 0.25.
    EXPECT_FLOAT_EQ (s.spectral.boostQ, 0.25f);
    EXPECT_FLOAT_EQ (s.comp.glueAmount, 1.0f);
    EXPECT_FALSE (s.comp.glueBypassed);
    // Width 100 % maps to a factor of 2.0, while the default maps to 1.0.
    EXPECT_FLOAT_EQ (s.stereo.width, 2.0f);
    EXPECT_TRUE (s.drive.runs);
    EXPECT_FLOAT_EQ (s.drive.amount, 1.0f);
    // −12 dB becomes 10^(−12/20) ≈ 0.2512.
    EXPECT_NEAR (s.clipper.gain, 0.2512f, 1e-3f);

    // The same values give the same settings.
    const auto again = orvelle::chainSettingsFrom (p.params);
    // Exact equality: reading the same parameters twice must give bit-identical derived values,
    // not just close ones.
    EXPECT_EQ (again.comp.glueHighHz, s.comp.glueHighHz);
    EXPECT_EQ (again.comp.detailResponseSec, s.comp.detailResponseSec);
    EXPECT_EQ (again.spectral.amount, s.spectral.amount);
    EXPECT_EQ (again.input.gain, s.input.gain);
}
