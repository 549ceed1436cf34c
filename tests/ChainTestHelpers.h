#pragma once

// A prepared Orvelle processor and the helpers the chain tests share: setting
// parameters, running a signal through in host-sized blocks, and finding where
// a click came out.

#include "ChainSettingsFromParameters.h"
#include "OrvelleBeta3Processor.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace chaintest
{
    using orvelle::ParamId;

    inline void set (OrvelleBeta3Processor& p, ParamId id, float value)
    {
        auto* param = p.params.param (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    using Controls = std::vector<std::pair<ParamId, float>>;

    // The chain's settings for a set of controls, as the processor makes them.
    inline ChainSettings settingsFor (const Controls& controls)
    {
        OrvelleBeta3Processor p;
        for (const auto& [id, value] : controls)
            set (p, id, value);
        return orvelle::chainSettingsFrom (p.params);
    }

    // A processor prepared the way a host prepares it.
    inline std::unique_ptr<OrvelleBeta3Processor> makePrepared (double rate, int block, int channels = 2)
    {
        auto p = std::make_unique<OrvelleBeta3Processor>();
        if (channels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            p->setBusesLayout (mono);
        }
        p->setRateAndBufferSizeDetails (rate, block);
        p->prepareToPlay (rate, block);
        return p;
    }

    // Every section switched off (the limiter too, unless asked to stay): the
    // chain is then a pure delay, whatever the sections do once built.
    inline void sectionsOff (OrvelleBeta3Processor& p, bool keepLimiter = false)
    {
        for (auto id : { ParamId::spectralOn, ParamId::compOn, ParamId::analogOn, ParamId::stereoOn,
                         ParamId::eqOn, ParamId::clipOn })
            set (p, id, 0.0f);
        if (! keepLimiter)
            set (p, ParamId::limOn, 0.0f);
    }

    // Runs the buffer through processBlock (or the host bypass) in place.
    inline void run (OrvelleBeta3Processor& p, juce::AudioBuffer<float>& buffer, int block, bool hostBypass = false)
    {
        juce::MidiBuffer midi;
        for (int start = 0; start < buffer.getNumSamples(); start += block)
        {
            const int len = juce::jmin (block, buffer.getNumSamples() - start);
            juce::AudioBuffer<float> slice (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, len);
            if (hostBypass)
                p.processBlockBypassed (slice, midi);
            else
                p.processBlock (slice, midi);
        }
    }

    inline juce::AudioBuffer<float> silence (int channels, int samples)
    {
        juce::AudioBuffer<float> b (channels, samples);
        b.clear();
        return b;
    }

    // A single-sample click of the given height at position `at`.
    inline juce::AudioBuffer<float> click (int channels, int samples, int at, float height)
    {
        auto b = silence (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            b.setSample (ch, at, height);
        return b;
    }

    // A smooth pulse (a Hann bump 33 samples wide) centred on `at`: its energy
    // lies below a few kHz, where every stage's delay is its nominal one.
    inline juce::AudioBuffer<float> pulse (int channels, int samples, int at, float height)
    {
        auto b = silence (channels, samples);
        for (int k = -16; k <= 16; ++k)
        {
            const float w = 0.5f + 0.5f * std::cos (juce::MathConstants<float>::pi * (float) k / 17.0f);
            for (int ch = 0; ch < channels; ++ch)
                b.setSample (ch, at + k, height * w);
        }
        return b;
    }

    inline int loudestIndex (const juce::AudioBuffer<float>& b, int channel)
    {
        int best = 0;
        for (int i = 1; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (channel, i)) > std::abs (b.getSample (channel, best)))
                best = i;
        return best;
    }

    // First sample whose magnitude reaches `fraction` of the channel's peak.
    inline int firstArrival (const juce::AudioBuffer<float>& b, int channel, float fraction)
    {
        const float threshold = fraction * b.getMagnitude (channel, 0, b.getNumSamples());
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (channel, i)) >= threshold && threshold > 0.0f)
                return i;
        return -1;
    }

    inline double rms (const juce::AudioBuffer<float>& b, int channel, int from, int to)
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i)
            sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
        return std::sqrt (sum / juce::jmax (1, to - from));
    }

    inline double db (double linear) { return 20.0 * std::log10 (juce::jmax (1e-20, linear)); }

    // Where the input comes out of the output: the lag (below `from`) of the
    // largest cross-correlation of 4096 samples of the first channel from
    // `from` on; -1 when none correlates positively. The sections may shape
    // the audio, not move it.
    inline int correlationDelay (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int from)
    {
        const int length = 4096;
        int bestLag = -1;
        double best = 0.0;
        for (int lag = 0; lag < from; ++lag)
        {
            double sum = 0.0;
            const float* x = input.getReadPointer (0, from - lag);
            const float* y = output.getReadPointer (0, from);
            for (int i = 0; i < length; ++i)
                sum += (double) x[i] * y[i];
            if (sum > best)
            {
                best = sum;
                bestLag = lag;
            }
        }
        return bestLag;
    }

    inline juce::AudioBuffer<float> sine (int channels, int samples, double rate, double hz, float amplitude)
    {
        juce::AudioBuffer<float> b (channels, samples);
        for (int i = 0; i < samples; ++i)
            for (int ch = 0; ch < channels; ++ch)
                b.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
        return b;
    }

    inline juce::AudioBuffer<float> noise (int channels, int samples, float amplitude, int seed)
    {
        juce::AudioBuffer<float> b (channels, samples);
        juce::Random r (seed);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample (ch, i, amplitude * (2.0f * r.nextFloat() - 1.0f));
        return b;
    }

    // True when a playback device holds its response (it is built with the
    // processor's preparation); lets the chain's switch fade and the settling
    // of the latency pass first.
    inline bool waitForDevice (OrvelleBeta3Processor& p, const PlaybackDevice& device, double rate, int block)
    {
        if (! device.hasResponse)
            return false;
        auto quiet = silence (2, (int) (0.2 * rate));
        run (p, quiet, block);
        return device.engine.responseLength() > 1;
    }
}
