/*
 * Holds the true-peak stage's detector and gain computer. A detector kernel is built once and
 * shared, and intervalPeak applies it to a 64-sample window to get the largest absolute reading of
 * one interval. prepare derives the delay, the smoothing length B and the release coefficient from
 * the rate, sizes the power-of-two history and rings, and resets them through prime. For each
 * sample, process then stores the input, reads one interval on each channel, and holds that peak
 * over five intervals to form a need. The need passes through a running minimum, a release and two
 * B-long averages before the gain scales the sample leaving the delay line.
 */
#include "LimiterTruePeak.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    constexpr int taps = TruePeakStage::taps;
    constexpr int lanes = TruePeakStage::lanes;
    constexpr int points = TruePeakStage::points;

    // The broadcast 4x true-peak meter's interpolator: four phases of twelve
    // taps, phase p applied to x[n - 11 .. n] giving the value at
    // n - 6 + (2p + 1) / 8.
    constexpr double meterPhases[4][12] = {
        { 0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
          0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500 },
        { -0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
          0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375 },
        { -0.0189208984375, 0.0330810546875, -0.0582275390625, 0.1015625000000, -0.2003173828125, 0.7797851562500,
          0.4650878906250, -0.1665039062500, 0.0891113281250, -0.0517578125000, 0.0292968750000, -0.0291748046875 },
        { -0.0083007812500, 0.0148925781250, -0.0266113281250, 0.0476074218750, -0.1022949218750, 0.9721679687500,
          0.1373291015625, -0.0594482421875, 0.0332031250000, -0.0196533203125, 0.0109863281250, 0.0017089843750 },
    };

    // Sums the power series of I0. Each term is the previous one times (v / 2k)^2, so term k
    // equals (v/2)^(2k) / (k!)^2. The series stops after 39 terms.
    double besselI0 (double v) noexcept
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            term *= (v / (2.0 * k)) * (v / (2.0 * k));
            sum += term;
        }
        return sum;
    }

    // coefficients[k][lane]: the weight of window[k] (the sample at
    // c - taps/2 + 1 + k, c = window[taps / 2 - 1]) in each reading of the
    // interval [c, c + 1): lanes 0..6 the reconstruction at c + j/8, j = 1..7;
    // lanes 7..10 the meter's four points; lane 11 the sample c itself.
    struct DetectorKernel
    {
        alignas (16) float coefficients[taps][lanes] {};

        DetectorKernel()
        {
            constexpr double pi = 3.141592653589793;
            constexpr int centre = taps / 2 - 1;
            const double beta = 6.0;
            // With 64 taps, halfSpan is 32.5. t runs from -31.875 to 31.875, so u stays inside
            // ±0.981 and the window's square root never clamps.
            const double halfSpan = taps / 2 + 0.5;

            for (int j = 1; j < points; ++j)
            {
                double w[taps], sum = 0.0;
                for (int k = 0; k < taps; ++k)
                {
                    // j is 1..7, so t is never an integer and the sinc never divides by zero.
                    const double t = (k - centre) - j / (double) points;
                    const double s = std::sin (pi * t) / (pi * t);
                    const double u = t / halfSpan;
                    w[k] = s * besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - u * u))) / besselI0 (beta);
                    sum += w[k];
                }
                for (int k = 0; k < taps; ++k)
                    coefficients[k][j - 1] = (float) (w[k] / sum);   // unity at DC
            }

            // Meter phase p at c + (2p + 1) / 8 takes x[c - 5 .. c + 6]; its
            // tap i weighs x[c + 6 - i].
            for (int p = 0; p < 4; ++p)
                for (int i = 0; i < 12; ++i)
                    coefficients[centre + 6 - i][points - 1 + p] = (float) meterPhases[p][i];

            coefficients[centre][points + 3] = 1.0f;
        }
    };

    // The function-local static is constructed on the first call, once for every stage. C++ makes
    // that initialisation thread-safe.
    const DetectorKernel& detectorKernel()
    {
        static const DetectorKernel kernel;
        return kernel;
    }

   #if defined(__GNUC__) || defined(__clang__)
    typedef float Lanes __attribute__ ((vector_size (16)));

    inline Lanes loadLanes (const float* p) noexcept
    {
        Lanes v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    inline Lanes absLanes (Lanes v) noexcept
    {
        // Comparing vectors gives a per-lane mask, and the ternary then selects per lane, which
        // yields a lane-wise absolute value.
        return v < 0.0f ? -v : v;
    }
   #endif
}

