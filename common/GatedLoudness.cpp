/*
 * Turns K-weighted energy into gated integrated loudness and into short-term loudness. Samples
 * reach GatedLoudness through addBlock or addSample, which sum them into 100 ms steps. addStep
 * keeps the last four steps in a ring and passes their mean to addGatingBlock as a 400 ms block.
 * That block is dropped at or below the absolute gate, and otherwise filed into a loudness bin.
 * integrated() derives the relative gate from running totals, sums the bins from that gate up and
 * caches the result. ShortTermLoudness sums energy into blocks sized by prepare() and recomputes
 * its window at every completed block.
 */
#include "GatedLoudness.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double loudnessOffset = -0.691;

    // Energy 1.0 maps to -0.691 LUFS and energy 0 to minus infinity, so each caller here passes
    // only energy already known to be positive.
    double energyToLufs (double energy) noexcept { return loudnessOffset + 10.0 * std::log10 (energy); }
    double lufsToEnergy (double lufs) noexcept   { return std::pow (10.0, (lufs - loudnessOffset) / 10.0); }

    // The energy a gating block must exceed to pass the absolute gate.
    const double absoluteGateEnergy = lufsToEnergy (GatedLoudness::absoluteGateLufs);

    // Per sample, sums the squares of all channels with weight 1 and feeds that to addSample;
    // returns the steps completed, or 0 for null pointers or non-positive counts.
    template <typename Sample>
    int addChannelBlock (GatedLoudness& g, const Sample* const* channels, int numChannels, int numSamples) noexcept
    {
        if (channels == nullptr || numChannels <= 0 || numSamples <= 0)
            return 0;

        int steps = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            double e = 0.0;
            for (int ch = 0; ch < numChannels; ++ch)
            {
                const double v = (double) channels[ch][i];
                e += v * v;
            }
            if (g.addSample (e))
                ++steps;
        }
        return steps;
    }
}

GatedLoudness::GatedLoudness() noexcept
{
    reset();
}

void GatedLoudness::prepare (double sampleRate) noexcept
{
    // At 48000 Hz the step is 4800 samples, and at 44100 Hz it is 4410; a NaN, infinite, zero or
    // negative rate ends up as 1, so addSample never divides by zero.
    const double samples = std::isfinite (sampleRate) ? std::round (0.1 * sampleRate) : 1.0;
    stepLength = (int) std::clamp (samples, 1.0, 1.0e8);
    reset();
}

void GatedLoudness::reset() noexcept
{
    stepSum = 0.0;
    stepFill = 0;
    std::fill (std::begin (recentSteps), std::end (recentSteps), 0.0);
    recentPos = 0;
    stepsSeen = 0;
    binEnergy.fill (0.0);
    binCount.fill (0);
    totalEnergy = 0.0;
    totalCount = 0;
    dirty = false;
    cachedLufs = silentLufs;
}

int GatedLoudness::addBlock (const float* const* kWeightedChannels, int numChannels, int numSamples) noexcept
{
    return addChannelBlock (*this, kWeightedChannels, numChannels, numSamples);
}

int GatedLoudness::addBlock (const double* const* kWeightedChannels, int numChannels, int numSamples) noexcept
{
    return addChannelBlock (*this, kWeightedChannels, numChannels, numSamples);
}

void GatedLoudness::addStep (double meanEnergy) noexcept
{
    if (! std::isfinite (meanEnergy) || meanEnergy < 0.0)
    {
        // No gating block may contain the bad step: start the overlap afresh.
        recentPos = 0;
        // Zeroing stepsSeen is enough: the stale values in recentSteps are all overwritten before
        // stepsSeen reaches 4 again.
        stepsSeen = 0;
        return;
    }

    recentSteps[recentPos] = meanEnergy;
    // & 3 wraps the index over the four slots.
    recentPos = (recentPos + 1) & 3;
    if (stepsSeen < 4)
        ++stepsSeen;

    // From the fourth step on, every step completes a block, so consecutive blocks share three
    // steps.
    if (stepsSeen == 4)
        addGatingBlock (0.25 * (recentSteps[0] + recentSteps[1] + recentSteps[2] + recentSteps[3]));
}

void GatedLoudness::addGatingBlock (double meanEnergy) noexcept
{
    // Written as a negated comparison so that NaN fails too; a block exactly at the gate is
    // dropped.
    if (! (meanEnergy > absoluteGateEnergy) || ! std::isfinite (meanEnergy))
        return;

    // A block at -23 LUFS gives (-23 + 70) / 0.02 = 2350, bin 2350; anything from the top bin's
    // start up, including blocks above +10 LUFS, lands in bin 3999, and max catches tiny negative
    // positions.
    const double position = (energyToLufs (meanEnergy) - absoluteGateLufs) / binWidthLu;
    const int bin = position >= (double) (numBins - 1) ? numBins - 1
                                                       : std::max (0, (int) position);
    binEnergy[(size_t) bin] += meanEnergy;
    ++binCount[(size_t) bin];
    totalEnergy += meanEnergy;
    ++totalCount;
    dirty = true;
}

