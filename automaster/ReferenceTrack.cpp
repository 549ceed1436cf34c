#include "ReferenceTrack.h"

#include "LoudnessMeasures.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>

namespace automaster
{
namespace
{
    // Notes when the file ends before a read is satisfied: an uncompressed
    // file whose header promises more audio than it holds is cut short.
    class EndWatchingStream : public juce::InputStream
    {
    public:
        EndWatchingStream (std::unique_ptr<juce::InputStream> s, bool& ended) : source (std::move (s)), endedShort (ended) {}

        juce::int64 getTotalLength() override      { return source->getTotalLength(); }
        bool isExhausted() override                { return source->isExhausted(); }
        juce::int64 getPosition() override         { return source->getPosition(); }
        bool setPosition (juce::int64 p) override  { return source->setPosition (p); }

        int read (void* dest, int numBytes) override
        {
            const int got = source->read (dest, numBytes);
            if (got < numBytes)
                endedShort = true;
            return got;
        }

    private:
        std::unique_ptr<juce::InputStream> source;
        bool& endedShort;
    };

    ReferenceImport failure (const char* text)
    {
        ReferenceImport r;
        r.error = text;
        return r;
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

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    // The first format that claims the file by its extension and makes a reader wins.
    bool endedShort = false;
    std::unique_ptr<juce::AudioFormatReader> reader;
    for (int i = 0; i < formats.getNumKnownFormats() && reader == nullptr; ++i)
    {
        auto* format = formats.getKnownFormat (i);
        if (! format->canHandleFile (file))
            continue;

        auto stream = file.createInputStream();
        if (stream == nullptr)
            continue;

        // The reader owns the stream from here; a format that fails deletes it.
        reader.reset (format->createReaderFor (new EndWatchingStream (std::move (stream), endedShort), true));
    }

    if (reader == nullptr)
        return failure ("Unsupported file format.");

    // The header decides every size below: check it before allocating.
    const double fileRate = reader->sampleRate;
    if (reader->numChannels < 1 || ! (fileRate >= referenceLowestRate && fileRate <= referenceHighestRate))
        return failure ("Invalid audio file.");

    const juce::int64 length = reader->lengthInSamples;
    if (! (length > 0) || (double) length / fileRate < referenceMinimumSeconds)
        return failure ("Reference must be at least 15 seconds long.");

    const juce::int64 excerptCap = (juce::int64) std::floor (referenceExcerptSeconds * fileRate);
    const int numSamples = (int) std::min (length, excerptCap);
    const int numChannels = (int) std::min (2u, reader->numChannels);

    juce::AudioBuffer<float> excerpt (numChannels, numSamples);
    excerpt.clear();

    // Uncompressed formats read exactly the bytes the header promises: a short
    // read means the file was cut off. Compressed decoders may read past the
    // end of a whole file, so only a failed read counts for them.
    endedShort = false;
    const bool uncompressed = reader->getFormatName().startsWith ("WAV") || reader->getFormatName().startsWith ("AIFF");
    const bool read = reader->read (&excerpt, 0, numSamples, 0, true, numChannels > 1);
    if (! read || (uncompressed && endedShort))
        return failure ("Invalid audio file.");

    reader.reset();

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

    ReferenceImport result;
    result.target = target;
    return result;
}
}