float TruePeakStage::intervalPeak (const float* window) noexcept
{
    const auto& c = detectorKernel().coefficients;
   #if defined(__GNUC__) || defined(__clang__)
    // The 12 lanes form 3 groups of four floats. Each kernel row is 48 bytes, so every group
    // starts on a 16-byte boundary, though the memcpy load does not depend on that.
    constexpr int groups = lanes / 4;
    Lanes acc[groups] {};
    for (int k = 0; k < taps; ++k)
    {
        const float x = window[k];
        for (int g = 0; g < groups; ++g)
            acc[g] += loadLanes (c[k] + 4 * g) * x;
    }
    Lanes m = absLanes (acc[0]);
    for (int g = 1; g < groups; ++g)
    {
        const Lanes a = absLanes (acc[g]);
        m = m < a ? a : m;
    }
    // Both branches return the largest absolute value among all 12 lane sums, which is never
    // negative.
    return std::max (std::max (m[0], m[1]), std::max (m[2], m[3]));
   #else
    float acc[lanes] {};
    for (int k = 0; k < taps; ++k)
        for (int l = 0; l < lanes; ++l)
            acc[l] += c[k][l] * window[k];
    float m = 0.0f;
    for (float v : acc)
        m = std::max (m, std::abs (v));
    return m;
   #endif
}

int TruePeakStage::smoothingFor (double sampleRate) noexcept
{
    // B is 0.5 ms rounded: 48 kHz gives 24, 44.1 kHz gives 22, 8 kHz gives 4, raised to 8, and 384
    // kHz gives 192, capped at 128. A rate of zero or less counts as 48 kHz.
    const int b = (int) std::lround (0.0005 * (sampleRate > 0.0 ? sampleRate : 48000.0));
    return std::clamp (b, 8, 128);
}

void TruePeakStage::prepare (double sampleRate)
{
    detectorKernel();   // built here rather than on the audio thread

    const double rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    smoothing = smoothingFor (rate);
    delay = delayFor (rate);
    // This is a one-pole step for a 5 ms time constant. At 48 kHz it is 1 - exp(-1/240), about
    // 0.00416.
    releaseCoefficient = (float) (1.0 - std::exp (-1.0 / (0.005 * rate)));

    // The history must hold delay + taps + 1 samples, rounded up to a power of two so that
    // wrapping is a mask. At 48 kHz the delay is 80, so 145 rounds up to 256, and each doubled
    // vector holds 512 floats.
    historySize = 1;
    while (historySize < delay + taps + 1)
        historySize <<= 1;
    historyL.assign ((size_t) (2 * historySize), 0.0f);
    historyR.assign ((size_t) (2 * historySize), 0.0f);

    // The rings must hold at least 2B values so that the 2B - 1 needs fit. B = 24 gives 64 and a
    // mask of 63.
    int ring = 1;
    while (ring < 2 * smoothing)
        ring <<= 1;
    ringMask = ring - 1;
    needs.assign ((size_t) ring, 1.0f);
    released.assign ((size_t) ring, 1.0f);
    averaged.assign ((size_t) ring, 1.0f);

    prime();
    // prime sets primed, so it is cleared again here, and a freshly prepared stage reports itself
    // not primed.
    primed = false;
}

