// The listening aids: mono, sides, the four playback devices, the band solos and
// the audition band-pass of the meters window.

#include "ListeningAids.h"
#include "OrvelleBeta3Processor.h"

#include <cmath>

// ListenSafetyLimiter ------------------------------------------------------------------

int ListenSafetyLimiter::lookaheadFor (double rate) noexcept
{
    return std::max (1, (int) std::round (0.001 * rate));
}

void ListenSafetyLimiter::prepare (double rate)
{
    sampleRate = rate;
    lookaheadSamples = lookaheadFor (rate);
    threshold = std::pow (10.0f, -0.005f);
    attackCoef = 1.0f - (float) std::exp (-1.0 / ((double) 0.0003f * rate));
    releaseCoef = 1.0f - (float) std::exp (-1.0 / (0.1 * rate));
    ringLeft.assign ((size_t) lookaheadSamples, 0.0f);
    ringRight.assign ((size_t) lookaheadSamples, 0.0f);
    ringPeak.assign ((size_t) lookaheadSamples, 0.0f);
    position = 0;
    gain = 1.0f;
}

void ListenSafetyLimiter::process (float* left, float* right, int numSamples) noexcept
{
    if (ringLeft.empty() || ringRight.empty() || ringPeak.empty())
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i];
        const float r = right[i];

        const float dl = ringLeft[(size_t) position];
        const float dr = ringRight[(size_t) position];
        const float outgoingPeak = ringPeak[(size_t) position];
        ringLeft[(size_t) position] = l;
        ringRight[(size_t) position] = r;
        ringPeak[(size_t) position] = std::max (std::abs (l), std::abs (r));
        if (++position >= lookaheadSamples)
            position = 0;

        // The loudest sample between the one leaving now and the one just in.
        float peak = outgoingPeak;
        for (const float p : ringPeak)
            peak = std::max (peak, p);

        const float target = peak > threshold ? threshold / peak : 1.0f;
        gain += (target - gain) * (gain <= target ? releaseCoef : attackCoef);

        const float g = outgoingPeak > threshold ? std::min (gain, threshold / outgoingPeak) : gain;
        left[i] = dl * g;
        right[i] = dr * g;
    }
}

void resetListenHelper (ListenSafetyLimiter& limiter) noexcept
{
    std::fill (limiter.ringLeft.begin(), limiter.ringLeft.end(), 0.0f);
    std::fill (limiter.ringRight.begin(), limiter.ringRight.end(), 0.0f);
    std::fill (limiter.ringPeak.begin(), limiter.ringPeak.end(), 0.0f);
    limiter.position = 0;
    limiter.gain = 1.0f;
}

// PlaybackDevice ------------------------------------------------------------------------

void prepareListenDevice (PlaybackDevice& device, double sampleRate, int maxBlockSize,
                          const void* impulseResponse, size_t bytes,
                          bool laptopShelf, float gainDb, float highPassHz)
{
    device.laptopShelf = laptopShelf;
    device.limiterOn = true;
    device.gain = gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f;
    device.useHighPass = highPassHz > 0.0f;

    // The response is decoded, trimmed and resampled here and the engine
    // built for it, so the device is whole from the first block on and its
    // processing never waits or allocates. The response's leading silence
    // would add a delay the host is not told about: it is trimmed away, so
    // the direct sound comes first.
    const auto response = PartitionedConvolver::loadResponse (impulseResponse, bytes, sampleRate);
    device.hasResponse = ! response.empty();
    if (device.hasResponse)
        device.engine.prepare (response.data(), (int) response.size(), maxBlockSize);

    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto shelf = Coefficients::makeHighShelf (sampleRate, listening::limitedFrequency (6300.0f, sampleRate),
                                                    1.0f, std::pow (10.0f, -6.0f / 20.0f));
    device.shelfLeft.coefficients = shelf;
    device.shelfRight.coefficients = shelf;
    device.shelfLeft.reset();
    device.shelfRight.reset();

    if (device.useHighPass)
    {
        const auto highPass = Coefficients::makeHighPass (sampleRate, listening::limitedFrequency (highPassHz, sampleRate));
        for (auto* f : { &device.highPassLeftA, &device.highPassRightA, &device.highPassLeftB, &device.highPassRightB })
        {
            f->coefficients = highPass;
            f->reset();
        }
    }

    device.limiter.prepare (sampleRate);
    device.ready = true;
}

