#include <gtest/gtest.h>

#include "KestrumProcessor.h"
#include "TestSignals.h"

using Layout = juce::AudioProcessor::BusesLayout;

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
        EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST (KestrumProcessor, StartsWithItsDefaults)
{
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
    EXPECT_EQ (state.getSize(), 0u);
}

TEST (KestrumProcessor, PreparationSizesTheLoudnessRing)
{
    struct Case { double rate; int ringSize; };
    const Case cases[] = { { 44100.0, 330 }, { 48000.0, 360 }, { 96000.0, 720 }, { 100.0, 30 } };

    for (const auto& c : cases)
    {
        KestrumProcessor p;
        p.prepareToPlay (c.rate, 512);
        EXPECT_EQ (p.shortTermRingSize, c.ringSize) << c.rate;
        EXPECT_EQ ((int) p.shortTermRing.size(), c.ringSize);
        EXPECT_DOUBLE_EQ (p.currentSampleRate, c.rate);
        EXPECT_EQ (p.integratedBlockCount, 0);
        EXPECT_EQ ((int) p.truePeakPerSample.size(), 512);
        EXPECT_GE (p.truePeakOversampler.latencySamples, 1);
        EXPECT_FLOAT_EQ (p.panBands.levelDb[71], -120.0f);
    }
}

TEST (KestrumProcessor, KWeightingMatchesTheLoudnessStandard)
{
    // The two stages at 48 kHz: the published shelf, and the high-pass with its
    // numerator normalised (about 0.04 dB low at high frequencies).
    KestrumProcessor p;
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
    EXPECT_DOUBLE_EQ (hp.b1, -2.0 * hp.b0);
    EXPECT_DOUBLE_EQ (hp.b2, hp.b0);
    // Unity gain at Nyquist: (b0 - b1 + b2) / (1 - a1 + a2).
    EXPECT_NEAR (4.0 * hp.b0 / (1.0 - hp.a1 + hp.a2), 1.0, 1e-7);
}

TEST (KestrumProcessor, PassesAudioUnchanged)
{
    KestrumProcessor p;
    p.prepareToPlay (48000.0, 512);

    auto input = testsignals::stereoNoise (4096, 0.5f, 7);
    auto buffer = input;
    juce::MidiBuffer midi;
    for (int start = 0; start < buffer.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, start, 512);
        p.processBlock (block, midi);
    }

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
}
