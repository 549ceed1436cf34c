#pragma once

#include <cstdint>

// Second-order coefficients of the EQ (a0 normalised to 1).
struct EqBiquad
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

    bool isPassThrough() const noexcept
    {
        return b0 == 1.0f && b1 == 0.0f && b2 == 0.0f && a1 == 0.0f && a2 == 0.0f;
    }

    // Designs; a gain below 0.01 dB in magnitude gives pass-through.
    void setLowShelf (double sampleRate, double hz, double gainDb, double q) noexcept;
    void setHighShelf (double sampleRate, double hz, double gainDb) noexcept;
    void setBell (double sampleRate, double hz, double gainDb, double q) noexcept;
    void setLowPass (double sampleRate, double hz) noexcept;
    void setHighPass (double sampleRate, double hz) noexcept;
};

// Direct-form-I history of one channel.
struct EqBiquadState
{
    float x1 = 0.0f, x2 = 0.0f, y1 = 0.0f, y2 = 0.0f;

    inline float process (const EqBiquad& c, float x) noexcept
    {
        const float y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1; x1 = x;
        y2 = y1; y1 = y;
        return y;
    }

    // A run of samples in place. A pass-through filter leaves them untouched
    // and only takes their history, which is what running it would give.
    void process (const EqBiquad& c, float* samples, int numSamples) noexcept;
};

struct EqStereoFilter
{
    EqBiquad coefficients;
    EqBiquadState state[2];
};

struct EqMonoFilter
{
    EqBiquad coefficients;
    EqBiquadState state;
};

// First-order section of the air tilt: y = b0 x + b1 x1 - a1 y1.
struct AirTiltSection
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    float x1[2] {}, y1[2] {};
};

// First-order low-pass of the air band, transposed direct form II.
struct AirLowPass
{
    float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    float s[2] {};
};

// What the air compressor reads from the parameters at every call.
struct EqAirSettings
{
    bool compOn = true;
    bool solo = false;
    float thresholdDb = -12.0f;
    float ratio = 2.0f;
    float kneeDb = 24.0f;
    float attackMs = 0.1f;
    float releaseMs = 69.0f;
};

// The EQ: Bass (shelf, bells or a harmonic generator, by type), Air (a 10 kHz
// cut shelf, or a parallel tilted air band with its own compressor).
struct EqState
{
    EqStereoFilter bassShelf, bassDip;
    EqStereoFilter subBell, lowBell;
    EqMonoFilter harmonicHighPass, harmonicShelf, harmonicLowPass, harmonicPostHighPass, harmonicPostLowPass;
    float bassSmoothedDb = 0.0f;
    float bassSmoothedNorm = 0.0f;
    float harmonicPercent = 0.0f;
    int32_t activeBassType = -1;

    AirTiltSection airTilt[11];
    float airTiltNorm = 1.0f;
    AirLowPass airLowPass;
    float airBandTrim = 0.8912509f;
    float airCompAttackCoef = 0.0f;
    float airCompReleaseCoef = 0.0f;
    float airCompGainDb = 0.0f;
    float airCompBlockMinDb = 0.0f;
    bool airCompOn = false;
    bool airSolo = false;
    float airCompThresholdDb = 0.0f;
    float airCompRatio = 1.0f;
    float airCompKneeDb = 0.0f;
    float airMixGain = 0.0f;
    EqStereoFilter airCutShelf;
    float airCutDb = 0.0f;

    // The control grid: samples since the last glide step, and what that
    // step set for the samples up to the next one.
    int controlPhase = 0;
    struct TickControls
    {
        float drive = 1.0f, bias = 0.0f, offset = 0.0f, p = 0.0f;
        bool airActive = false;
    } tick;
    // The values the per-step filters were last designed for (NaN: none).
    float designedBass = 0.0f, designedAirCutDb = 0.0f;
    double designedRate = 0.0;

    // Clears everything, designs the fixed filters for this rate.
    void prepare (double sampleRate) noexcept;

    // One call of the EQ in place (right may be null). The shelves, bells and
    // the air compressor's times are designed at designRate. immediate = 0
    // glides the settings 4 % of the way per 512 samples of the stream, in a
    // step every controlgrid::tickSamples samples since prepare (the filters
    // redesigned at each step), so the result does not depend on how the
    // stream is cut into calls; anything else applies them at once, for the
    // whole call.
    void process (float bassDb, float airDb, const EqAirSettings& air, double designRate,
                  float* left, float* right, int numSamples, int bassType, int immediate) noexcept;

    // The air band alone, in place: the signal through the band's tilt,
    // low-pass and trim and, when on, its compressor, from the state prepare
    // left, with the compressor's settings given. It is what process adds,
    // times the air mix gain, to the signal it has passed through the bass and
    // the air cut, whenever the band is active; so an offline search that
    // tries several air gains on one signal renders the band once.
    void renderAirBand (const EqAirSettings& air, double designRate, float* left, float* right, int numSamples) noexcept;

private:
    void applyAirSettings (const EqAirSettings& air, double designRate) noexcept;
    void airBandChunk (const float* const* channels, int numChannels, int numSamples, float* const* band,
                       float& blockMinDb) noexcept;
    void clearBassStates() noexcept;
    void forgetDesigns() noexcept;
    // One glide step by k toward the targets, the designs it needs, and the
    // constants of the samples up to the next step.
    void step (float bassDb, float airDb, float k, double designRate) noexcept;
    void processChunk (float* left, float* right, int numSamples, bool airActive,
                       float drive, float bias, float offset, float p, float& blockMinDb) noexcept;
};
