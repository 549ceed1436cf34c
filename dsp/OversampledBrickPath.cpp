/*
 * Runs the lookahead brick-wall limiter on 4x samples. Each pair is written into the stereo rings,
 * and the loudest value over the window ending at it drives a slewed, kernel-smoothed gain. That
 * gain, clamped so the pair leaving the window stays within full scale, is applied to the pair
 * written window samples earlier. The window peak comes either from a plain scan or from the
 * incremental search, which is rebuilt whenever it no longer matches the rings.
 */
#include "OversampledBrickPath.h"

void OversampledBrickPath::reset() noexcept
{
    std::fill (ringL.begin(), ringL.end(), 0.0f);
    std::fill (ringR.begin(), ringR.end(), 0.0f);
    writeIndex = 0;
    window = 8;
    slewDb = gainDb = 0.0f;
    std::fill (std::begin (history), std::end (history), 0.0f);
    historyIndex = 0;
    windowPeak.invalidate();
}

float OversampledBrickPath::scanWindow (int w) const noexcept
{
    float m = 0.0f;
    // Covers window + 1 positions, from w - window through w, so a window of 8 reads 9 slots.
    for (int k = 0; k <= window; ++k)
    {
        const auto pos = (size_t) ((w - window + k) & ringMask);
        m = std::max (m, std::max (std::abs (ringL[pos]), std::abs (ringR[pos])));
    }
    return m;
}

float OversampledBrickPath::process (float* left, float* right, int numSamples, int lookahead,
                                     const LimiterShape& shape, LimiterRelease& release, bool dualRelease,
                                     float ceiling) noexcept
{
    if (window != 4 * lookahead)
        window = windowFor (lookahead);

    auto valueAt = [this] (int pos) noexcept
    {
        return std::max (std::abs (ringL[(size_t) pos]), std::abs (ringR[(size_t) pos]));
    };

    for (int i = 0; i < numSamples; ++i)
    {
        const int w = writeIndex;
        const bool current = windowPeak.isCurrent (w, window, 0, false) && windowPeak.headsAgree (valueAt);

        ringL[(size_t) w] = left[i];
        ringR[(size_t) w] = right[i];
        // The pair leaving the window: a window of 8 delays by 8 4x samples, which is 2 at the
        // base rate.
        const int r = (w - window) & ringMask;

        const float rate = limiterlaw::slewRate (slewDb, shape.knee, limiterlaw::modernSlewFloor, shape.attackCap);
        const float step = rate * 0.25f;

        float m;
        if (plainScan)
        {
            windowPeak.invalidate();
            m = scanWindow (w);
        }
        else
        {
            if (! current)
                windowPeak.rebuild (w, window, 0, false, valueAt);
            m = windowPeak.step (valueAt (w), 0.0f);
        }

        slewDb = limiterlaw::slewToward (slewDb, limiterlaw::gainForPeak (m), step);
        float g = limiterlaw::kernelSmooth (shape, history, historyIndex, slewDb);

        const float dL = ringL[(size_t) r];
        const float dR = ringR[(size_t) r];
        const float q = std::max (std::abs (dL), std::abs (dR));
        // Caps the gain so this delayed pair cannot exceed full scale: q = 1.5 allows at most
        // -3.52 dB.
        if (q > 1.0f)
            g = std::min (g, -20.0f * std::log10 (q));
        g = std::min (g, 0.0f);

        gainDb = release.process (g, dualRelease, false);
        writeIndex = (w + 1) & ringMask;

        const float k = limiterlaw::dbToGain (gainDb) * ceiling;
        left[i] = dL * k;
        right[i] = dR * k;
    }

    return gainDb;
}
