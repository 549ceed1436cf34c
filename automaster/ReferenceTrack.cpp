#include "ReferenceTrack.h"

#include "LoudnessMeasures.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace automaster
{
namespace
{
    ReferenceImport failure (const char* text)
    {
        ReferenceImport r;
        r.error = text;
        return r;
    }

    // The extensions a reference may have; anything else is not offered as audio.
    bool hasReferenceExtension (const juce::File& file)
    {
        for (const char* ext : { ".wav", ".bwf", ".aiff", ".aif", ".flac", ".ogg", ".mp3" })
            if (file.hasFileExtension (ext))
                return true;
        return false;
    }

    struct SndFileCloser
    {
        void operator() (SNDFILE* f) const noexcept { if (f != nullptr) sf_close (f); }
    };
    using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

    // Opens a regular file only: a pipe or device named like audio would
    // block or never end. The decoder owns the descriptor once it opened.
    struct Opened
    {
        SndFile file;
        SF_INFO info {};
        const char* error = nullptr;
    };

    Opened openDecoder (const juce::File& file)
    {
        Opened o;
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
        {
            o.error = "Unsupported file format.";
            return o;
        }

        struct stat st {};
        if (::fstat (fd, &st) != 0 || ! S_ISREG (st.st_mode))
        {
            ::close (fd);
            o.error = "Unsupported file format.";
            return o;
        }

        o.file.reset (sf_open_fd (fd, SFM_READ, &o.info, SF_TRUE));
        if (o.file == nullptr)
        {
            // Content no decoder recognises is not audio at all; a recognised
            // container whose header is broken or impossible is a bad audio file.
            o.error = sf_error (nullptr) == SF_ERR_UNRECOGNISED_FORMAT ? "Unsupported file format." : "Invalid audio file.";
            ::close (fd);   // sf_open_fd leaves it open when it fails
        }
        return o;
    }

    bool isUncompressed (int format) noexcept
    {
        switch (format & SF_FORMAT_TYPEMASK)
        {
            case SF_FORMAT_FLAC: case SF_FORMAT_OGG: case SF_FORMAT_MPEG: return false;
            default: break;
        }
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8: case SF_FORMAT_PCM_U8: case SF_FORMAT_PCM_16: case SF_FORMAT_PCM_24:
            case SF_FORMAT_PCM_32: case SF_FORMAT_FLOAT: case SF_FORMAT_DOUBLE: case SF_FORMAT_ULAW:
            case SF_FORMAT_ALAW:
                return true;
            default:
                return false;
        }
    }
}

juce::AudioBuffer<float> resampleLinear (const juce::AudioBuffer<float>& in, double ratio, int numOutput)
{
    juce::AudioBuffer<float> out (in.getNumChannels(), std::max (0, numOutput));
    const int numInput = in.getNumSamples();

    for (int ch = 0; ch < in.getNumChannels(); ++ch)
    {
        const float* x = in.getReadPointer (ch);
        float* y = out.getWritePointer (ch);
        float previous = 0.0f, newest = 0.0f;
        int next = 0;
        double p = 1.0;

        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            while (p >= 1.0)
            {
                previous = newest;
                newest = next < numInput ? x[next] : 0.0f;
                ++next;
                p -= 1.0;
            }
            const float pf = (float) p;
            y[i] = pf * newest + (1.0f - pf) * previous;
            p += ratio;
        }
    }
    return out;
}

