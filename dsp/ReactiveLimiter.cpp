/*
 * Implements the reactive limiter's per-sample work at the 4x rate. configure turns the parameters
 * into per-sample slopes and one-pole coefficients. processOversampled feeds each pair through the
 * rings, a detector and a crest-driven release scaling, then through one linked or two per-channel
 * controllers, each running softKneeLimiterGain. It then clamps or soft-clips to the ceiling and
 * reports the deepest reduction. Controller state persists across calls until reset.
 */
#include "ReactiveLimiter.h"

#include <cmath>

void ReactiveLimiter::reset() noexcept
{
    highPassState[0] = highPassState[1] = 0.0f;
    crestAverage = 0.0f;
    linked = {};
    perChannel[0] = perChannel[1] = {};
    lastReductionDb = 0.0f;
}

void ReactiveLimiter::configure (double rate, const Parameters& p) noexcept
{
    const float rate4 = 4.0f * (float) rate;
    auto& s = settings;

    // modeIndex 0..2 becomes mode 1..3, and out-of-range indices clamp to the ends.
    s.mode = std::clamp (p.modeIndex, 0, 2) + 1;
    const float f = s.mode == 3 ? 0.3f : 1.0f;
    // Times are in 4x samples, at least 1: at 48 kHz an attack of 5.1 ms is 979.2 samples, or
    // 293.76 in mode 3.
    const float na = std::max (1.0f, p.attackMs * 0.001f * rate4 * f);
    const float nr = std::max (1.0f, p.releaseMs * 0.001f * rate4 * f);
    // The slopes move 20 dB over the given time (mode 1); the coefficients are one-pole steps with
    // that time constant (modes 2 and 3).
    s.attackSlope = 20.0f / na;
    s.releaseSlope = 20.0f / nr;
    s.attackCoef = 1.0f - std::exp (-1.0f / na);
    s.releaseCoef = 1.0f - std::exp (-1.0f / nr);

    s.jerk = std::clamp (p.jerkPercent / 100.0f, 0.0f, 1.0f);
    // A knee of 0..100% maps to 0..6 dB.
    s.kneeWidthDb = std::clamp (p.kneePercent / 100.0f, 0.0f, 1.0f) * 6.0f;

    s.hold = p.hold;
    // A hold of 0.01 ms or less gives a coefficient of 1, so the held value follows a falling
    // detector at once.
    s.holdCoef = p.holdMs > 0.01f ? 1.0f - std::exp (-1.0f / std::max (1.0f, p.holdMs * rate4 * 0.001f)) : 1.0f;

    s.autoRelease = p.autoRelease;
    s.autoReleaseAmount = p.autoReleasePercent * 0.01f;
    // The crest average's time constant is 50 ms.
    s.averageCoef = 1.0f - std::exp (-1.0f / (rate4 * 0.05f));

    s.softClip = p.softClip;
    const float knee = p.clipKneePercent * 0.01f;
    // The clip knee is kept within 0.3..0.95 of the ceiling, so the tanh's division by 1 - knee
    // never meets zero.
    s.clipKnee = knee < 0.3f ? 0.3f : std::min (knee, 0.95f);

    s.detectorHighPass = p.detectorHighPass;
    // The detector's corner stays below 0.45 x the 4x rate whatever the setting.
    const float hz = std::min (p.detectorHighPassHz, 0.45f * rate4);
    // This is the one-pole coefficient of the detector's low part: 60 Hz at a 4x rate of 192 kHz
    // gives about 0.00196.
    s.highPassCoef = 1.0f - std::exp (-2.0f * 3.14159265f * hz / rate4);

    s.link = p.linkPercent * 0.01f;
    s.anticipation = p.anticipation;
    // 0% gives 1, so the slope follows each difference at once; 100% gives 0.1.
    s.anticipationSmooth = 1.0f - 0.9f * p.anticipationSmoothPercent / 100.0f;

    s.bypassController = p.bypassController;
    s.bypassClip = p.bypassClip;
}

