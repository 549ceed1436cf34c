/*
 * Runs the Analog drive either at the host rate or between the up and down passes of a 4x
 * oversampler. One AnalogDrive is kept prepared for each rate, so switching paths needs no new
 * preparation. prepare builds the oversampler for maxBlock and measures its delay once;
 * getLatencySamples reports that delay only when the oversampled path would run.
 */
#include "DriveSection.h"
#include "ControlGrid.h"
#include "FourTimesOversampler.h"

void DriveSection::prepare (double rate, int maxBlock)
{
    drive.prepare (rate);
    driveOversampled.prepare (4.0 * rate);
    oversampler = makeStereoFourTimesOversampler (maxBlock);
    oversamplerDelay = measureWholeDelay (*oversampler, maxBlock);
}

void DriveSection::process (ChainBlock& block, const DriveSettings& s)
{
    // Mono blocks and a drive that is not running pass through untouched.
    if (! s.runs || ! block.hasRight())
        return;

    if (s.oversample && oversampler != nullptr)
    {
        float* channels[2] = { block.left, block.right };
        juce::dsp::AudioBlock<float> audio (channels, 2, (size_t) block.numSamples);
        auto up = oversampler->processSamplesUp (audio);
        // The tick is four times as many samples, so the steps fall on the same stream times as on
        // the host-rate path.
        driveOversampled.processOnGrid (s.amount, up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples(),
                                        4 * controlgrid::tickSamples);
        oversampler->processSamplesDown (audio);
    }
    else
    {
        drive.processOnGrid (s.amount, block.left, block.right, block.numSamples, controlgrid::tickSamples);
    }
}

int DriveSection::getLatencySamples (const DriveSettings& s, bool sectionOn, bool stereo) const noexcept
{
    // Mirrors the conditions under which process takes the oversampled path.
    const bool runsOversampled = sectionOn && s.runs && stereo && s.oversample;
    return runsOversampled && oversampler != nullptr ? oversamplerDelay : 0;
}