ReferenceImport importReferenceTrack (const juce::File& file, double processorRate)
{
    if (file.getFullPathName().isEmpty() || ! file.exists() || file.isDirectory())
        return failure ("File does not exist.");

    if (! hasReferenceExtension (file))
        return failure ("Unsupported file format.");

    // Decoded by a library made for files from anywhere. Its header checks
    // come first; ours follow before a single sample is read or allocated.
    auto opened = openDecoder (file);
    if (opened.file == nullptr)
        return failure (opened.error);

    const auto& info = opened.info;
    const double fileRate = (double) info.samplerate;
    if (info.channels < 1 || info.channels > referenceMaxChannels
        || ! (fileRate >= referenceLowestRate && fileRate <= referenceHighestRate))
        return failure ("Invalid audio file.");

    const sf_count_t length = info.frames;
    if (! (length > 0) || (double) length / fileRate < referenceMinimumSeconds)
        return failure ("Reference must be at least 15 seconds long.");

    const auto excerptCap = (sf_count_t) std::floor (referenceExcerptSeconds * fileRate);
    const int wanted = (int) std::min (length, excerptCap);
    const int fileChannels = info.channels;
    const int numChannels = std::min (2, fileChannels);

    juce::AudioBuffer<float> excerpt (numChannels, wanted);
    excerpt.clear();

    // Read in bounded blocks; samples that are not numbers are silence, as
    // in a capture.
    constexpr int blockFrames = 4096;
    std::vector<float> block ((size_t) blockFrames * (size_t) fileChannels);
    int got = 0;
    while (got < wanted)
    {
        const int ask = std::min (blockFrames, wanted - got);
        const auto n = sf_readf_float (opened.file.get(), block.data(), ask);
        if (n <= 0)
            break;
        const int frames = (int) std::min<sf_count_t> (n, ask);
        for (int ch = 0; ch < numChannels; ++ch)
        {
            float* dest = excerpt.getWritePointer (ch, got);
            for (int i = 0; i < frames; ++i)
            {
                const float v = block[(size_t) i * (size_t) fileChannels + (size_t) ch];
                dest[i] = std::isfinite (v) ? v : 0.0f;
            }
        }
        got += frames;
    }
    opened.file.reset();

    // Uncompressed audio must decode to the length the decoder found in it (a
    // file cut short already reports only what it holds). A compressed
    // stream's length can be an estimate: what decodes counts, if it is long enough.
    if (got < wanted)
    {
        if (isUncompressed (info.format) || got == 0)
            return failure ("Invalid audio file.");
        if ((double) got / fileRate < referenceMinimumSeconds)
            return failure ("Reference must be at least 15 seconds long.");
        excerpt.setSize (numChannels, got, true);
    }

    // Samples far beyond full scale measure beyond any target's range; refuse
    // them before the measures see them.
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto range = excerpt.findMinMax (ch, 0, excerpt.getNumSamples());
        if (std::max (std::abs (range.getStart()), std::abs (range.getEnd())) > referenceLargestSample)
            return failure ("Invalid audio file.");
    }

    const int numSamples = excerpt.getNumSamples();

    // Bring it to the processor's rate.
    const bool resample = processorRate > 0.0 && std::abs (fileRate - processorRate) >= 0.5;
    // Measured at the processor's rate, as captures are.
    const double rate = processorRate > 0.0 ? processorRate : fileRate;
    if (resample)
    {
        const double ratio = fileRate / processorRate;
        const double numOutput = std::floor ((double) numSamples / ratio);
        const double cap = referenceExcerptSeconds * referenceHighestRate;
        excerpt = resampleLinear (excerpt, ratio, (int) std::min (numOutput, cap));
    }

    AutoMasterTarget target;
    target.lufs = measureIntegratedLufs (rate, excerpt);

    double peak = 1e-10, sumSquares = 0.0;
    for (int ch = 0; ch < excerpt.getNumChannels(); ++ch)
    {
        const float* x = excerpt.getReadPointer (ch);
        for (int i = 0; i < excerpt.getNumSamples(); ++i)
        {
            peak = std::max (peak, (double) std::abs (x[i]));
            sumSquares += (double) x[i] * x[i];
        }
    }
    const double count = (double) excerpt.getNumChannels() * excerpt.getNumSamples();
    const double rms = count > 0.0 ? std::sqrt (sumSquares / count) : 1e-10;
    target.crestDb = (float) (20.0 * std::log10 (std::max (peak, 1e-10)) - 20.0 * std::log10 (std::max (rms, 1e-10)));

    target.widthPct = measureWidthPct (excerpt);
    measureThirdOctaveSpectrum (rate, excerpt, target.spectrum31);
    target.hasTarget = true;

    // A target that a target file could not hold is no target.
    if (! isWithinTargetRanges (target))
        return failure ("Invalid audio file.");

    ReferenceImport result;
    result.target = target;
    return result;
}
}
