/*
 * Designs and runs the EQ's filters. EqBiquad designs shelves, bells and second-order passes, and
 * EqBiquadState runs them in direct form I. EqState chains a bass stage (type 0: shelf and dip;
 * type 1: two bells; other types: a harmonic generator), a 10 kHz cut shelf and a parallel air
 * band with its own linked compressor. process glides the targets in step calls on the control
 * grid, whose phase persists across calls, and hands each span to processChunk in pieces of at
 * most chunkSize samples. step redesigns a filter only when its smoothed value or the rate has
 * changed since its last design.
 */
#include "EqState.h"

#include "ControlGrid.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // No design frequency above this share of the rate.
    double guardFrequency (double hz, double sampleRate) noexcept
    {
        // For example, at 44.1 kHz a 25 kHz request becomes 19845 Hz.
        return std::min (hz, 0.45 * sampleRate);
    }

    // The Bass and Air glides take 4 % of the remaining distance per 512
    // samples of the stream; this is their share per tick of the control grid.
    const float gridShare = controlgrid::tickShare (0.04f);

    bool negligibleGain (double gainDb) noexcept
    {
        // Below this magnitude, the designs return the default coefficients, which isPassThrough
        // recognises.
        return std::abs (gainDb) < 0.01;
    }

    void setPassThrough (EqBiquad& c) noexcept
    {
        // The default EqBiquad is b0 = 1 with all else 0, exactly what isPassThrough tests.
        c = EqBiquad {};
    }

    void store (EqBiquad& c, double b0, double b1, double b2, double a1, double a2) noexcept
    {
        c.b0 = (float) b0; c.b1 = (float) b1; c.b2 = (float) b2;
        c.a1 = (float) a1; c.a2 = (float) a2;
    }

    float clamp01 (float x) noexcept
    {
        return std::min (1.0f, std::max (0.0f, x));
    }

    // Bounds the stack buffers of processChunk and renderAirBand.
    constexpr int chunkSize = 256;
}

//==============================================================================
void EqBiquad::setLowShelf (double sampleRate, double hz, double gainDb, double q) noexcept
{
    if (negligibleGain (gainDb))
        return setPassThrough (*this);

    // A is 10^(gain/40). The five coefficients are divided by a0, so the stored filter has a0 = 1
    // as EqBiquad assumes.
    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * guardFrequency (hz, sampleRate) / sampleRate;
    const double cw = std::cos (w);
    const double s = 2.0 * std::sqrt (A) * std::sin (w) / q;
    const double a0 = (A + 1.0) + (A - 1.0) * cw + s;
    store (*this,
           A * ((A + 1.0) - (A - 1.0) * cw + s) / a0,
           2.0 * A * ((A - 1.0) - (A + 1.0) * cw) / a0,
           A * ((A + 1.0) - (A - 1.0) * cw - s) / a0,
           -2.0 * ((A - 1.0) + (A + 1.0) * cw) / a0,
           ((A + 1.0) + (A - 1.0) * cw - s) / a0);
}

void EqBiquad::setHighShelf (double sampleRate, double hz, double gainDb) noexcept
{
    if (negligibleGain (gainDb))
        return setPassThrough (*this);

    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * guardFrequency (hz, sampleRate) / sampleRate;
    const double cw = std::cos (w);
    // This shelf takes no q; s is the low shelf's term with q fixed at 1.
    const double s = 2.0 * std::sqrt (A) * std::sin (w);
    const double a0 = (A + 1.0) - (A - 1.0) * cw + s;
    store (*this,
           A * ((A + 1.0) + (A - 1.0) * cw + s) / a0,
           -2.0 * A * ((A - 1.0) + (A + 1.0) * cw) / a0,
           A * ((A + 1.0) + (A - 1.0) * cw - s) / a0,
           2.0 * ((A - 1.0) - (A + 1.0) * cw) / a0,
           ((A + 1.0) - (A - 1.0) * cw - s) / a0);
}

