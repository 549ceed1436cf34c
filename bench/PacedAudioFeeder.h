#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>

// Plays a band-limited, slowly swelling stereo noise mix into a processor at
// the pace of a 48 kHz device with 512-sample blocks, on a thread of its own,
// while a window bench measures the message thread.
class PacedAudioFeeder
{
public:
    explicit PacedAudioFeeder (juce::AudioProcessor& p) : processor (p)
    {
        processor.prepareToPlay (48000.0, 512);
        thread = std::thread ([this] { run(); });
    }

    ~PacedAudioFeeder()
    {
        stop = true;
        thread.join();
    }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        std::mt19937 rng (7);
        std::normal_distribution<float> noise (0.0f, 0.2f);
        float lowL = 0.0f, lowR = 0.0f;
        double phase = 0.0;
        auto next = std::chrono::steady_clock::now();
        while (! stop)
        {
            for (int i = 0; i < 512; ++i)
            {
                const float common = noise (rng);
                lowL += 0.05f * (common + 0.4f * noise (rng) - lowL);
                lowR += 0.05f * (common + 0.4f * noise (rng) - lowR);
                const float swell = 0.6f + 0.4f * (float) std::sin (phase);
                phase += 2.0 * juce::MathConstants<double>::pi * 0.2 / 48000.0;
                buffer.setSample (0, i, swell * (lowL * 2.5f + 0.3f * noise (rng)));
                buffer.setSample (1, i, swell * (lowR * 2.5f + 0.3f * noise (rng)));
            }
            processor.processBlock (buffer, midi);
            next += std::chrono::microseconds (10667);
            std::this_thread::sleep_until (next);
        }
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> stop { false };
    std::thread thread;
};
