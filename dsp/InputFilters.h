#pragma once

// The Low Cut and High Cut filters at the head of the chain: two direct-form-I
// biquads with an off position each. The AutoMaster drives its own settings
// through the same record offline, so every index 0..7 of both tables is
// designed, not only those the parameters reach.
struct InputFilters
{
    static constexpr int lowCutOff = 0;
    static constexpr int highCutOff = 7;

    // Design frequencies (Hz); they lie a little below the labels shown.
    static constexpr float lowCutFrequencies[8]  { 0.0f, 11.0f, 17.0f, 22.0f, 28.0f, 33.0f, 39.0f, 50.0f };
    static constexpr float highCutFrequencies[8] { 7026.0f, 8144.0f, 10190.0f, 11400.0f, 16150.0f, 23400.0f, 55000.0f, 0.0f };

    // Coefficients and states are kept in double precision: an 11 Hz high-pass
    // at 192 kHz has its poles so close to the unit circle that single-precision
    // coefficients move its corner and can even make it unstable.
    struct Coefficients { double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0; };
    struct State { double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0; };

    double sampleRate = 44100.0;
    int lowCutIndex = lowCutOff;
    Coefficients lowCut;
    State lowCutState[2];
    int highCutIndex = highCutOff;
    Coefficients highCut;
    State highCutState[2];

    // Stores the rate, clears every state and designs both filters from the
    // stored indices.
    void prepare (double newSampleRate) noexcept;

    // Changes an index and redesigns that filter only (states are kept).
    void setLowCutIndex (int index) noexcept;
    void setHighCutIndex (int index) noexcept;

    // Filters channels[0] and, when numChannels >= 2, channels[1] in place.
    void process (float* const* channels, int numChannels, int startSample, int numSamples) noexcept;

    // The designs, for a rate; exposed for tests.
    static Coefficients designLowCut (int index, double rate) noexcept;
    static Coefficients designHighCut (int index, double rate) noexcept;

    // The live chain's index for a "filterLowCut" / "filterHighCut" value: the
    // last High Cut value ("OFF") selects the pass-through index 7.
    static int lowCutIndexForParameter (int value) noexcept;
    static int highCutIndexForParameter (int value) noexcept;
};
