#pragma once

#include "PartitionedConvolver.h"

#include <juce_dsp/juce_dsp.h>

#include <cstddef>
#include <vector>

// A look-ahead peak limiter that keeps the listening aids below -0.1 dBFS: the
// gain heads for what the loudest sample still in the 1 ms window needs (0.3 ms
// attack, 100 ms release) and acts on the signal 1 ms later. A sample the
// smoothed gain has not quite caught is scaled down to the threshold on its
// way out, so nothing ever leaves above it.
struct ListenSafetyLimiter
{
    double sampleRate = 44100.0;
    int lookaheadSamples = 1;
    float threshold = 0.98855309f;   // 10^(-0.1 / 20)
    float attackCoef = 1.0f;
    float releaseCoef = 1.0f;
    float gain = 1.0f;
    std::vector<float> ringLeft, ringRight;
    std::vector<float> ringPeak;     // max(|left|, |right|) of each sample in the ring
    int position = 0;

    // Allocates the rings for a 1 ms lookahead (at least one sample).
    void prepare (double rate);

    // Delays both channels by lookaheadSamples and limits them. Does nothing
    // before prepare.
    void process (float* left, float* right, int numSamples) noexcept;

    // The lookahead a rate gets: max(1, nearest integer of 0.001 x rate).
    static int lookaheadFor (double rate) noexcept;
};

// Both rings to silence, position 0, gain 1.
void resetListenHelper (ListenSafetyLimiter& limiter) noexcept;

// A simulated playback device: its impulse response through a convolution
// engine, then a fixed device filter and gain, then a safety limiter.
struct PlaybackDevice
{
    PartitionedConvolver engine;
    juce::dsp::IIR::Filter<float> shelfLeft, shelfRight;
    juce::dsp::IIR::Filter<float> highPassLeftA, highPassRightA, highPassLeftB, highPassRightB;
    ListenSafetyLimiter limiter;
    bool ready = false;
    bool hasResponse = false;   // the engine holds an impulse response
    bool laptopShelf = false;
    bool limiterOn = false;
    bool useHighPass = false;
    float gain = 1.0f;

    // Processes a stereo block in place. Returns true when the safety limiter
    // ran (the block then carries its 1 ms delay); false when the device is not
    // prepared or there is no right channel, in which case nothing happened.
    bool process (float* left, float* right, int numSamples) noexcept;
};

// Prepares a device: the convolution engine for the block with the response
// from memory, decoded and brought to the rate here (a mono response, first
// channel of the file; its leading silence removed so that the device adds no
// delay of its own), the 6300 Hz shelf, the optional 4th-order high-pass, the
// gain and the limiter. A null, empty or undecodable response leaves the
// engine without a response: the device then passes the block to its filters.
void prepareListenDevice (PlaybackDevice& device, double sampleRate, int maxBlockSize,
                          const void* impulseResponse, size_t bytes,
                          bool laptopShelf, float gainDb, float highPassHz);

namespace listening
{
    enum Mode
    {
        none = 0, mono = 1, sides = 2,
        laptop = 3, smartphone = 4, car = 5, homeCinema = 6,
        soloSub = 7, soloBass = 8, soloMedium = 9, soloHighs = 10, soloAir = 11
    };

    // The band solos' crossover frequencies (Hz).
    constexpr float bandSoloCrossovers[4] { 70.0f, 200.0f, 2500.0f, 10000.0f };

    constexpr float bandSoloGain = 0.708f;
    constexpr float auditionResonance = 4.318f;

    // The audition band-pass frequency for a requested one: at least 20 Hz, at
    // most 0.45 x the rate.
    float auditionCutoff (float requestedHz, double sampleRate) noexcept;

    // A design frequency kept at or below 0.45 x the rate.
    float limitedFrequency (float hz, double sampleRate) noexcept;
}