void EqBiquad::setBell (double sampleRate, double hz, double gainDb, double q) noexcept
{
    if (negligibleGain (gainDb))
        return setPassThrough (*this);

    const double A = std::pow (10.0, gainDb / 40.0);
    const double w = 2.0 * pi * guardFrequency (hz, sampleRate) / sampleRate;
    const double alpha = std::sin (w) / q;
    const double a0 = 1.0 + alpha / A;
    // In the bell, b1 and a1 are the same value, -2cos(w)/a0.
    const double mid = -2.0 * std::cos (w) / a0;
    store (*this, (1.0 + alpha * A) / a0, mid, (1.0 - alpha * A) / a0, mid, (1.0 - alpha / A) / a0);
}

void EqBiquad::setLowPass (double sampleRate, double hz) noexcept
{
    const double w = 2.0 * pi * guardFrequency (hz, sampleRate) / sampleRate;
    const double cw = std::cos (w);
    // A q of about 0.707 for both second-order passes.
    const double alpha = std::sin (w) / 1.4142;
    const double a0 = 1.0 + alpha;
    store (*this, (1.0 - cw) / 2.0 / a0, (1.0 - cw) / a0, (1.0 - cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0);
}

void EqBiquad::setHighPass (double sampleRate, double hz) noexcept
{
    const double w = 2.0 * pi * guardFrequency (hz, sampleRate) / sampleRate;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / 1.4142;
    const double a0 = 1.0 + alpha;
    store (*this, (1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, -2.0 * cw / a0, (1.0 - alpha) / a0);
}

void EqBiquadState::process (const EqBiquad& c, float* samples, int numSamples) noexcept
{
    if (numSamples < 1)
        return;

    // For a filter with y = x, the history after a run is simply the last one or two inputs,
    // copied without touching the samples.
    if (c.isPassThrough())
    {
        if (numSamples == 1)
        {
            // A single sample shifts the old history down one place.
            x2 = x1; y2 = y1;
            x1 = y1 = samples[0];
        }
        else
        {
            x2 = y2 = samples[numSamples - 2];
            x1 = y1 = samples[numSamples - 1];
        }
        return;
    }

    // Works on local copies of the history and writes them back once after the loop.
    float hx1 = x1, hx2 = x2, hy1 = y1, hy2 = y2;
    for (int n = 0; n < numSamples; ++n)
    {
        const float x = samples[n];
        const float y = c.b0 * x + c.b1 * hx1 + c.b2 * hx2 - c.a1 * hy1 - c.a2 * hy2;
        hx2 = hx1; hx1 = x;
        hy2 = hy1; hy1 = y;
        samples[n] = y;
    }
    x1 = hx1; x2 = hx2; y1 = hy1; y2 = hy2;
}

//==============================================================================
void EqState::clearBassStates() noexcept
{
    // Zeroes the histories of every bass filter, stereo and mono alike; coefficients are kept.
    for (auto* f : { &bassShelf, &bassDip, &subBell, &lowBell })
        f->state[0] = f->state[1] = {};
    for (auto* f : { &harmonicHighPass, &harmonicShelf, &harmonicLowPass, &harmonicPostHighPass, &harmonicPostLowPass })
        f->state = {};
}

void EqState::forgetDesigns() noexcept
{
    // NaN never compares equal, so the next step redesigns every per-step filter.
    designedBass = designedAirCutDb = std::numeric_limits<float>::quiet_NaN();
    // A rate of 0 differs from any real design rate, which also forces a redesign.
    designedRate = 0.0;
}

void EqState::prepare (double sampleRate) noexcept
{
    clearBassStates();
    bassSmoothedDb = bassSmoothedNorm = harmonicPercent = 0.0f;
    // -1 differs from any bass type a caller passes, so the first process call resets the bass for
    // its type.
    activeBassType = -1;
    // Phase 0 makes the first process call step at its first sample, so the grid counts from
    // prepare.
    controlPhase = 0;
    tick = {};
    forgetDesigns();

    // The bass and cut filters are designed per call; start them flat.
    for (auto* f : { &bassShelf, &bassDip, &subBell, &lowBell, &airCutShelf })
        f->coefficients = {};

    // Clears the histories of the air cut, the air band and its compressor.
    airCutShelf.state[0] = airCutShelf.state[1] = {};
    airCutDb = 0.0f;
    airMixGain = 0.0f;
    airCompGainDb = 0.0f;
    airCompBlockMinDb = 0.0f;
    airLowPass.s[0] = airLowPass.s[1] = 0.0f;
    for (auto& section : airTilt)
        section.x1[0] = section.x1[1] = section.y1[0] = section.y1[1] = 0.0f;

    // At a rate of 0 or below, the fixed filters and air constants keep whatever they held before.
    if (! (sampleRate > 0.0))
        return;

    // Harmonic generator chain.
    harmonicHighPass.coefficients.setHighPass (sampleRate, 20.0);
    harmonicShelf.coefficients.setLowShelf (sampleRate, 45.0, 4.5, 1.3);
    harmonicLowPass.coefficients.setLowPass (sampleRate, 80.0);
    harmonicPostHighPass.coefficients.setHighPass (sampleRate, 50.0);
    harmonicPostLowPass.coefficients.setLowPass (sampleRate, 280.0);

    // Air tilt: eleven zero/pole pairs spread evenly in log frequency between
    // fmin and fmax, whose geometric mean is 1 kHz; about +5.4 dB per octave.
    const double fmax = 0.45 * sampleRate;
    // fmin * fmax is 1e6, so the span is centred on 1 kHz. At 48 kHz, fmax is 21.6 kHz and fmin is
    // about 46.3 Hz.
    const double fmin = 1000000.0 / fmax;
    const double span = std::log (fmax / fmin);
    // K = 2 * rate with tan prewarping, so each section's corner frequencies land where designed.
    const double K = 2.0 * sampleRate;
    const double w1k = 2.0 * pi * 1000.0 / sampleRate;
    const std::complex<double> z1k = std::polar (1.0, -w1k);
    double magnitudeAt1k = 1.0;

    for (int i = 0; i < 11; ++i)
    {
        // In each of the eleven log slices, the zero sits 5 % and the pole 95 % of the way in. A
        // section gives k1/k2 at DC and 1 at Nyquist, a rising step within its slice.
        const double f1 = fmin * std::exp ((i + 0.05) * span / 11.0);
        const double f2 = fmin * std::exp ((i + 0.95) * span / 11.0);
        const double k1 = K * std::tan (pi * f1 / sampleRate);
        const double k2 = K * std::tan (pi * f2 / sampleRate);

        auto& section = airTilt[i];
        section.b0 = (float) ((K + k1) / (K + k2));
        section.b1 = (float) ((k1 - K) / (K + k2));
        section.a1 = (float) ((k2 - K) / (K + k2));

        // The 1 kHz magnitude is taken from the float-rounded coefficients actually run, at z^-1 =
        // e^(-jw).
        magnitudeAt1k *= std::abs (((double) section.b0 + (double) section.b1 * z1k) / (1.0 + (double) section.a1 * z1k));
    }
    // Dividing by the cascade's 1 kHz gain makes the tilt unity there.
    airTiltNorm = (float) (1.0 / magnitudeAt1k);

    // 13.5 kHz, or 0.49 of the rate when that is lower; for example, a 22.05 kHz rate gives
    // 10804.5 Hz.
    const float fc = (float) std::min (0.49 * sampleRate, 13500.0);
    const float g = std::tan (3.14159265f * fc / (float) sampleRate);
    // A bilinear one-pole with b0 = b1 = g / (1 + g) and a1 = (g - 1) / (g + 1).
    airLowPass.b0 = airLowPass.b1 = g / (1.0f + g);
    airLowPass.a1 = (g - 1.0f) / (g + 1.0f);

    airBandTrim = 0.8912509f;
    // These times match the EqAirSettings defaults; applyAirSettings replaces them on every call.
    airCompAttackCoef = (float) std::exp (-1.0 / (0.1 * 0.001 * sampleRate));
    airCompReleaseCoef = (float) std::exp (-1.0 / (69.0 * 0.001 * sampleRate));
}

void EqState::step (float bassDb, float airDb, float k, double r) noexcept
{
    // A change of rate forces every per-step filter to be redesigned.
    const bool redesign = r != designedRate;
    designedRate = r;

    if (activeBassType == 0)
    {
        // Type 0 glides the dB value. The 273 Hz dip deepens to -3 dB as bass reaches 9 dB; for
        // example, 4.5 dB gives -1.5 dB. Negative bass clamps the dip to 0, giving pass-through.
        bassSmoothedDb += (bassDb - bassSmoothedDb) * k;
        // The negated comparison is also true for the NaN left by forgetDesigns.
        if (redesign || ! (bassSmoothedDb == designedBass))
        {
            bassShelf.coefficients.setLowShelf (r, 102.0, bassSmoothedDb, 1.1);
            bassDip.coefficients.setBell (r, 273.0, -3.0f * clamp01 (bassSmoothedDb / 9.0f), 1.8);
            designedBass = bassSmoothedDb;
        }
    }
    else if (activeBassType == 1)
    {
        // Type 1 glides bassDb / 9, so 9 dB of bass gives +8 dB at 50 Hz and +1.5 dB at 130 Hz.
        bassSmoothedNorm += (bassDb / 9.0f - bassSmoothedNorm) * k;
        if (redesign || ! (bassSmoothedNorm == designedBass))
        {
            subBell.coefficients.setBell (r, 50.0, 8.0f * bassSmoothedNorm, 1.58);
            lowBell.coefficients.setBell (r, 130.0, 1.5f * bassSmoothedNorm, 1.42);
            designedBass = bassSmoothedNorm;
        }
    }
    else
    {
        // Other types glide a percentage of 12.5 per dB, capped at 8 dB, which gives 100 %.
        harmonicPercent += (std::min (bassDb, 8.0f) * 12.5f - harmonicPercent) * k;
    }

    // These constants are set on every step for every type. For example, 50 % gives p of about
    // 0.177, a drive of about 1.74 and a bias of about 0.035. offset is the generator's output at
    // zero input, subtracted later.
    tick.p = std::pow (clamp01 (harmonicPercent / 100.0f), 2.5f);
    tick.drive = 1.0f + 4.2f * tick.p;
    tick.bias = 0.2f * tick.p;
    tick.offset = std::tanh (tick.drive * tick.bias);

    // Air at or below 0.01 dB targets no band. 4.5 dB targets a quarter of the full mix gain,
    // about 0.223.
    const float airTarget = airDb < 0.01f ? 0.0f : (airDb / 9.0f) * (airDb / 9.0f) * 0.8912509f;
    airMixGain += (airTarget - airMixGain) * k;
    // Only negative air reaches the cut shelf; positive air glides it back to 0, which is
    // pass-through.
    airCutDb += (std::min (airDb, 0.0f) - airCutDb) * k;
    if (redesign || ! (airCutDb == designedAirCutDb))
    {
        airCutShelf.coefficients.setHighShelf (r, 10000.0, airCutDb);
        designedAirCutDb = airCutDb;
    }
    // The band stays active while its mix gain glides down toward 0 after the air is turned off.
    tick.airActive = airMixGain > 0.000001f || airDb > 0.01f;
}

void EqState::process (float bassDb, float airDb, const EqAirSettings& air, double designRate,
                       float* left, float* right, int numSamples, int bassType, int immediate) noexcept
{
    const double r = designRate;

    // A new type drops the old type's histories and smoothed values, so the new type glides up
    // from zero.
    if (bassType != activeBassType)
    {
        clearBassStates();
        bassSmoothedDb = bassSmoothedNorm = harmonicPercent = 0.0f;
        activeBassType = bassType;
        forgetDesigns();
    }

    // The compressor settings are read on every call, before any step.
    applyAirSettings (air, r);

    float blockMinDb = 0.0f;
    auto run = [&] (int start, int n)
    {
        // With a null left pointer, nothing is filtered, but the steps still advance the glides
        // and the grid.
        if (left == nullptr)
            return;
        for (int done = 0; done < n; done += chunkSize)
        {
            const int m = std::min (chunkSize, n - done);
            processChunk (left + start + done, right != nullptr ? right + start + done : nullptr, m,
                          tick.airActive, tick.drive, tick.bias, tick.offset, tick.p, blockMinDb);
        }
    };

    // One step with k = 1 jumps to the targets. controlPhase does not move, so the grid position
    // is kept for later calls.
    if (immediate != 0)
    {
        step (bassDb, airDb, 1.0f, r);
        run (0, numSamples);
    }
    else
    {
        constexpr int tickLength = controlgrid::tickSamples;
        for (int start = 0; start < numSamples;)
        {
            if (controlPhase == 0)
                step (bassDb, airDb, gridShare, r);
            // Each span ends at the next tick or at the end of the call. From phase 20, a
            // 100-sample call runs 12, 32, 32 and 24 samples and leaves the phase at 24.
            const int n = std::min (numSamples - start, tickLength - controlPhase);
            run (start, n);
            start += n;
            controlPhase = (controlPhase + n) % tickLength;
        }
    }

    // The deepest air reduction over the whole call; it stays 0 when the band is inactive or its
    // compressor is off.
    airCompBlockMinDb = blockMinDb;
}

void EqState::applyAirSettings (const EqAirSettings& air, double r) noexcept
{
    airCompOn = air.compOn;
    airSolo = air.solo;
    airCompThresholdDb = air.thresholdDb;
    // The ratio is floored at 1, and times are floored at 0.001 ms, keeping the exponents finite.
    airCompRatio = std::max (1.0f, air.ratio);
    airCompKneeDb = air.kneeDb;
    airCompAttackCoef = std::exp (-1.0f / (std::max (air.attackMs, 0.001f) * 0.001f * (float) r));
    airCompReleaseCoef = std::exp (-1.0f / (std::max (air.releaseMs, 0.001f) * 0.001f * (float) r));
}

void EqState::renderAirBand (const EqAirSettings& air, double designRate, float* left, float* right, int numSamples) noexcept
{
    // Uses and advances only the band's tilt, low-pass and compressor state; the bass, the cut and
    // the grid are left alone.
    applyAirSettings (air, designRate);
    if (left == nullptr)
        return;

    const int numChannels = right != nullptr ? 2 : 1;
    float* const channels[2] { left, right };
    float band[2][chunkSize];
    float* const bands[2] { band[0], band[1] };
    float blockMinDb = 0.0f;
    for (int done = 0; done < numSamples; done += chunkSize)
    {
        const int m = std::min (chunkSize, numSamples - done);
        float* const chunk[2] { left + done, right != nullptr ? right + done : nullptr };
        airBandChunk (chunk, numChannels, m, bands, blockMinDb);
        for (int ch = 0; ch < numChannels; ++ch)
            std::copy (band[ch], band[ch] + m, channels[ch] + done);
    }
    airCompBlockMinDb = blockMinDb;
}

void EqState::airBandChunk (const float* const* channels, int numChannels, int numSamples, float* const* band,
                            float& blockMinDb) noexcept
{
    // Air band: tilt, normalise, low-pass, trim.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* a = band[ch];
        // The band works on a copy, so processChunk can still mix it into the untouched channels.
        std::copy (channels[ch], channels[ch] + numSamples, a);

        for (auto& section : airTilt)
        {
            // The eleven sections run in series, each with its own history for each channel.
            float x1 = section.x1[ch], y1 = section.y1[ch];
            const float b0 = section.b0, b1 = section.b1, a1 = section.a1;
            for (int n = 0; n < numSamples; ++n)
            {
                const float x = a[n];
                const float y = b0 * x + b1 * x1 - a1 * y1;
                x1 = x;
                y1 = y;
                a[n] = y;
            }
            section.x1[ch] = x1;
            section.y1[ch] = y1;
        }

        float s = airLowPass.s[ch];
        for (int n = 0; n < numSamples; ++n)
        {
            const float x = a[n] * airTiltNorm;
            // In transposed form, s carries b1 * x - a1 * y into the next sample.
            const float y = airLowPass.b0 * x + s;
            s = airLowPass.b1 * x - airLowPass.a1 * y;
            a[n] = y * airBandTrim;
        }
        airLowPass.s[ch] = s;
    }

    // Air compressor, linked over both channels.
    if (airCompOn)
    {
        // The knee is floored so the quadratic branch never divides by zero.
        const float K = std::max (0.001f, airCompKneeDb);
        const float T = airCompThresholdDb;
        // slope is negative: a ratio of 2 gives -0.5, so 6 dB over the threshold above the knee
        // asks for -3 dB.
        const float slope = 1.0f / airCompRatio - 1.0f;
        float lastGainDb = 0.0f, gain = 1.0f;
        float gainDb = airCompGainDb;
        const float attackCoef = airCompAttackCoef, releaseCoef = airCompReleaseCoef;

        for (int n = 0; n < numSamples; ++n)
        {
            // Linked: the louder channel's magnitude sets one gain for both.
            const float d = numChannels == 2 ? std::max (std::abs (band[0][n]), std::abs (band[1][n]))
                                             : std::abs (band[0][n]);
            // The 1e-30 floor keeps the log finite for silent samples.
            const float level = 20.0f * std::log10 (d + 1e-30f);

            float target;
            if (level <= T - K / 2.0f)
                target = 0.0f;
            else if (level >= T + K / 2.0f)
                target = (level - T) * slope;
            else
                target = slope * (level - T + K / 2.0f) * (level - T + K / 2.0f) / (2.0f * K);

            // Coefficients are retention factors. The attack is taken when more reduction is
            // wanted; 0.1 ms at 48 kHz keeps e^(-1/4.8), about 0.81, per sample.
            const float c = gainDb > target ? attackCoef : releaseCoef;
            gainDb = c * gainDb + (1.0f - c) * target;

            // pow runs only when the smoothed gain changes.
            if (gainDb != lastGainDb)
            {
                lastGainDb = gainDb;
                gain = std::pow (10.0f, gainDb / 20.0f);
            }

            for (int ch = 0; ch < numChannels; ++ch)
                band[ch][n] *= gain;
            blockMinDb = std::min (blockMinDb, gainDb);
        }
        airCompGainDb = gainDb;
    }
    else
    {
        // Turning the compressor off resets its gain, so turning it back on starts from 0 dB.
        airCompGainDb = 0.0f;
    }
}

void EqState::processChunk (float* left, float* right, int numSamples, bool airActive,
                            float drive, float bias, float offset, float p, float& blockMinDb) noexcept
{
    const int numChannels = right != nullptr ? 2 : 1;
    float* channels[2] = { left, right };

    // Bass.
    if (activeBassType == 0)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            bassShelf.state[ch].process (bassShelf.coefficients, channels[ch], numSamples);
            bassDip.state[ch].process (bassDip.coefficients, channels[ch], numSamples);
        }
    }
    else if (activeBassType == 1)
    {
        for (int ch = 0; ch < numChannels; ++ch)
        {
            subBell.state[ch].process (subBell.coefficients, channels[ch], numSamples);
            lowBell.state[ch].process (lowBell.coefficients, channels[ch], numSamples);
        }
    }
    else if (harmonicPercent > 0.1f)
    {
        // Worked values: p = 1 gives a scale of 0.69, and p of about 0.177 gives about 0.356.
        const float scale = (1.0f - 0.7f * p) * p * 2.3f;
        for (int n = 0; n < numSamples; ++n)
        {
            // One generator is fed the channel mean, and its output is added equally to both
            // channels. Its filters keep their history while it is skipped below 0.1 %.
            float x = right != nullptr ? (left[n] + right[n]) * 0.5f : left[n];
            x = harmonicHighPass.state.process (harmonicHighPass.coefficients, x);
            x = harmonicShelf.state.process (harmonicShelf.coefficients, x);
            x = harmonicLowPass.state.process (harmonicLowPass.coefficients, x);
            float h = std::tanh ((x + bias) * drive) - offset;
            h = harmonicPostHighPass.state.process (harmonicPostHighPass.coefficients, h);
            h = harmonicPostLowPass.state.process (harmonicPostLowPass.coefficients, h);
            h = h * scale;
            left[n] += h;
            if (right != nullptr)
                right[n] += h;
        }
    }

    // Air cut.
    for (int ch = 0; ch < numChannels; ++ch)
        airCutShelf.state[ch].process (airCutShelf.coefficients, channels[ch], numSamples);

    if (! airActive)
    {
        // Solo with no active band leaves silence.
        if (airSolo)
            for (int ch = 0; ch < numChannels; ++ch)
                std::fill (channels[ch], channels[ch] + numSamples, 0.0f);
        return;
    }

    float band[2][chunkSize];
    float* const bands[2] { band[0], band[1] };
    // The band is taken from the signal after the bass and the cut.
    airBandChunk (channels, numChannels, numSamples, bands, blockMinDb);

    // Mix (or solo).
    for (int ch = 0; ch < numChannels; ++ch)
    {
        float* y = channels[ch];
        const float* a = band[ch];
        if (airSolo)
            for (int n = 0; n < numSamples; ++n)
                y[n] = a[n] * airMixGain;
        else
            for (int n = 0; n < numSamples; ++n)
                y[n] = y[n] + a[n] * airMixGain;
    }
}
