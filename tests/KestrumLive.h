#pragma once

// Kestrum as a host runs it: a prepared processor fed generated audio block by
// block, and its window refreshed tick by tick (16 ms of audio a tick) on a
// clock the test moves. The views are painted on the ticks the refresh
// repaints them, as a shown window would.

#include "KestrumEditor.h"
#include "KestrumProcessor.h"
#include "PinkNoise.h"
#include "TempHome.h"

#include <cmath>
#include <functional>
#include <memory>

namespace kestrumlive
{
// Mono pink noise at an RMS level, measured over the whole stretch.
inline juce::AudioBuffer<float> pinkNoise (double seconds, float rmsDb, double rate = 48000.0, int seed = 11)
{
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    testsignals::PinkNoise source (seed);
    double sum = 0.0;
    for (int i = 0; i < b.getNumSamples(); ++i)
    {
        const float v = source.next();
        b.setSample (0, i, v);
        sum += (double) v * v;
    }
    const double rms = std::sqrt (sum / std::max (1, b.getNumSamples()));
    b.applyGain (0, 0, b.getNumSamples(), (float) (std::pow (10.0, rmsDb / 20.0) / rms));
    b.copyFrom (1, 0, b, 0, 0, b.getNumSamples());
    return b;
}

struct Session
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 256;
    static constexpr int samplesPerTick = 768;        // 16 ms

    TempHome home;
    KestrumProcessor processor;
    double nowMs = 1000.0;
    std::unique_ptr<KestrumEditor> editor;
    int ticks = 0;

    // Called after each tick on which the refresh repaints the moving views.
    std::function<void()> onRepaintTick;

    explicit Session (int width = KestrumEditor::defaultWidth, int height = KestrumEditor::defaultHeight)
    {
        processor.setPlayConfigDetails (2, 2, rate, blockSize);
        processor.prepareToPlay (rate, blockSize);
        editor = std::make_unique<KestrumEditor> (processor, [this] { return nowMs; });
        editor->stopTimer();
        editor->setSize (width, height);
        nowMs += 1000.0;                              // past the fade-in
    }

    kestrum::MetersPanel& panel() { return editor->metersPanel; }

    void tick()
    {
        nowMs += 16.0;
        editor->timerCallback();
        if (++ticks % 2 == 1 && onRepaintTick)
            onRepaintTick();
    }

    // Plays the buffer from its start, a tick's worth at a time.
    void play (const juce::AudioBuffer<float>& audio)
    {
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start + samplesPerTick <= audio.getNumSamples(); start += samplesPerTick)
        {
            for (int offset = 0; offset < samplesPerTick; offset += blockSize)
            {
                for (int ch = 0; ch < 2; ++ch)
                    block.copyFrom (ch, 0, audio, std::min (ch, audio.getNumChannels() - 1), start + offset, blockSize);
                processor.processBlock (block, midi);
            }
            tick();
        }
    }

    // A stretch of stereo audio from a source of sample pairs, played as it is made.
    void play (double seconds, const std::function<void (float& left, float& right)>& source)
    {
        const int ticksToPlay = (int) std::lround (seconds * 1000.0 / 16.0);
        juce::AudioBuffer<float> stretch (2, samplesPerTick);
        for (int t = 0; t < ticksToPlay; ++t)
        {
            for (int i = 0; i < samplesPerTick; ++i)
            {
                float l = 0.0f, r = 0.0f;
                source (l, r);
                stretch.setSample (0, i, l);
                stretch.setSample (1, i, r);
            }
            play (stretch);
        }
    }
};

// A component painted on its own (without its parents' background), at scale 1.
inline juce::Image paintAlone (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, std::max (1, c.getWidth()), std::max (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace kestrumlive
