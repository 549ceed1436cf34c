#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <vector>

// Whole-buffer measures the AutoMaster judges captures, reference tracks and
// rendered candidates by. Each call reads only its arguments, allocates its own
// scratch and returns a value; none reports an error (-100 LUFS, -200 dB and 0
// are the "nothing measurable" answers). They are reentrant and never run on
// the audio thread.
namespace automaster
{
    // BS.1770 gated integrated loudness of the first two channels, LUFS; -100
    // when nothing lies above the absolute gate. Buffers shorter than one 400 ms
    // block give the ungated loudness of the whole buffer.
    float measureIntegratedLufs (double sampleRate, const juce::AudioBuffer<float>& buffer);

    // Highest 400 ms loudness (hop 100 ms) of the first two channels, LUFS; -100
    // for silence. Shorter buffers give the loudness of the whole buffer.
    float measureMaxMomentaryLufs (double sampleRate, const juce::AudioBuffer<float>& buffer);

    // Loudness range (EBU Tech 3342 style: 3 s windows, 100 ms hop, absolute and
    // -20 LU relative gate, 10th to 95th percentile), LU, at least 0.
    float measureLoudnessRange (double sampleRate, const juce::AudioBuffer<float>& buffer);

    // Peak level minus RMS level over every channel, dB; 0 for silence.
    float measureCrestDb (const juce::AudioBuffer<float>& buffer);

    // Sample peak over every channel, dBFS; -200 for silence.
    float measurePeakDb (const juce::AudioBuffer<float>& buffer);

    // Side energy as a share of mid plus side energy, percent (0 mono, 50
    // uncorrelated, 100 pure side); 0 with fewer than two channels or silence.
    float measureWidthPct (const juce::AudioBuffer<float>& buffer);

    // The mean of all channels, one value per sample.
    std::vector<float> mixToMono (const juce::AudioBuffer<float>& buffer);

    // 31 third-octave levels (ISO centres 20 Hz .. 20 kHz) of the mono mix from
    // 8192-point Hann frames at 50 % overlap, dB relative to the 1 kHz band.
    // Fewer than 8192 samples: every band -100.
    void measureThirdOctaveSpectrum (double sampleRate, const juce::AudioBuffer<float>& buffer, float out[31]);

    // Mean dB by which bands 1..29 lie outside the built-in target window.
    float meanBandErrorDb (const float spectrum[31]);

    // Mean tilt error of the listed bands against a reference curve: each band
    // relative to the mean of bands 11..21 of its own curve. Positive means the
    // group stands louder against the mids than in the reference.
    float bandGroupAverages (const float reference[31], const float& referenceMidDb, const float measured[31],
                             const int* bands, size_t count);

    // The two K-weighting sections at a rate (double precision, a0 divided out
    // of both numerator and denominator), and a channel weighted from zero state.
    struct KWeightingCoefficients
    {
        double shelf[5];    // b0, b1, b2, a1, a2
        double highPass[5];
    };
    KWeightingCoefficients kWeightingFor (double sampleRate) noexcept;
    void kWeightChannel (const KWeightingCoefficients& k, const float* in, float* out, int numSamples) noexcept;
}
