#pragma once

// Signals, measurements and a processor rig for the limiter tests.

#include "OrvelleBeta3Processor.h"
#include "ChainProbe.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace limitertest
{
    using orvelle::ParamId;
    constexpr double pi = 3.141592653589793;

    struct Stereo
    {
        std::vector<float> left, right;

        explicit Stereo (int n = 0) : left ((size_t) n, 0.0f), right ((size_t) n, 0.0f) {}
        int size() const noexcept { return (int) left.size(); }
    };

    inline float peakOf (const std::vector<float>& x, int from = 0)
    {
        float m = 0.0f;
        for (size_t i = (size_t) from; i < x.size(); ++i)
            m = std::max (m, std::abs (x[i]));
        return m;
    }

    inline float peakOf (const Stereo& s, int from = 0) { return std::max (peakOf (s.left, from), peakOf (s.right, from)); }

    // Hot material ------------------------------------------------------------------

    // Independent full-scale noise on both channels, times gain.
    inline Stereo noise (int n, float gain, int seed)
    {
        Stereo s (n);
        juce::Random random (seed);
        for (int i = 0; i < n; ++i)
        {
            s.left[(size_t) i] = gain * (2.0f * random.nextFloat() - 1.0f);
            s.right[(size_t) i] = gain * (2.0f * random.nextFloat() - 1.0f);
        }
        return s;
    }

    // Square waves of amplitude a (left 97 Hz, right 131 Hz).
    inline Stereo squares (int n, double rate, float a)
    {
        Stereo s (n);
        for (int i = 0; i < n; ++i)
        {
            s.left[(size_t) i] = std::fmod (i * 97.0 / rate, 1.0) < 0.5 ? a : -a;
            s.right[(size_t) i] = std::fmod (i * 131.0 / rate, 1.0) < 0.5 ? -a : a;
        }
        return s;
    }

    // Drum-like hits: a kick (falling 150 -> 50 Hz sine) and a snare (noise
    // burst) with instant attacks and fast decays, peaking at a, over a quiet bed.
    inline Stereo drums (int n, double rate, float a, int seed)
    {
        Stereo s (n);
        juce::Random random (seed);
        const int period = (int) (0.25 * rate);
        for (int i = 0; i < n; ++i)
        {
            const int k = i % period;
            const double t = k / rate;
            const bool snare = (i / period) % 2 == 1;
            double v;
            if (snare)
                v = (2.0 * random.nextDouble() - 1.0) * std::exp (-t / 0.03);
            else
                v = std::sin (2.0 * pi * (50.0 * t + 100.0 * 0.02 * (1.0 - std::exp (-t / 0.02)))) * std::exp (-t / 0.08);
            const double bed = 0.05 * std::sin (2.0 * pi * 440.0 * i / rate);
            s.left[(size_t) i] = (float) (a * v + bed);
            s.right[(size_t) i] = (float) (a * (snare ? -v : v) * 0.9 + bed);
        }
        return s;
    }

    inline Stereo sine (int n, double rate, double hz, float a)
    {
        Stereo s (n);
        for (int i = 0; i < n; ++i)
            s.left[(size_t) i] = s.right[(size_t) i] = (float) (a * std::sin (2.0 * pi * hz * i / rate));
        return s;
    }

    // Measurements ---------------------------------------------------------------------

    // The largest |x| of the 4x oversampled signal (half-band FIR equiripple,
    // maximum quality), from sample `from` on, in dB.
    inline float truePeak4xDb (const Stereo& s, int from)
    {
        const int block = 512;
        juce::dsp::Oversampling<float> os (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, true);
        os.initProcessing ((size_t) block);
        const int latency = (int) os.getLatencyInSamples();

        juce::AudioBuffer<float> work (2, block);
        float peak = 0.0f;
        for (int pos = 0; pos < s.size(); pos += block)
        {
            const int len = std::min (block, s.size() - pos);
            work.clear();
            for (int i = 0; i < len; ++i)
            {
                work.setSample (0, i, s.left[(size_t) (pos + i)]);
                work.setSample (1, i, s.right[(size_t) (pos + i)]);
            }
            juce::dsp::AudioBlock<float> audio (work);
            auto up = os.processSamplesUp (audio.getSubBlock (0, (size_t) len));
            for (size_t ch = 0; ch < 2; ++ch)
                for (size_t k = 0; k < up.getNumSamples(); ++k)
                    if (pos + (int) (k / 4) - latency >= from)
                        peak = std::max (peak, std::abs (up.getSample ((int) ch, (int) k)));
        }
        return 20.0f * std::log10 (std::max (peak, 1e-10f));
    }

    // Level of the component at hz over x[from .. from + n), in dB relative to
    // a full-scale sine (Blackman-Harris window, one DFT bin).
    inline double toneLevelDb (const std::vector<float>& x, int from, int n, double rate, double hz)
    {
        double re = 0.0, im = 0.0, wsum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double u = 2.0 * pi * i / (n - 1);
            const double w = 0.35875 - 0.48829 * std::cos (u) + 0.14128 * std::cos (2 * u) - 0.01168 * std::cos (3 * u);
            const double v = x[(size_t) (from + i)] * w;
            re += v * std::cos (2.0 * pi * hz * i / rate);
            im -= v * std::sin (2.0 * pi * hz * i / rate);
            wsum += w;
        }
        const double amplitude = 2.0 * std::sqrt (re * re + im * im) / wsum;
        return 20.0 * std::log10 (std::max (amplitude, 1e-15));
    }

    // Delay of y against x by the position of the largest |value| (both
    // signals carry one clear pulse).
    inline int pulseDelay (const std::vector<float>& x, const std::vector<float>& y)
    {
        auto argmax = [] (const std::vector<float>& v)
        {
            size_t best = 0;
            for (size_t i = 1; i < v.size(); ++i)
                if (std::abs (v[i]) > std::abs (v[best]))
                    best = i;
            return (int) best;
        };
        return argmax (y) - argmax (x);
    }

    // A band-limited click: a Hann-windowed sinc (cutoff a quarter of the rate)
    // centred at `at`, amplitude a.
    inline std::vector<float> click (int n, int at, float a)
    {
        std::vector<float> x ((size_t) n, 0.0f);
        for (int k = -32; k <= 32; ++k)
        {
            const double t = k * 0.5;
            const double s = k == 0 ? 1.0 : std::sin (pi * t) / (pi * t);
            const double w = 0.5 + 0.5 * std::cos (pi * k / 33.0);
            if (at + k >= 0 && at + k < n)
                x[(size_t) (at + k)] = (float) (a * s * w);
        }
        return x;
    }

    // The processor ---------------------------------------------------------------------

    // A processor with every section but the limiter switched off, match gain
    // off and the listen mode "None", prepared for a rate and 512-sample blocks
    // on one or two channels, with the given settings.
    struct LimiterRig
    {
        static constexpr int blockSize = 512;
        std::unique_ptr<OrvelleBeta3Processor> p = std::make_unique<OrvelleBeta3Processor>();
        double rate;
        int channels;

        LimiterRig (double sampleRate, int numChannels, std::initializer_list<std::pair<ParamId, float>> settings = {})
            : rate (sampleRate), channels (numChannels)
        {
            p->setPlayConfigDetails (channels, channels, rate, blockSize);
            for (auto id : { ParamId::spectralOn, ParamId::compOn, ParamId::analogOn, ParamId::stereoOn,
                             ParamId::eqOn, ParamId::clipOn, ParamId::matchGainOn, ParamId::bypass })
                set (id, 0.0f);
            for (const auto& [id, value] : settings)
                set (id, value);
            p->prepareToPlay (rate, blockSize);
            // Taken over without the switch fade, as a freshly prepared chain would.
            chainprobe::takeOverTruePeak (*p, p->params.isOn (ParamId::limTruePeak));
            p->prepareToPlay (rate, blockSize);
        }

        void set (ParamId id, float value)
        {
            auto* param = p->params.param (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        }

        // Processes the signal in place, block by block.
        void process (Stereo& s)
        {
            juce::MidiBuffer midi;
            for (int pos = 0; pos < s.size(); pos += blockSize)
            {
                const int len = std::min (blockSize, s.size() - pos);
                float* data[2] = { s.left.data() + pos, s.right.data() + pos };
                juce::AudioBuffer<float> buffer (data, channels, len);
                p->processBlock (buffer, midi);
            }
        }

        int latency() const { return p->getLatencySamples(); }
    };
}
