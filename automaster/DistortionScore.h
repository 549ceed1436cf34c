#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

// Judges of a clipped or limited render against the signal before that stage:
// the distortion score (new energy in exposed bands, roughness around held
// partials, time flat against the ceiling), the two low-band probe metrics and
// the limiter detector. Each call allocates its own scratch and keeps nothing.
namespace automaster
{
    struct DistortionScore
    {
        float score = 0.0f;        // bandsP95 + roughP95
        float maxScore = 0.0f;     // bandsMax + roughMax
        float bandsP95 = 0.0f;
        float bandsMax = 0.0f;
        float roughP95 = 0.0f;
        float roughMax = 0.0f;
        float peak = 0.0f;         // bandsTop3 + roughTop3
        float bandsTop3 = 0.0f;
        float roughTop3 = 0.0f;
        float bandsWorstTime = 0.0f;
        float roughWorstTime = 0.0f;
        int32_t plateauSamples = 0;
    };

    // The clipper's own output ceiling, for judging clipper renders.
    constexpr float clipperScoreCeiling = 0.98855f;

    // candidate against reference over their common channels and length;
    // ceiling is the judged stage's linear output ceiling. All zero below 2048
    // samples or without channels.
    DistortionScore scoreDistortion (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& candidate,
                                     double sampleRate, float ceiling);

    // What the score reads of the reference alone, analysed once for the many
    // candidates a search judges against one reference. The score of a
    // candidate against it is the score against the reference buffer itself;
    // a candidate must have at least the reference's length and channels
    // (a shorter one scores 0).
    struct DistortionReference;
    std::shared_ptr<const DistortionReference> analyseDistortionReference (const juce::AudioBuffer<float>& reference,
                                                                           double sampleRate);
    DistortionScore scoreDistortion (const DistortionReference& reference, const juce::AudioBuffer<float>& candidate,
                                     double sampleRate, float ceiling);

    // Modulation depth (20..200 Hz) of an envelope over [from, to), relative to
    // its mean; 0 for under 20 ms.
    float measureRoughness (const float* begin, const float* end, int from, int to, double sampleRate);

    // Mean dB by which the 300..3000 Hz band dips in the 100 ms after each hit
    // against its level 120..20 ms before; 0 when no hit counts.
    float bandEnvelopeMetric (const float* begin, const float* end, const std::vector<int>& hits, double sampleRate);

    struct LimiterScore
    {
        float score = 0.0f;
        float worstWindows = 0.0f;   // mean of the three worst window values
    };

    // The limiter detector: processed against gain x source, sample for
    // sample (the caller aligns the render first). Fast gain dips, high-band
    // envelope spread and rise, and the share of samples at the ceiling.
    LimiterScore scoreLimiterCandidate (const juce::AudioBuffer<float>& processed, const juce::AudioBuffer<float>& source,
                                        float gain, double sampleRate, float ceiling);

    // The element of index trunc((n - 1) p / 100) in ascending order (v is reordered).
    float selectPercentile (std::vector<float>& v, double p);
}
