#include "OversamplerWithBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

OversamplerWithBuffer::~OversamplerWithBuffer()
{
    workBuffer.setSize (0, 0);
    oversampler.reset();
}

void OversamplerWithBuffer::UpStage::clear() noexcept
{
    for (auto& channel : input)
        std::fill (channel.begin(), channel.end(), 0.0f);
}

namespace
{
   #if defined(__GNUC__) || defined(__clang__)
    // Four floats handled as one value; every lane does exactly the scalar
    // arithmetic of its own output sample.
    typedef float Lanes __attribute__ ((vector_size (16)));

    inline Lanes loadLanes (const float* p) noexcept
    {
        Lanes v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }
   #endif
}

void OversamplerWithBuffer::UpStage::process (int channel, int len, float* out, float outScale) noexcept
{
    // h[i + j], j = 0..M, is the window of output pair i: h[i] the oldest input,
    // h[i + M] the newest. The even output takes the symmetric taps, the odd one
    // the centre tap, exactly as the framework's stage computes them.
    float* h = input[(size_t) channel].data();
    const float* c = fir.data();
    const int M = halfLength;
    const int taps = (M + 1) / 2;
    const int centre = (M + 1) / 2;
    const float centreTap = c[M];

    int i = 0;
   #if defined(__GNUC__) || defined(__clang__)
    // Sixteen outputs at a time in four independent accumulators.
    constexpr int lanes = 4, groups = 4, step = lanes * groups;
    for (; i + step <= len; i += step)
    {
        Lanes acc[groups] {};
        for (int t = 0; t < taps; ++t)
        {
            const float k = c[2 * t];
            const float* a = h + i + t;
            const float* b = h + i + M - t;
            for (int g = 0; g < groups; ++g)
                acc[g] += (loadLanes (a + lanes * g) + loadLanes (b + lanes * g)) * k;
        }

        for (int g = 0; g < groups; ++g)
        {
            const Lanes even = acc[g] * outScale;
            const Lanes odd = (loadLanes (h + i + lanes * g + centre) * centreTap) * outScale;
            for (int l = 0; l < lanes; ++l)
            {
                out[2 * (i + lanes * g + l)] = even[l];
                out[2 * (i + lanes * g + l) + 1] = odd[l];
            }
        }
    }
   #endif
    for (; i < len; ++i)
    {
        float acc = 0.0f;
        for (int t = 0; t < taps; ++t)
            acc += (h[i + t] + h[i + M - t]) * c[2 * t];
        out[2 * i] = acc * outScale;
        out[2 * i + 1] = (h[i + centre] * centreTap) * outScale;
    }

    std::memmove (h, h + len, (size_t) M * sizeof (float));
}

void OversamplerWithBuffer::prepare (double newSampleRate, int newMaxBlock, int newNumChannels, bool maxQuality)
{
    sampleRate = newSampleRate;
    numChannels = juce::jmax (1, newNumChannels);
    maxBlock = newMaxBlock <= 64 ? 64 : newMaxBlock;

    oversampler = std::make_unique<juce::dsp::Oversampling<float>> (
        (size_t) numChannels, (size_t) 3,
        juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
        maxQuality, true);
    oversampler->initProcessing ((size_t) maxBlock);
    oversampler->reset();

    // Measure the delay of the up-sampling path with an impulse.
    juce::AudioBuffer<float> impulse (numChannels, maxBlock);
    impulse.clear();
    for (int ch = 0; ch < numChannels; ++ch)
        impulse.setSample (ch, 0, 1.0f);

    int bestPosition = 0;
    float bestValue = -1.0f;
    for (int run = 0; run < 4; ++run)
    {
        if (run > 0)
            impulse.clear();

        juce::dsp::AudioBlock<float> block (impulse);
        auto up = oversampler->processSamplesUp (block);
        const auto* data = up.getChannelPointer (0);
        const int upLength = (int) up.getNumSamples();

        for (int i = 0; i < upLength; ++i)
        {
            const float v = std::abs (data[i]);
            if (v > bestValue)
            {
                bestValue = v;
                bestPosition = run * maxBlock * 8 + i;
            }
        }
    }

    latencySamples = juce::jmax (0, (int) std::round (bestPosition * 0.125));
    oversampler->reset();

    workBuffer.setSize (numChannels, maxBlock, false, true, false);

    // The three stages of the framework's oversampler, with its own filter design.
    stages.clear();
    stages.resize (3);
    for (int n = 0; n < 3; ++n)
    {
        const float transition = (maxQuality ? 0.10f : 0.12f) * (n == 0 ? 0.5f : 1.0f);
        const float stopBand = maxQuality ? -90.0f + 10.0f * (float) n : -70.0f + 8.0f * (float) n;
        const auto design = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (transition, stopBand);

        auto& stage = stages[(size_t) n];
        const int length = (int) design->getFilterOrder() + 1;
        stage.fir.assign (design->getRawCoefficients(), design->getRawCoefficients() + length);
        stage.halfLength = length / 2;
        stage.maxInput = maxBlock << n;
        stage.input.assign ((size_t) numChannels, std::vector<float> ((size_t) (stage.halfLength + stage.maxInput), 0.0f));

        // The fast path relies on the half-band shape the framework designs.
        jassert (length % 2 == 1 && stage.halfLength % 2 == 1);
    }
    upsampled.assign ((size_t) numChannels, std::vector<float> ((size_t) maxBlock * 8, 0.0f));

    // Input samples that reach each stage's history: the first stage's own,
    // then those behind the second's (2x) and the third's (4x).
    const int reach = stages[0].halfLength + (stages[1].halfLength + 1) / 2 + (stages[2].halfLength + 3) / 4 + 1;
    recentInput.assign ((size_t) numChannels, std::vector<float> ((size_t) reach, 0.0f));
    valuesToDrop = 0;
}

