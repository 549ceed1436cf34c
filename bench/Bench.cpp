// Runs stereo noise through the processors in 512-sample blocks and prints how
// many times faster than real time each one runs.
//
//   suite_bench [seconds] [sampleRate]

#include "plugin/OrvelleBeta3Processor.h"
#include "meters/KestrumProcessor.h"
#include "dsp/SpectralKernels.h"
#include "dsp/SpectralProcessor.h"

#include <chrono>
#include <cstdio>
#include <functional>

namespace
{
    constexpr int blockSize = 512;

    struct Result { double realTimeFactor; double seconds; };

    Result run (juce::AudioProcessor& processor, double sampleRate, double seconds)
    {
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        const int totalSamples = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> noise (2, totalSamples);
        juce::Random random (1234);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < totalSamples; ++i)
                noise.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        const auto start = std::chrono::steady_clock::now();
        for (int pos = 0; pos + blockSize <= totalSamples; pos += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, pos, blockSize);
            processor.processBlock (block, midi);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;

        processor.releaseResources();
        return { seconds / juce::jmax (1e-9, elapsed.count()), elapsed.count() };
    }

    // Spectral alone, as the chain drives it: settings and setters before every
    // block, amount 50 %, no editor.
    Result runSpectral (bool highQuality, double sampleRate, double seconds)
    {
        SpectralProcessor spectral;
        spectral.prepare (sampleRate);

        const int totalSamples = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> noise (2, totalSamples);
        juce::Random random (1234);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < totalSamples; ++i)
                noise.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        juce::AudioBuffer<float> block (2, blockSize);
        const juce::ScopedNoDenormals noDenormals;

        const auto start = std::chrono::steady_clock::now();
        for (int pos = 0; pos + blockSize <= totalSamples; pos += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, pos, blockSize);

            spectral.decisionInterval = 4;
            spectral.hqActive = highQuality;
            spectral.amount = 0.5f;
            spectral.cutOnly = false;
            spectral.smoothMs = 8.0f;
            spectral.updateTimeConstants();
            spectral.returnMs = 8.0f;
            spectral.updateTimeConstants();
            spectral.transientProtect = 0.0f;
            spectral.setMaxFreq (20000.0f);
            spectral.displayEnabled = false;
            spectral.setThreshold (-17.0f);
            spectral.setHiRolloff (0.0f);
            spectral.boostQ = 0.25f;
            spectral.cutQ = 0.91f;
            spectral.range = 6.0f;
            spectral.process (block);
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        return { seconds / juce::jmax (1e-9, elapsed.count()), elapsed.count() };
    }

    void report (const char* name, double sampleRate, const Result& r)
    {
        std::printf ("%-40s %6.0f Hz  %10.1fx real time  (%.3f s)\n", name, sampleRate, r.realTimeFactor, r.seconds);
    }
}

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? juce::jmax (1.0, std::atof (argv[1])) : 20.0;
    const double rate = argc > 2 ? juce::jmax (8000.0, std::atof (argv[2])) : 48000.0;

    juce::ScopedJuceInitialiser_GUI juce;

    {
        OrvelleBeta3Processor orvelle;
        report ("Orvelle, default settings", rate, run (orvelle, rate, seconds));
    }
    report ("Spectral alone, low latency", rate, runSpectral (false, rate, seconds));
    report ("Spectral alone, high quality", rate, runSpectral (true, rate, seconds));
    if (spectralkernels::usesWideLanes() && ! spectralkernels::setWideLanes (false))
    {
        // The same on processors without AVX2.
        report ("Spectral alone, low latency, 4 lanes", rate, runSpectral (false, rate, seconds));
        report ("Spectral alone, high quality, 4 lanes", rate, runSpectral (true, rate, seconds));
        spectralkernels::setWideLanes (true);
    }
    {
        KestrumProcessor kestrum;
        report ("Kestrum, editor closed", rate, run (kestrum, rate, seconds));
    }
    {
        KestrumProcessor kestrum;
        kestrum.editorOpen = true;
        report ("Kestrum, editor open", rate, run (kestrum, rate, seconds));
    }
    return 0;
}
