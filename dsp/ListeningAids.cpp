// The listening aids: mono, sides, the four playback devices, the band solos and
// the audition band-pass of the meters window.

#include "ListeningAids.h"

#include <cmath>

// ListenSafetyLimiter ------------------------------------------------------------------

int ListenSafetyLimiter::lookaheadFor (double rate) noexcept
{
    // At 48 kHz this gives 48 samples and at 44.1 kHz gives 44; any rate below 500 Hz rounds to 0
    // and is raised to 1, so the rings are never empty after prepare.
    return std::max (1, (int) std::round (0.001 * rate));
}

void ListenSafetyLimiter::prepare (double rate)
{
    sampleRate = rate;
    lookaheadSamples = lookaheadFor (rate);
    // 10^(-0.005) is -0.1 dB as a linear amplitude, the same value as the header's default.
    threshold = std::pow (10.0f, -0.005f);
    // One-pole coefficients from time constants of 0.3 ms (attack) and 100 ms (release); at 48 kHz
    // the attack is 1 - e^(-1/14.4), about 0.067 per sample.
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
    // Before prepare the block passes through unchanged and undelayed.
    if (ringLeft.empty() || ringRight.empty() || ringPeak.empty())
        return;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i];
        const float r = right[i];

        // The slot at position holds the sample written lookaheadSamples calls ago; reading it
        // before overwriting is what makes the delay exactly lookaheadSamples.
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
        // A full scan of the ring every sample; together with outgoingPeak it covers
        // lookaheadSamples + 1 samples.
        for (const float p : ringPeak)
            peak = std::max (peak, p);

        const float target = peak > threshold ? threshold / peak : 1.0f;
        // A rising gain uses the slow release and a falling gain uses the fast attack. Example: a
        // peak of 1.2 gives a target of 0.98855 / 1.2 ≈ 0.824.
        gain += (target - gain) * (gain <= target ? releaseCoef : attackCoef);

        // Clamps the output directly: when the smoothed gain still lags, the outgoing sample alone
        // is scaled to exactly the threshold.
        const float g = outgoingPeak > threshold ? std::min (gain, threshold / outgoingPeak) : gain;
        left[i] = dl * g;
        right[i] = dr * g;
    }
}

void resetListenHelper (ListenSafetyLimiter& limiter) noexcept
{
    // Clears the state without reallocating, so the lookahead length from prepare is kept.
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
    // At or below -100 dB the device is muted; otherwise the dB value is converted to linear, e.g.
    // -18 dB gives about 0.126.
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
    // A high shelf cutting 6 dB (factor ≈ 0.501) above 6300 Hz with Q 1. It is built even when
    // laptopShelf is off, and both channels share one coefficient set.
    const auto shelf = Coefficients::makeHighShelf (sampleRate, listening::limitedFrequency (6300.0f, sampleRate),
                                                    1.0f, std::pow (10.0f, -6.0f / 20.0f));
    device.shelfLeft.coefficients = shelf;
    device.shelfRight.coefficients = shelf;
    device.shelfLeft.reset();
    device.shelfRight.reset();

    if (device.useHighPass)
    {
        const auto highPass = Coefficients::makeHighPass (sampleRate, listening::limitedFrequency (highPassHz, sampleRate));
        // Two identical second-order stages per channel, run in series in process, make the fourth
        // order.
        for (auto* f : { &device.highPassLeftA, &device.highPassRightA, &device.highPassLeftB, &device.highPassRightB })
        {
            f->coefficients = highPass;
            f->reset();
        }
    }

    device.limiter.prepare (sampleRate);
    // Set only after every part is prepared; until then process returns at once.
    device.ready = true;
}

bool PlaybackDevice::process (float* left, float* right, int numSamples) noexcept
{
    // On this return nothing is touched, so a mono or empty block leaves unchanged and undelayed.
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

    // When the limiter is off the block is still filtered, but the false result tells the caller
    // it carries no limiter delay.
    if (! limiterOn)
        return false;

    limiter.process (left, right, numSamples);
    return true;
}

// Helpers ----------------------------------------------------------------------------------

float listening::limitedFrequency (float hz, double sampleRate) noexcept
{
    // Example: at 22.05 kHz a 10000 Hz request becomes 9922.5 Hz; at 44.1 kHz the ceiling is 19845
    // Hz.
    return std::min (hz, (float) (0.45 * sampleRate));
}

float listening::auditionCutoff (float requestedHz, double sampleRate) noexcept
{
    // Also catches NaN: only a real frequency of 20 Hz or more gets through.
    if (! (requestedHz >= 20.0f))
        return 20.0f;
    return std::min (requestedHz, (float) (0.45 * sampleRate));
}