void OversamplerWithBuffer::reset() noexcept
{
    if (oversampler != nullptr)
        oversampler->reset();
    for (auto& stage : stages)
        stage.clear();
    for (auto& channel : recentInput)
        std::fill (channel.begin(), channel.end(), 0.0f);
    valuesToDrop = 0;
}

void OversamplerWithBuffer::remember (const juce::AudioBuffer<float>& block) noexcept
{
    const int n = block.getNumSamples();
    const int channels = juce::jmin (block.getNumChannels(), (int) recentInput.size());
    for (int ch = 0; ch < channels && n > 0; ++ch)
    {
        auto& recent = recentInput[(size_t) ch];
        const int size = (int) recent.size();
        const int kept = juce::jmax (0, size - n);
        const int taken = size - kept;
        std::memmove (recent.data(), recent.data() + (size - kept), (size_t) kept * sizeof (float));
        if (block.hasBeenCleared())
            std::fill (recent.data() + kept, recent.data() + size, 0.0f);
        else
            std::memcpy (recent.data() + kept, block.getReadPointer (ch, n - taken), (size_t) taken * sizeof (float));
    }
}

void OversamplerWithBuffer::restart (bool resumed) noexcept
{
    if (stages.size() != 3)
        return;

    if (resumed)
    {
        // The stages run from silence over the remembered samples: their
        // histories then hold exactly what continuous running would have left.
        for (auto& stage : stages)
            stage.clear();
        for (int ch = 0; ch < (int) recentInput.size(); ++ch)
        {
            const auto& recent = recentInput[(size_t) ch];
            for (int start = 0; start < (int) recent.size(); start += maxBlock)
            {
                const int len = juce::jmin (maxBlock, (int) recent.size() - start);
                float* in = stages[0].inputFor (ch);
                for (int i = 0; i < len; ++i)
                    in[i] = 2.0f * recent[(size_t) (start + i)];
                runUpStages (ch, len);
            }
        }
    }
    valuesToDrop = latencySamples;
}

void OversamplerWithBuffer::runUpStages (int channel, int len) noexcept
{
    // Each stage writes twice its output into the next stage's input, as the
    // framework's next stage doubles what it reads; the last writes plain values.
    stages[0].process (channel, len, stages[1].inputFor (channel), 2.0f);
    stages[1].process (channel, 2 * len, stages[2].inputFor (channel), 2.0f);
    stages[2].process (channel, 4 * len, upsampled[(size_t) channel].data(), 1.0f);
}

void OversamplerWithBuffer::measureTruePeaks (const juce::AudioBuffer<float>& block, std::vector<float>& peaks)
{
    const int n = block.getNumSamples();
    peaks.assign ((size_t) juce::jmax (0, n), 0.0f);

    if (oversampler == nullptr || stages.size() != 3 || n <= 0)
        return;

    const int channels = juce::jmin (block.getNumChannels(), numChannels);
    if (channels <= 0)
        return;

    // Longer blocks than prepared are measured in slices the stages accept.
    for (int start = 0; start < n; start += maxBlock)
    {
        const int len = juce::jmin (maxBlock, n - start);

        for (int ch = 0; ch < channels; ++ch)
        {
            float* in = stages[0].inputFor (ch);
            if (block.hasBeenCleared())
                std::fill (in, in + len, 0.0f);
            else
            {
                const float* source = block.getReadPointer (ch, start);
                for (int i = 0; i < len; ++i)
                    in[i] = 2.0f * source[i];
            }

            runUpStages (ch, len);

            const float* up = upsampled[(size_t) ch].data();
            float* out = peaks.data() + start;
            for (int i = 0; i < len; ++i)
            {
                const float* frame = up + 8 * i;
                float peak = out[i];
                for (int k = 0; k < 8; ++k)
                    peak = std::max (peak, std::abs (frame[k]));
                out[i] = peak;
            }
        }
    }

    // Values that still describe audio from before a restart.
    if (valuesToDrop > 0)
    {
        const int dropped = juce::jmin (valuesToDrop, n);
        std::fill (peaks.begin(), peaks.begin() + dropped, 0.0f);
        valuesToDrop -= dropped;
    }

    remember (block);
}