void TruePeakStage::prime() noexcept
{
    std::fill (historyL.begin(), historyL.end(), 0.0f);
    std::fill (historyR.begin(), historyR.end(), 0.0f);
    historyIndex = 0;
    std::fill (std::begin (intervalPeaks), std::end (intervalPeaks), 0.0f);
    intervalIndex = 0;
    std::fill (needs.begin(), needs.end(), 1.0f);
    std::fill (released.begin(), released.end(), 1.0f);
    std::fill (averaged.begin(), averaged.end(), 1.0f);
    ringIndex = 0;
    lastReleased = 1.0f;
    primed = true;
}

void TruePeakStage::process (float* left, float* right, int numSamples, float ceiling) noexcept
{
    // An unprepared stage, or one given a null left channel, leaves the audio untouched.
    if (historySize == 0 || left == nullptr)
        return;

    const float threshold = ceiling * 0.9772372f;   // 0.2 dB under the ceiling
    const int b = smoothing;
    const int minimumWidth = 2 * b - 1;
    const int historyMask = historySize - 1;
    constexpr int holdWidth = 2 * holdHalfWidth + 1;

    for (int n = 0; n < numSamples; ++n)
    {
        // 1. The newest sample into the history (twice, so windows are contiguous).
        const float xl = left[n];
        const float xr = right != nullptr ? right[n] : 0.0f;
        historyL[(size_t) historyIndex] = historyL[(size_t) (historyIndex + historySize)] = xl;
        historyR[(size_t) historyIndex] = historyR[(size_t) (historyIndex + historySize)] = xr;

        // 2. The interval detectorDelay samples back: its window ends at the newest sample.
        const int windowStart = (historyIndex - (taps - 1) + historySize) & historyMask;
        float peak = intervalPeak (historyL.data() + windowStart);
        if (right != nullptr)
            peak = std::max (peak, intervalPeak (historyR.data() + windowStart));

        // 3. The need of the sample two intervals further back: the largest
        //    peak within two samples of it.
        intervalPeaks[intervalIndex] = peak;
        intervalIndex = intervalIndex + 1 == holdWidth ? 0 : intervalIndex + 1;
        // Every sample, the loop rescans all five slots to find the largest peak of the last five
        // intervals.
        float held = intervalPeaks[0];
        for (int k = 1; k < holdWidth; ++k)
            held = std::max (held, intervalPeaks[k]);
        // With a ceiling of 1, the threshold is about 0.977, so a held peak of 1.2 gives a need of
        // about 0.814. A held peak of 0 gives 1 and never divides.
        const float need = held > threshold ? threshold / held : 1.0f;

        // 4. Minimum over the last 2B - 1 needs, released, then two averages over B.
        needs[(size_t) ringIndex] = need;
        float lowest = need;
        for (int k = 1; k < minimumWidth; ++k)
            lowest = std::min (lowest, needs[(size_t) ((ringIndex - k) & ringMask)]);

        // Each sample, the released value moves a fraction releaseCoefficient of the way towards 1
        // but never above the current minimum. Drops therefore take effect at once, and recovery
        // is exponential.
        const float recovering = lastReleased + (1.0f - lastReleased) * releaseCoefficient;
        lastReleased = std::min (lowest, recovering);
        released[(size_t) ringIndex] = lastReleased;

        float sum = 0.0f;
        for (int k = 0; k < b; ++k)
            sum += released[(size_t) ((ringIndex - k) & ringMask)];
        averaged[(size_t) ringIndex] = sum / (float) b;

        sum = 0.0f;
        for (int k = 0; k < b; ++k)
            sum += averaged[(size_t) ((ringIndex - k) & ringMask)];
        // Both averages are of values at or under 1; the clamp only removes rounding above 1.
        const float gain = std::min (sum / (float) b, 1.0f);   // exactly 1 over a run of ones
        ringIndex = (ringIndex + 1) & ringMask;

        // 5. The delayed sample leaves with its gain.
        const int out = (historyIndex - delay + historySize) & historyMask;
        left[n] = historyL[(size_t) out] * gain;
        if (right != nullptr)
            right[n] = historyR[(size_t) out] * gain;

        historyIndex = (historyIndex + 1) & historyMask;
    }
}
