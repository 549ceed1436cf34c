#pragma once

// 7 Hz DC blocker of one drive stage: out = c x previousOutput + (in - previousInput).
struct DriveDcBlocker
{
    float coefficient = 0.9995f;
    float previousInput = 0.0f;
    float previousOutput = 0.0f;
};

// One-pole smoother of one drive stage.
struct DriveOnePole
{
    float coefficient = 0.0f;
    float state = 0.0f;
};

// The Analog drive: two cascaded asymmetric saturation stages whose wet shares
// and output gain follow one amount (0..1). A plain record; the processor keeps
// one at the host rate and one at four times the host rate.
struct AnalogDrive
{
    double sampleRate = 48000.0;
    float firstStageMix = 0.0f;
    float secondStageMix = 0.0f;
    DriveDcBlocker dcBlockers[4];   // left 1, right 1, left 2, right 2
    DriveOnePole smoothers[4];      // same order
    int controlPhase = 0;           // samples since the last glide step of processOnGrid

    // The share of the remaining distance the mixes glide per call of process,
    // and per 512 samples of the stream on the control grid.
    static constexpr float perCallShare = 0.1f;

    void prepare (double newSampleRate) noexcept;

    // In place; right may be null. Nothing when numSamples < 1. The mixes glide
    // 10 % of the way to their targets once per call (the offline renders).
    void process (float amount, float* left, float* right, int numSamples) noexcept;

    // The same, but the mixes glide once every tickLength samples of the
    // stream since prepare (one tick of the control grid: 32 samples at the
    // host rate, 128 at four times it), by the share that makes 10 % of the
    // way per 512 host samples; so the result does not depend on how the
    // stream is cut into calls, and the glide lasts as long as it does in
    // 512-sample blocks (the live chain).
    void processOnGrid (float amount, float* left, float* right, int numSamples, int tickLength) noexcept;

    // The static diode-like curve: y solving y - u - 0.00224 (e^(-y / 0.052) - 1) = 0,
    // by ten damped Newton steps.
    static float saturate (float u) noexcept;

    // saturate on a whole array; in and out must not overlap.
    static void saturate (const float* in, float* out, int numSamples) noexcept;

private:
    void glide (float amount, float share) noexcept;
    void render (float* left, float* right, int numSamples) noexcept;
    void processChannel (float* samples, int numSamples, int channel, float a, float b, float gain) noexcept;
};