float ReactiveLimiter::softKneeLimiterGain (ControllerState& c, float releaseMultiplier, float v) const noexcept
{
    const auto& s = settings;

    // 1. Hold.
    const float h = (s.hold && v < c.hold) ? c.hold + (v - c.hold) * s.holdCoef : v;
    c.hold = h;

    // 2. Anticipation.
    float x = h;
    if (s.mode != 1)
    {
        c.slope += ((h - c.previous) - c.slope) * s.anticipationSmooth;
        // Anticipation only pushes the level up while it rises; a falling slope leaves h as it is.
        x = std::max (h + s.anticipation * c.slope, h);
    }
    c.previous = h;

    // 3.-4. Soft knee around 0 dBFS, infinite ratio.
    const float level = x > 1e-9f ? 20.0f * std::log10 (x) : -120.0f;
    const float w = s.kneeWidthDb;
    float target;
    if (w <= 0.01f)
    {
        target = level > 0.0f ? -level : 0.0f;
    }
    else
    {
        const float half = w / 2.0f;
        if (level <= -half)
            target = 0.0f;
        else if (level >= half)
            target = -level;
        else
            target = -(level + half) * (level + half) / (2.0f * w);
    }

    // 5. Smooth modes.
    if (s.mode != 1)
    {
        const float r = std::min (s.releaseCoef * releaseMultiplier, 1.0f);
        // Two cascaded one-poles: attack applies when the gain must fall, and release (times the
        // auto-release multiplier, capped at 1) when it may rise.
        c.gain1 += (target - c.gain1) * (c.gain1 > target ? s.attackCoef : r);
        c.gain2 += (c.gain1 - c.gain2) * (c.gain2 > c.gain1 ? s.attackCoef : r);
        c.gain2 = std::min (c.gain2, 0.0f);
        return c.gain2;
    }

    // 6. Discrete: slew and jerk limited.
    const float releaseRate = s.releaseSlope * releaseMultiplier;
    const float d = target - c.gain1;
    const float wanted = d < 0.0f ? std::max (d, -s.attackSlope) : std::min (d, releaseRate);
    // The step may change by at most slope / (80 x jerk + 1) per sample, so a jerk of 30% divides
    // the slope by 25.
    const float jerkLimit = (d < 0.0f ? s.attackSlope : releaseRate) / (s.jerk * 80.0f + 1.0f);
    const float step = c.lastStep + std::clamp (wanted - c.lastStep, -jerkLimit, jerkLimit);
    c.lastStep = step;

    const float g = c.gain1 + step;
    // Overshooting the target snaps onto it and clears the step, so no leftover step carries past
    // the target.
    if ((d < 0.0f && g < target) || (d > 0.0f && g > target))
    {
        c.gain1 = std::min (target, 0.0f);
        c.lastStep = 0.0f;
    }
    else
    {
        // Clamped at 0 dB so the controller never boosts.
        c.gain1 = std::min (g, 0.0f);
    }
    return c.gain1;
}

