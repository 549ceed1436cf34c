/*
 * Routes each block through one listening aid: the audition band-pass when settings.audition is
 * on, otherwise the band solo, playback device or mono/sides that settings.mode picks. prepare
 * must run first. It sets up the filters and builds the four devices with fixed shelf, high-pass
 * and gain choices. It also sizes listenDelay to the same 1 ms the safety limiters add. In process
 * each branch either runs a limiter and only pushes its input into listenDelay, or takes its
 * output from listenDelay, so the buffer comes out delayed by getLatencySamples in every mode. The
 * audition flag and the last solo band persist between blocks and decide when filter state is
 * reset.
 */
#include "ListeningSection.h"

#include <cmath>

void ListeningSection::prepare (double rate, int block, int numChannels, const DeviceResponse (&responses)[4])
{
    sampleRate = rate;
    // The filters are prepared for two channels whatever numChannels is; only listenDelay covers
    // every channel.
    const juce::dsp::ProcessSpec spec { rate, (juce::uint32) block, 2 };

    // Audition band-pass.
    auditionFilter.setType (juce::dsp::StateVariableTPTFilterType::bandpass);
    auditionFilter.setResonance (listening::auditionResonance);
    auditionFilter.prepare (spec);
    auditionFilter.reset();

    // Band-solo crossovers.
    bandSoloLowPass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    bandSoloHighPass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    bandSoloLowPass.prepare (spec);
    bandSoloHighPass.prepare (spec);
    // -1 makes the first solo block reset both crossovers and the limiter.
    lastSoloBand = -1;

    // Playback devices.
    prepareListenDevice (laptopDevice, rate, block, responses[0].data, responses[0].size, true, 0.0f, 0.0f);
    // Smartphone gets -1 dB and a 177 Hz fourth-order high-pass, car gets +0.5 dB and home cinema
    // -18 dB; only the laptop gets the shelf.
    prepareListenDevice (smartphoneDevice, rate, block, responses[1].data, responses[1].size, false, -1.0f, 177.0f);
    prepareListenDevice (carDevice, rate, block, responses[2].data, responses[2].size, false, 0.5f, 0.0f);
    prepareListenDevice (homeCinemaDevice, rate, block, responses[3].data, responses[3].size, false, -18.0f, 0.0f);

    // Band-solo safety limiter.
    bandSoloLimiter.prepare (rate);

    // Uses the same formula as ListenSafetyLimiter::lookaheadFor, so the delay line matches the
    // limiters' delay: 48 samples at 48 kHz.
    latency = juce::jmax (1, (int) std::round (0.001 * rate));
    listenDelay.prepare (numChannels, latency);
}

const PlaybackDevice* ListeningSection::getDevice (int mode) const noexcept
{
    switch (mode)
    {
        case listening::laptop:     return &laptopDevice;
        case listening::smartphone: return &smartphoneDevice;
        case listening::car:        return &carDevice;
        case listening::homeCinema: return &homeCinemaDevice;
        default: break;
    }
    return nullptr;
}

