#pragma once

#include "RealFft.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

// Convolution of up to two channels with one mono impulse response, without
// delay: uniformly partitioned, overlap-save, on RealFft.
//
// The response is cut into partitions of B samples (B = the host's largest
// block rounded up to a power of two, at least 64) and every partition is
// held as the spectrum of a 2B-point transform. The input runs through blocks
// of B samples. The later partitions only ever meet input blocks that are
// complete, so their sum is formed once per block; the first partition meets
// the block still being filled, so every call transforms that block as far as
// it has come and adds it, and its output is there at once. Each call costs one
// transform each way, plus the later partitions once per block.
//
// prepare() allocates; process() never does.
class PartitionedConvolver
{
public:
    // Takes the response (at the processing rate) for blocks of at most
    // maxBlockSize samples. Clears the state.
    void prepare (const float* response, int responseLength, int maxBlockSize);

    // Clears the input history, keeps the response.
    void reset() noexcept;

    // One channel (0 or 1), in place. Nothing before prepare.
    void process (int channel, float* samples, int numSamples) noexcept;

    bool isPrepared() const noexcept        { return fft != nullptr; }
    int responseLength() const noexcept     { return length; }
    int partitionSize() const noexcept      { return blockSize; }

    // The response of a playback device as the framework's convolution would
    // take it from an embedded file with Stereo::no, Trim::yes and
    // Normalise::no: decoded, the first channel, leading and trailing samples
    // below -80 dB trimmed, resampled to the rate and scaled by the ratio of
    // the rates. Empty when the data cannot be decoded.
    static std::vector<float> loadResponse (const void* fileData, size_t bytes, double sampleRate);

private:
    struct Channel
    {
        std::vector<float> input;                       // 2B: the previous block, then the block being filled
        std::vector<std::complex<float>> history;       // spectra of the last complete blocks, a ring of numPartitions slots
        std::vector<std::complex<float>> later;         // the later partitions' sum for the block being filled
        int filled = 0;
        int newest = 0;                                 // ring slot of the newest complete block
    };

    std::unique_ptr<RealFft> fft;
    std::vector<std::complex<float>> partitions;        // numPartitions spectra of B + 1 bins, scaled by 1 / 2B
    Channel channels[2];
    int blockSize = 0, numBins = 0, numPartitions = 0, length = 0;
};