float GatedLoudness::integrated() noexcept
{
    // The cache stays valid until addGatingBlock or reset changes the totals.
    if (! dirty)
        return cachedLufs;
    dirty = false;

    if (totalCount <= 0 || ! (totalEnergy > 0.0))
        return cachedLufs = silentLufs;

    // Relative gate: 10 LU below the mean of the blocks above the absolute gate.
    const double relativeGate = energyToLufs (totalEnergy / (double) totalCount) + relativeGateLu;

    // A bin counts as above the gate when its centre is; only blocks within one
    // bin of the gate can land on the wrong side.
    const double firstPosition = std::ceil ((relativeGate - absoluteGateLufs) / binWidthLu - 0.5);
    // With a mean of -20 LUFS the gate is -30, and (-30 + 70) / 0.02 - 0.5 = 1999.5 rounds up to
    // bin 2000, whose centre -29.99 lies above the gate while bin 1999's centre -30.01 does not.
    const int firstBin = firstPosition <= 0.0 ? 0
                       : firstPosition >= (double) numBins ? numBins - 1
                       : (int) firstPosition;

    double energy = 0.0;
    int64_t count = 0;
    for (int b = firstBin; b < numBins; ++b)
    {
        energy += binEnergy[(size_t) b];
        count += binCount[(size_t) b];
    }

    if (count <= 0 || ! (energy > 0.0))
        return cachedLufs = silentLufs;

    return cachedLufs = (float) energyToLufs (energy / (double) count);
}

//==============================================================================
void ShortTermLoudness::prepare (double sampleRate)
{
    constexpr int nominalBlock = 400, shortestBlock = 200, longestBlock = 800;

    const double windowLength = windowSeconds * (sampleRate > 0.0 && std::isfinite (sampleRate) ? sampleRate : 48000.0);
    const auto wholeWindow = (long long) std::llround (windowLength);

    blockLength = 0;

    if (std::abs (windowLength - (double) wholeWindow) < 1.0e-6)
    {
        // Tries 400, then 399 and 401, widening to 200 and 600, so the nearest divisor wins and
        // the smaller one wins a tie.
        for (int distance = 0; distance <= nominalBlock - shortestBlock && blockLength == 0; ++distance)
        {
            for (const int candidate : { nominalBlock - distance, nominalBlock + distance })
            {
                if (candidate >= shortestBlock && candidate <= longestBlock && wholeWindow % candidate == 0)
                {
                    blockLength = candidate;
                    break;
                }
            }
        }
    }

    if (blockLength > 0)
    {
        wholeBlocks = (int) (wholeWindow / blockLength);
        oldestFraction = 0.0;
    }
    else
    {
        // A rate of 44100.5 Hz gives a 132301.5-sample window, not whole, so this gives 330 whole
        // blocks plus 0.75375 of the oldest, in 331 slots.
        blockLength = nominalBlock;
        const double blocks = windowLength / blockLength;
        wholeBlocks = (int) std::floor (blocks);
        oldestFraction = blocks - wholeBlocks;

        if (wholeBlocks < 1)
        {
            wholeBlocks = 1;
            oldestFraction = 0.0;
        }
    }

    // The extra slot holds the partly counted oldest block.
    blockEnergy.assign ((size_t) wholeBlocks + (oldestFraction > 0.0 ? 1 : 0), 0.0);
    reset();
}

void ShortTermLoudness::reset() noexcept
{
    std::fill (blockEnergy.begin(), blockEnergy.end(), 0.0);
    nextBlock = 0;
    blockSum = 0.0;
    blockFill = 0;
    reading = silentLufs;
}

bool ShortTermLoudness::addEnergy (double energySum, int numSamples) noexcept
{
    blockSum += energySum;
    blockFill += numSamples;

    // With an empty ring, before prepare, energy keeps accumulating and no reading is produced.
    if (blockFill < blockLength || blockEnergy.empty())
        return false;

    blockEnergy[nextBlock] = blockSum;
    // After the advance nextBlock indexes the oldest block, the one the fractional weight below
    // applies to.
    nextBlock = (nextBlock + 1) % blockEnergy.size();
    blockSum = 0.0;
    blockFill = 0;

    // Summed afresh every block, so no rounding builds up however long it runs.
    double windowEnergy = 0.0;
    for (const auto e : blockEnergy)
        windowEnergy += e;

    if (oldestFraction > 0.0)
        windowEnergy -= (1.0 - oldestFraction) * blockEnergy[nextBlock];

    const double mean = windowEnergy / getWindowSamples();
    // The threshold keeps log10 away from zero; quieter windows read silentLufs.
    reading = mean > 1.0e-20 ? (float) energyToLufs (mean) : silentLufs;
    return true;
}