void ListeningSection::process (ChainBlock& block, const ListeningSettings& settings)
{
    using namespace listening;
    const int n = block.numSamples;
    auto& buffer = block.buffer;
    auto* const* channels = buffer.getArrayOfWritePointers();
    const int numChannels = buffer.getNumChannels();
    float* left = block.left;
    float* right = block.right;

    // Every path through here carries the safety limiters' 1 ms: the modes with
    // a limiter have it, the others take it from listenDelay. The line always
    // holds the signal entering the aids, so changing mode never replays
    // stale audio from it.
    auto delayWithoutLimiter = [&] { listenDelay.process (channels, numChannels, n, latency); };
    auto keepDelayCurrent = [&] { listenDelay.push (channels, numChannels, n); };

    // Audition: takes the place of the listen mode while the mouse is held.
    if (settings.audition && right != nullptr)
    {
        delayWithoutLimiter();

        // Reset only when an audition starts, so a held audition keeps its filter state across
        // blocks and cutoff changes.
        if (! auditionRunning)
            auditionFilter.reset();
        auditionFilter.setCutoffFrequency (auditionCutoff (settings.auditionHz, sampleRate));

        // Only the first two channels are filtered, but the scaling below applies to every
        // channel.
        for (int ch = 0; ch < juce::jmin (numChannels, 2); ++ch)
            for (int i = 0; i < n; ++i)
                channels[ch][i] = auditionFilter.processSample (ch, channels[ch][i]);
        auditionFilter.snapToZero();

        // The band-pass peaks at its resonance (4.318) at the centre; scaled
        // back to unity there, the audition plays its band at half amplitude
        // (-6 dB) instead of 6.7 dB above the programme.
        if (! buffer.hasBeenCleared())
            for (int ch = 0; ch < numChannels; ++ch)
                juce::FloatVectorOperations::multiply (channels[ch], 0.5f / auditionResonance, n);

        auditionRunning = true;
        return;
    }
    auditionRunning = false;

    const int mode = settings.mode;

    if (mode >= soloSub && mode <= soloAir && right != nullptr)
    {
        keepDelayCurrent();

        const int band = mode - soloSub;
        // A band change clears both crossovers. The limiter is reset only on arrival from outside
        // the solos, so its delayed samples carry on across a band change.
        if (band != lastSoloBand)
        {
            bandSoloLowPass.reset();
            bandSoloHighPass.reset();
            if (lastSoloBand < 0)
                resetListenHelper (bandSoloLimiter);
        }
        lastSoloBand = band;

        // Band 0 (sub) is low-pass only, band 4 (air) high-pass only, and the rest use both.
        // Example, soloMedium (9): high-pass at crossovers[1] = 200 Hz and low-pass at
        // crossovers[2] = 2500 Hz.
        if (mode >= soloBass)
        {
            bandSoloHighPass.setCutoffFrequency (limitedFrequency (bandSoloCrossovers[mode - soloBass], sampleRate));
            for (int i = 0; i < n; ++i)
            {
                left[i] = bandSoloHighPass.processSample (0, left[i]);
                right[i] = bandSoloHighPass.processSample (1, right[i]);
            }
        }
        if (mode <= soloHighs)
        {
            bandSoloLowPass.setCutoffFrequency (limitedFrequency (bandSoloCrossovers[mode - soloSub], sampleRate));
            for (int i = 0; i < n; ++i)
            {
                left[i] = bandSoloLowPass.processSample (0, left[i]);
                right[i] = bandSoloLowPass.processSample (1, right[i]);
            }
        }

        if (! buffer.hasBeenCleared())
        {
            // 0.708 is about -3 dB.
            juce::FloatVectorOperations::multiply (left, bandSoloGain, n);
            juce::FloatVectorOperations::multiply (right, bandSoloGain, n);
        }
        bandSoloLimiter.process (left, right, n);
        return;
    }

    // Any block outside the solos and the audition forgets the band, so a later solo resets its
    // filters and limiter.
    lastSoloBand = -1;

    PlaybackDevice* device = nullptr;
    switch (mode)
    {
        case laptop:     device = &laptopDevice; break;
        case smartphone: device = &smartphoneDevice; break;
        case car:        device = &carDevice; break;
        case homeCinema: device = &homeCinemaDevice; break;
        default: break;
    }

    // A device that is not ready, or a block without a right channel, falls through to the delay
    // line so the latency still holds.
    if (device != nullptr && device->ready && device->limiterOn && right != nullptr)
    {
        keepDelayCurrent();
        device->process (left, right, n);
        return;
    }

    delayWithoutLimiter();

    // A mono block gets only the delay.
    if (right == nullptr)
        return;

    // Mode none, or a playback mode whose device is not ready, leaves the delayed signal as it is.
    if (mode == mono)
    {
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = (left[i] + right[i]) * 0.5f;
    }
    else if (mode == sides)
    {
        for (int i = 0; i < n; ++i)
        {
            // Example: L = 1, R = 0.2 gives side 0.4, played as +0.4 left and -0.4 right.
            const float side = (left[i] - right[i]) * 0.5f;
            left[i] = side;
            right[i] = -side;
        }
    }
}
