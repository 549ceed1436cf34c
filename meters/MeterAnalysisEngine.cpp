#include "MeterAnalysisEngine.h"

#include <cmath>

void MeterAnalysisEngine::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    numChannels = 2;

    fft = std::make_unique<juce::dsp::FFT> (fftOrder);

    juce::HeapBlock<float> newWindow ((size_t) fftSize);
    double sum = 0.0;
    for (int n = 0; n < fftSize; ++n)
    {
        newWindow[n] = 0.5f - 0.5f * std::cos (2.0f * juce::MathConstants<float>::pi * (float) n / (float) (fftSize - 1));
        sum += newWindow[n];
    }
    const auto scale = (float) (fftSize / sum);
    for (int n = 0; n < fftSize; ++n)
        newWindow[n] *= scale;
    window.swapWith (newWindow);

    analysisFifo.assign ((size_t) fftSize, 0.0f);
    fftData.assign ((size_t) fftSize * 2, 0.0f);
    fifoWritePos = 0;
    fifoFill = 0;

    inputLevelDb = -120.0f;
    gateOpen = false;
    gateHoldSamples = 0;

    for (auto& level : thirdOctaveLevelsDb)
        level = -120.0f;

    const juce::ScopedLock sl (snapshotMutex);
    snapshot = SpectrumSnapshot {};
    for (auto& level : snapshot.thirdOctaveLevelsDb)
        level = -120.0f;
    for (int k = 0; k < 160; ++k)
        snapshot.curveFrequencyHz[k] = std::pow (10.0f, 1.60206f + 2.6989703f * (float) k / 159.0f);
}