float ReactiveLimiter::processOversampled (float* left, float* right, int numSamples, float ceiling, bool delta,
                                           OversampledBrickPath& rings) noexcept
{
    const auto& s = settings;
    float blockMin = 0.0f;

    for (int i = 0; i < numSamples; ++i)
    {
        // 1. Through the rings with a window of 0.
        rings.passThrough (left[i], right[i]);
        const float xL = left[i];
        const float xR = right[i];

        // 2. Detector.
        float dL = xL, dR = xR;
        if (s.detectorHighPass)
        {
            // Subtracting a one-pole low-pass leaves a high-passed detector; the audio itself is
            // not filtered.
            highPassState[0] += s.highPassCoef * (xL - highPassState[0]);
            highPassState[1] += s.highPassCoef * (xR - highPassState[1]);
            dL = xL - highPassState[0];
            dR = xR - highPassState[1];
        }
        const float peak = std::max (std::abs (dL), std::abs (dR));

        // 3. Crest average and auto release.
        crestAverage += (peak - crestAverage) * s.averageCoef;
        float multiplier = 1.0f;
        if (s.autoRelease)
        {
            // crest is how far the peak exceeds its average, clamped to 0..1. The multiplier then
            // runs from 1 / (2a + 1) up to a + 1: with 50% that is 0.5 on steady material and up
            // to 1.5 on transients.
            const float crest = std::clamp (peak / std::max (crestAverage, 1e-6f) - 1.0f, 0.0f, 1.0f);
            const float base = 1.0f / (2.0f * s.autoReleaseAmount + 1.0f);
            multiplier = base + ((s.autoReleaseAmount + 1.0f) - base) * crest;
        }

        // 4.-5. Controller.
        float gL = 0.0f, gR = 0.0f;
        const bool linkedDetector = s.link >= 0.995f;
        if (s.bypassController)
        {
            // When bypassed, every controller is cleared so it restarts from 0 dB once enabled
            // again, and the gain stays at 0 dB.
            for (auto* c : { &linked, &perChannel[0], &perChannel[1] })
                c->gain1 = c->gain2 = c->lastStep = 0.0f;
        }
        else if (linkedDetector)
        {
            gL = gR = softKneeLimiterGain (linked, multiplier, peak);
        }
        else
        {
            // Each channel blends its own level with the shared peak by the link amount, so a link
            // of 0.5 weighs them equally.
            gL = softKneeLimiterGain (perChannel[0], multiplier, std::abs (dL) * (1.0f - s.link) + peak * s.link);
            gR = softKneeLimiterGain (perChannel[1], multiplier, std::abs (dR) * (1.0f - s.link) + peak * s.link);
        }
        gL = std::min (gL, 0.0f);
        gR = std::min (gR, 0.0f);

        // 6. Instantaneous clamp when neither clip option is in use.
        if (! s.bypassClip && ! s.softClip)
        {
            if (linkedDetector)
            {
                // When linked, one clamp from the louder channel keeps both gains equal; otherwise
                // each channel is clamped on its own. -20 log10(q) brings |x| down to 1 before the
                // ceiling is applied.
                const float q = std::max (std::abs (xL), std::abs (xR));
                if (q > 1.0f)
                {
                    const float c = -20.0f * std::log10 (q);
                    gL = std::min (gL, c);
                    gR = std::min (gR, c);
                }
            }
            else
            {
                if (std::abs (xL) > 1.0f)
                    gL = std::min (gL, -20.0f * std::log10 (std::abs (xL)));
                if (std::abs (xR) > 1.0f)
                    gR = std::min (gR, -20.0f * std::log10 (std::abs (xR)));
            }
        }

        // 7. Gain and ceiling.
        const float kL = limiterlaw::dbToGain (gL);
        // Equal gains share one dB-to-gain conversion.
        const float kR = gR == gL ? kL : limiterlaw::dbToGain (gR);
        float yL = xL * kL * ceiling;
        float yR = xR * kR * ceiling;

        // 8. Soft clip.
        float clipDb = 0.0f;
        if (s.softClip && ! s.bypassClip)
        {
            const float before = std::max (std::abs (yL), std::abs (yR));
            const float knee = s.clipKnee;
            auto shape = [ceiling, knee] (float y) noexcept
            {
                float u = y / ceiling;
                const float a = std::abs (u);
                if (a > knee)
                    u = (u < 0.0f ? -1.0f : 1.0f) * (knee + (1.0f - knee) * std::tanh ((a - knee) / (1.0f - knee)));
                return u * ceiling;
            };
            yL = shape (yL);
            yR = shape (yR);
            const float after = std::max (std::abs (yL), std::abs (yR));
            // The clip's own reduction is measured on the louder channel before and after;
            // near-silent samples add nothing.
            if (before > 1e-9f && after > 1e-9f)
                clipDb = std::min (20.0f * std::log10 (after / before), 0.0f);
        }

        // 9. Reduction.
        lastReductionDb = std::min (gL, gR) + clipDb;
        blockMin = std::min (blockMin, lastReductionDb);

        // 10. Delta: what the limiter removes.
        if (delta)
        {
            // The delta output is the input at the ceiling's scale minus the limited signal.
            yL = xL * ceiling - yL;
            yR = xR * ceiling - yR;
        }

        left[i] = yL;
        right[i] = yR;
    }

    // blockMin starts at 0, so a block that never reduces reports 0 dB.
    return blockMin;
}
