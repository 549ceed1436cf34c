#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

// The chain's 4x oversamplers (drive, clipper, limiter): two half-band IIR
// stages, stereo, ready for blocks of up to maxBlock samples.
std::unique_ptr<juce::dsp::Oversampling<float>> makeFourTimesOversampler (int maxBlock);

// The delay in whole samples of a 4x oversampler with nothing between its
// up- and down-sampling: where its impulse response peaks. (Its own latency
// figure is a phase delay at low frequencies, which is shorter than the delay
// broadband audio sees.) Leaves the oversampler reset.
int measureWholeDelay (juce::dsp::Oversampling<float>& oversampler, int maxBlock);
