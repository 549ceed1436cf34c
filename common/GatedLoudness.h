#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

// Integrated loudness with the two-gate measurement of ITU-R BS.1770-4 and
// EBU R 128: gating blocks of 400 ms that start every 100 ms (75 % overlap), an
// absolute gate at -70 LUFS and a relative gate 10 LU below the mean of the
// blocks that passed the absolute gate.
//
// The caller supplies K-weighted energy: for every sample the sum over the
// channels of the squared K-weighted values (channel weights already applied).
// It can be given sample by sample, as blocks of K-weighted channel data, or
// as ready-made 100 ms steps. The energy of the gated blocks is kept in a
// histogram of block loudness (0.02 LU per bin from -70 to +10 LUFS, louder
// blocks in the top bin), so the memory stays constant however long the
// measurement runs and nothing is allocated after construction.
//
// Threads: everything except requestReset() belongs to the owner's (audio)
// thread. requestReset() may be called from any thread; the owner carries the
// request out at its next applyPendingReset().
class GatedLoudness
{
public:
    static constexpr double absoluteGateLufs = -70.0;
    static constexpr double relativeGateLu = -10.0;
    static constexpr double histogramTopLufs = 10.0;
    static constexpr double binWidthLu = 0.02;
    static constexpr int numBins = 4000;        // (top - absolute gate) / bin width
    static constexpr float silentLufs = -100.0f;

    GatedLoudness() noexcept;

    // Sets the 100 ms step for the rate (rounded to whole samples) and resets.
    void prepare (double sampleRate) noexcept;

    // Forgets every block and the partial step; the next gating block completes
    // 400 ms of audio later.
    void reset() noexcept;

    // Asks the owner's thread to reset at its next applyPendingReset().
    void requestReset() noexcept { resetRequested.store (true, std::memory_order_release); }

    // Carries out a pending reset request; true when it did.
    bool applyPendingReset() noexcept
    {
        if (! resetRequested.load (std::memory_order_relaxed))
            return false;
        resetRequested.store (false, std::memory_order_relaxed);
        reset();
        return true;
    }

    // One sample: the sum over the channels of the squared K-weighted values.
    // True when this sample completed a 100 ms step (a gating block may have
    // been added).
    bool addSample (double weightedEnergy) noexcept
    {
        stepSum += weightedEnergy;
        if (++stepFill < stepLength)
            return false;
        addStep (stepSum / (double) stepLength);
        stepSum = 0.0;
        stepFill = 0;
        return true;
    }

    // Samples still missing from the current 100 ms step.
    int samplesUntilStepEnd() const noexcept { return stepLength - stepFill; }

    // The summed energy of numSamples samples at once, for callers that weight
    // a stretch of samples in a tight loop; the stretch must not run past the
    // current step (numSamples <= samplesUntilStepEnd()). True when it
    // completed the step.
    bool addEnergy (double energySum, int numSamples) noexcept
    {
        stepSum += energySum;
        stepFill += numSamples;
        if (stepFill < stepLength)
            return false;
        addStep (stepSum / (double) stepFill);
        stepSum = 0.0;
        stepFill = 0;
        return true;
    }

    // A block of K-weighted channel data (numChannels pointers of numSamples
    // values each), every channel with weight 1. Returns the number of 100 ms
    // steps the block completed.
    int addBlock (const float* const* kWeightedChannels, int numChannels, int numSamples) noexcept;
    int addBlock (const double* const* kWeightedChannels, int numChannels, int numSamples) noexcept;

    // One whole 100 ms step, given as its mean weighted energy (the mean over the
    // step's samples of the channel-summed squares). Ignored when not finite or
    // negative.
    void addStep (double meanEnergy) noexcept;

    // The integrated loudness in LUFS, or -100 when no block has passed the gates.
    float integrated() noexcept;

    // Number of gating blocks that passed the absolute gate.
    int64_t absoluteGatedBlocks() const noexcept { return totalCount; }

    int getStepLength() const noexcept { return stepLength; }

private:
    void addGatingBlock (double meanEnergy) noexcept;

    int stepLength = 4800;
    double stepSum = 0.0;
    int stepFill = 0;

    double recentSteps[4] {};   // the last four 100 ms steps, a ring
    int recentPos = 0;
    int stepsSeen = 0;          // saturates at 4

    std::array<double, numBins> binEnergy;
    std::array<uint32_t, numBins> binCount;
    double totalEnergy = 0.0;
    int64_t totalCount = 0;

    bool dirty = false;
    float cachedLufs = silentLufs;

    std::atomic<bool> resetRequested { false };
};

//==============================================================================
// Short-term loudness (EBU R 128): the mean K-weighted energy of the last 3 s,
// exactly, at every rate. The window is a ring of equal blocks whose length
// divides the window's sample count (of the divisors from 200 to 800 samples,
// the one nearest 400, so the reading moves every 5 to 15 ms): 315 blocks of
// 420 samples at 44.1 kHz, 360 of 400 at 48 kHz. At a rate where no such
// divisor exists (a rate that is not a whole number of hertz, say), blocks of
// 400 samples are used and the oldest one counts for the part of it that lies
// inside the window.
//
// Until 3 s have been measured the missing part of the window counts as
// silence, so the reading rises over the first 3 s.
//
// prepare() allocates; the rest runs on the owner's (audio) thread and
// allocates nothing.
class ShortTermLoudness
{
public:
    static constexpr double windowSeconds = 3.0;
    static constexpr float silentLufs = -100.0f;

    void prepare (double sampleRate);

    // Forgets every block; the reading goes back to silence.
    void reset() noexcept;

    // Samples still missing from the current block.
    int samplesUntilBlockEnd() const noexcept { return blockLength - blockFill; }

    // The summed weighted energy (the sum over the samples of the channel-summed
    // squares) of numSamples samples that do not run past the current block
    // (numSamples <= samplesUntilBlockEnd()). True when they completed a block
    // and the reading was brought up to date.
    bool addEnergy (double energySum, int numSamples) noexcept;

    // The loudness of the last 3 s in LUFS; -100 for silence.
    float lufs() const noexcept { return reading; }

    int getBlockLength() const noexcept { return blockLength; }
    int getWholeBlocks() const noexcept { return wholeBlocks; }

    // The length of the window in samples (whole blocks plus the counted part
    // of the oldest one).
    double getWindowSamples() const noexcept { return ((double) wholeBlocks + oldestFraction) * blockLength; }

private:
    int blockLength = 400;
    int wholeBlocks = 360;
    double oldestFraction = 0.0;      // 0 when the blocks fill the window exactly

    std::vector<double> blockEnergy;  // energy sums of the blocks, a ring
    std::size_t nextBlock = 0;            // the oldest block, overwritten next
    double blockSum = 0.0;
    int blockFill = 0;
    float reading = silentLufs;
};