bool PlaybackDevice::process (float* left, float* right, int numSamples) noexcept
{
    if (! ready || right == nullptr || numSamples <= 0)
        return false;

    if (hasResponse)
    {
        engine.process (0, left, numSamples);
        engine.process (1, right, numSamples);
    }

    if (useHighPass)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = highPassLeftB.processSample (highPassLeftA.processSample (left[i]));
            right[i] = highPassRightB.processSample (highPassRightA.processSample (right[i]));
        }
    }

    if (laptopShelf)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[i] = shelfLeft.processSample (left[i]);
            right[i] = shelfRight.processSample (right[i]);
        }
    }

    if (gain != 1.0f)
    {
        juce::FloatVectorOperations::multiply (left, gain, numSamples);
        juce::FloatVectorOperations::multiply (right, gain, numSamples);
    }

    if (! limiterOn)
        return false;

    limiter.process (left, right, numSamples);
    return true;
}

// Helpers ----------------------------------------------------------------------------------

float listening::limitedFrequency (float hz, double sampleRate) noexcept
{
    return std::min (hz, (float) (0.45 * sampleRate));
}

float listening::auditionCutoff (float requestedHz, double sampleRate) noexcept
{
    // Also catches NaN: only a real frequency of 20 Hz or more gets through.
    if (! (requestedHz >= 20.0f))
        return 20.0f;
    return std::min (requestedHz, (float) (0.45 * sampleRate));
}

// The processor's listening stage --------------------------------------------------------------

void OrvelleBeta3Processor::processListeningAids (ChainBlock& block)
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
    auto delayWithoutLimiter = [&] { listenDelay.process (channels, numChannels, n, listenLatency); };
    auto keepDelayCurrent = [&] { listenDelay.push (channels, numChannels, n); };

    // Audition: takes the place of the listen mode while the mouse is held.
    if (auditionActive.load (std::memory_order_relaxed) && right != nullptr)
    {
        delayWithoutLimiter();

        if (! auditionRunning)
            auditionFilter.reset();
        auditionFilter.setCutoffFrequency (auditionCutoff (auditionFrequencyHz.load(), sampleRate));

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

    const int mode = params.index (orvelle::ParamId::listenMode);

    if (mode >= soloSub && mode <= soloAir && right != nullptr)
    {
        keepDelayCurrent();

        const int band = mode - soloSub;
        if (band != lastSoloBand)
        {
            bandSoloLowPass.reset();
            bandSoloHighPass.reset();
            if (lastSoloBand < 0)
                resetListenHelper (bandSoloLimiter);
        }
        lastSoloBand = band;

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
            juce::FloatVectorOperations::multiply (left, bandSoloGain, n);
            juce::FloatVectorOperations::multiply (right, bandSoloGain, n);
        }
        bandSoloLimiter.process (left, right, n);
        return;
    }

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

    if (device != nullptr && device->ready && device->limiterOn && right != nullptr)
    {
        keepDelayCurrent();
        device->process (left, right, n);
        return;
    }

    delayWithoutLimiter();

    if (right == nullptr)
        return;

    if (mode == mono)
    {
        for (int i = 0; i < n; ++i)
            left[i] = right[i] = (left[i] + right[i]) * 0.5f;
    }
    else if (mode == sides)
    {
        for (int i = 0; i < n; ++i)
        {
            const float side = (left[i] - right[i]) * 0.5f;
            left[i] = side;
            right[i] = -side;
        }
    }
}
