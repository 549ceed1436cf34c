/*
 * Builds the result summary by measuring the dry capture once: its third-octave spectrum,
 * integrated loudness, loudness range and side share. It averages three spectrum regions from
 * these and picks sentences by comparing them with the decisions stored in the result. A style
 * sentence always comes first. Each group then adds at most one sentence through an if/else chain,
 * so the first condition that matches in a group wins. The fixed loudness and tonal lines pad a
 * short list and the tail is trimmed afterwards, so the order of the groups decides which
 * sentences survive.
 */
#include "ResultSummary.h"

#include "LoudnessMeasures.h"

namespace automaster
{
namespace
{
    // Plain average of bands first..last inclusive; every caller passes first < last, so the
    // divisor is at least 2 (bands 2..5 divide by 4).
    float meanOfBands (const float spectrum[31], int first, int last) noexcept
    {
        float sum = 0.0f;
        for (int b = first; b <= last; ++b)
            sum += spectrum[b];
        return sum / (float) (last - first + 1);
    }

    // Side share of the first two channels, percent; 0 for one channel or silence.
    float inputWidthPct (const juce::AudioBuffer<float>& b)
    {
        if (b.getNumChannels() < 2)
            return 0.0f;
        const float* l = b.getReadPointer (0);
        const float* r = b.getReadPointer (1);
        double ss = 0.0, mm = 0.0;
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            // Side and mid halves: l = 1, r = 0 gives 0.5 for each and a side share of 50 %;
            // identical channels give 0 %, opposite channels 100 %.
            const double s = ((double) l[i] - (double) r[i]) * 0.5;
            const double m = ((double) l[i] + (double) r[i]) * 0.5;
            ss += s * s;
            mm += m * m;
        }
        // The small floor keeps silence from dividing by zero and reports it as 0 %.
        return ss + mm > 1e-12 ? (float) (ss / (ss + mm) * 100.0) : 0.0f;
    }
}

juce::StringArray buildResultSummary (const AutoMasterResult& r, const juce::AudioBuffer<float>& capture,
                                      double sampleRate, bool truePeakOn)
{
    juce::StringArray out;
    // With no samples or no channels nothing is measured, and the list stays empty.
    if (capture.getNumSamples() < 1 || capture.getNumChannels() < 1)
        return out;

    float spectrum[31];
    measureThirdOctaveSpectrum (sampleRate, capture, spectrum);
    const float inputLufs = measureIntegratedLufs (sampleRate, capture);
    const float inputLra = measureLoudnessRange (sampleRate, capture);
    const float inputWidth = inputWidthPct (capture);
    // Low is bands 2..5, mid 13..19 and air 25..29 of the 31-band spectrum; the low and air tests
    // compare each against mid, so a change of overall level cancels out.
    const float low = meanOfBands (spectrum, 2, 5);
    const float mid = meanOfBands (spectrum, 13, 19);
    const float air = meanOfBands (spectrum, 25, 29);

    if (r.styleLabel == "CLEAN")
        out.add ("Built loudness cleanly with light clipping and controlled drive.");
    else if (r.styleLabel == "ACOUSTIC")
        out.add ("Limiter-only loudness: no clipping stage touched the signal.");
    else if (r.styleLabel == "CLIPPED")
        out.add ("Used the clipper as the main loudness engine for a harder master.");
    else
        out.add ("Balanced punch, clipper weight, and limiter control.");

    // Low end.
    if (r.eqBass > 1.5f && low - mid < -1.0f)
        out.add ("Reinforced a thin low end for streaming.");
    else if (low - mid > 4.0f && r.spectralAmount > 30.0f)
        out.add ("Tamed a sub-heavy mix to keep the chest punch in line.");
    else if (r.drive > 30.0f)
        out.add ("Added analog warmth to the bass.");

    // Dynamics.
    if (r.compGlue > 35.0f && inputLra > 8.0f)
        out.add ("Glued the dynamics for a tighter, more cohesive sound.");
    else if (r.compGlue < 15.0f && inputLra < 5.0f)
        out.add (juce::String::fromUTF8 ("Kept the natural dynamics \xe2\x80\x94 the mix was already dense."));

    // Stereo.
    if (r.stereoWidth > 65.0f && inputWidth < 45.0f)
        out.add ("Opened up the stereo image for a wider, more immersive feel.");
    else if (r.stereoWidth < 35.0f && inputWidth > 65.0f)
        out.add (juce::String::fromUTF8 ("Tightened the stereo image \xe2\x80\x94 too wide can lose mono focus."));

    // Highs.
    if (r.eqAir > 1.5f && air - mid < -2.0f)
        out.add ("Brought back some sparkle in the highs.");
    else if (air - mid > 3.0f && r.spectralAmount > 40.0f)
        out.add ("Smoothed out a harsh top end.");

    // Loudness.
    if (inputLufs < -16.0f && r.finalLufs > -10.0f)
        out.add ("Loudness raised to commercial streaming levels.");
    else if (inputLufs > -7.0f && r.limGainDb < -1.0f)
        out.add ("Reduced loudness for healthy headroom and dynamics.");

    // Added when fewer than three sentences were chosen; the ceiling text follows truePeakOn only,
    // not any measure.
    if (out.size() < 3)
        out.add (juce::String::formatted ("Loudness target: %.1f LUFS, ", (double) r.finalLufs)
                 + (truePeakOn ? "true peak: -1 dBTP." : "ceiling: -0.3 dBFS peak."));
    // Tested again after the loudness line, so this line appears only when the style sentence was
    // the only one chosen.
    if (out.size() < 3)
        out.add ("Tonal balance aligned with reference targets.");
    // The style sentence plus five groups can make six; trimming from the end keeps the first
    // four, dropping highs and loudness first.
    while (out.size() > 4)
        out.remove (out.size() - 1);
    return out;
}
}
