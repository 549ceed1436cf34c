#include "KestrumProcessor.h"
#include "KestrumEditor.h"

#include <cmath>

KestrumProcessor::KestrumProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    auditionMix.setCurrentAndTargetValue (0.0f);
}

KestrumProcessor::~KestrumProcessor()
{
    auditionFilter.reset();
}

bool KestrumProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void KestrumProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    currentSampleRate = sampleRate;

    for (auto& channel : kWeighting)
    {
        channel.prepare (sampleRate);
        channel.reset();
    }

    shortTermRingSize = (int) (3.0 * sampleRate / 400.0);
    if (shortTermRingSize < 1)
        shortTermRingSize = 30;
    shortTermRing.assign ((size_t) shortTermRingSize, 0.0f);
    shortTermRingPos = 0;
    loudnessBlockSum = 0.0;
    integratedEnergySum = 0.0;
    integratedBlockCount = 0;
    loudnessBlockFill = 0;

    panSampleRate = sampleRate;
    panFft = std::make_unique<juce::dsp::FFT> (13);
    panRingLeft.assign (8192, 0.0f);
    panRingRight.assign (8192, 0.0f);
    panSpectrumLeft.assign (16384, 0.0f);
    panSpectrumRight.assign (16384, 0.0f);
    panWindow.resize (8192);
    for (size_t n = 0; n < panWindow.size(); ++n)
        panWindow[n] = (float) (0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (double) n / 8191.0));

    panRingPos = 0;
    for (int b = 0; b < 72; ++b)
    {
        panWidthSmoothed[b] = 0.0f;
        panPositionSmoothed[b] = 0.0f;
        panLevelSmoothed[b] = -120.0f;
    }
    {
        const juce::SpinLock::ScopedLockType lock (panBandsLock);
        for (int b = 0; b < 72; ++b)
        {
            panBands.width[b] = 0.0f;
            panBands.pan[b] = 0.0f;
            panBands.levelDb[b] = -120.0f;
        }
    }

    analysisEngine.prepare (sampleRate);

    const auto maxBlock = (juce::uint32) juce::jmax (1, maximumExpectedSamplesPerBlock);
    auditionFilter.prepare ({ sampleRate, maxBlock, 2 });
    auditionFilter.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    auditionFilter.setResonance (4.318f);
    auditionFilter.reset();
    auditionMix.reset (sampleRate, 0.02);
    auditionMix.setCurrentAndTargetValue (0.0f);

    correlationSumLR = correlationSumLL = correlationSumRR = 0.0;
    correlationSampleCount = 0;
    samplePeakHold[0] = samplePeakHold[1] = 0.0f;
    meanSquare[0] = meanSquare[1] = 0.0f;

    truePeakOversampler.prepare (sampleRate, juce::jmax (64, maximumExpectedSamplesPerBlock), 2, false);
    truePeakPerSample.assign ((size_t) juce::jmax (1, maximumExpectedSamplesPerBlock), 0.0f);
    truePeakHold = 0.0f;
}

void KestrumProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    // The measurements come with the metering work; the audio passes unchanged.
    juce::ignoreUnused (buffer);
}

juce::AudioProcessorEditor* KestrumProcessor::createEditor()
{
    return new KestrumEditor (*this);
}
