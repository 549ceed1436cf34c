// The FFT engines the chain runs on the audio thread: the real FFT over FFTW
// and the partitioned convolution of the playback devices. Measured against
// plain double-precision sums, against the framework's convolution they
// replace, and with the allocation watch around them.

#include "AllocationWatch.h"
#include "dsp/ListeningAids.h"
#include "dsp/PartitionedConvolver.h"
#include "dsp/RealFft.h"

#include <LaptopIR.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
    // Held in double so the reference DFT's angles carry no float rounding of their own.
    constexpr double pi = 3.14159265358979323846;

    // Uniform noise in [-amplitude, amplitude) from a seeded juce::Random, so each seed gives the
    // same samples on every run; n is cast to size_t, so it must not be negative.
    std::vector<float> randomSignal (int n, int seed, float amplitude = 1.0f)
    {
        juce::Random random (seed);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = amplitude * (2.0f * random.nextFloat() - 1.0f);
        return x;
    }

    // y = x * h, in double, as long as x.
    std::vector<double> directConvolution (const std::vector<float>& x, const std::vector<float>& h)
    {
        // Only x.size() samples are kept, so the tail that h would add past x's end is dropped,
        // and x counts as zero before its first sample; e.g. x = {2, 4} and h = {1, 0.5} give {2,
        // 4 + 1} = {2, 5}.
        std::vector<double> y (x.size(), 0.0);
        for (size_t n = 0; n < x.size(); ++n)
        {
            double sum = 0.0;
            // k stops at n so x[n - k] never reads before the start; the products are taken in
            // double so the reference adds no float rounding of its own.
            for (size_t k = 0; k < h.size() && k <= n; ++k)
                sum += (double) h[k] * (double) x[n - k];
            y[n] = sum;
        }
        return y;
    }

    // A decaying, coloured response: a click, then noise under a 30 ms decay.
    std::vector<float> decayingResponse (int length, int seed)
    {
        auto h = randomSignal (length, seed, 0.5f);
        for (int i = 0; i < length; ++i)
            h[(size_t) i] *= (float) std::exp (-i / 1440.0);
        // The first tap is set to 1 after the decay to give the click, and the guard keeps a
        // zero-length response from writing h[0].
        if (length > 0)
            h[0] = 1.0f;
        return h;
    }
}

//==============================================================================
// RealFft

TEST (RealFft, MatchesTheDiscreteFourierTransformAndInvertsItself)
{
    for (const int order : { 4, 6, 10, 13 })
    {
        SCOPED_TRACE (order);
        RealFft fft (order);
        const int n = fft.size();
        // size() must be exactly 2^order, and numBins() must be n/2 + 1, the bins from 0 through
        // Nyquist that a real signal needs.
        ASSERT_EQ (n, 1 << order);
        ASSERT_EQ (fft.numBins(), n / 2 + 1);

        const auto x = randomSignal (n, 10 + order);
        // The input goes into the engine's own timeData() buffer, and forward() then leaves its
        // spectrum in bins().
        std::copy (x.begin(), x.end(), fft.timeData());
        fft.forward();

        double largestError = 0.0, largestBin = 0.0;
        // Above order 10 only every 37th bin is checked, because the reference sum costs n
        // operations per bin; at smaller sizes every bin is compared.
        for (int k = 0; k < fft.numBins(); k += (order > 10 ? 37 : 1))
        {
            std::complex<double> expected;
            for (int i = 0; i < n; ++i)
                expected += (double) x[(size_t) i] * std::polar (1.0, -2.0 * pi * (double) k * i / n);
            const std::complex<double> got (fft.bins()[k].real(), fft.bins()[k].imag());
            largestError = std::max (largestError, std::abs (got - expected));
            largestBin = std::max (largestBin, std::abs (expected));
        }
        // The bound is relative to the largest expected bin, so it scales with the spectrum's
        // level at every size.
        EXPECT_LT (largestError, 1e-5 * largestBin);

        // inverse() starts from the bins left by forward(), and its result is compared with x
        // directly, so it must undo the factor n itself.
        fft.inverse();
        float largestRoundTrip = 0.0f;
        for (int i = 0; i < n; ++i)
            largestRoundTrip = std::max (largestRoundTrip, std::abs (fft.timeData()[i] - x[(size_t) i]));
        EXPECT_LT (largestRoundTrip, 1e-5f);
    }
}

TEST (RealFft, TransformsNeverAllocate)
{
    // Every size the chain uses, and beyond: FFTW's in-place and
    // input-preserving plans allocate scratch from 256 points up.
    for (int order = 4; order <= 16; ++order)
    {
        RealFft fft (order);
        const auto x = randomSignal (fft.size(), order);
        // The watch is created after the engine and its input exist, so only the transform calls
        // in the rounds are counted.
        AllocationWatch watch;
        for (int round = 0; round < 3; ++round)
        {
            std::copy (x.begin(), x.end(), fft.timeData());
            fft.forward();
            fft.inverse();
            // Each of the three transforms runs three times, so an allocation on a first call or
            // on a repeat call both show in the count.
            fft.inverseUnscaled();
        }
        EXPECT_EQ (watch.count(), 0) << "order " << order;
    }
}

//==============================================================================
// PartitionedConvolver

TEST (PartitionedConvolver, EqualsTheDirectConvolutionWithoutDelayForAnyBlocks)
{
    // Each plan gives the maximum block passed to prepare and the sizes fed to process, used in
    // turn until the signal ends.
    struct Plan { const char* name; int maxBlock; std::vector<int> sizes; };
    const Plan plans[] = {
        { "1", 1, { 1 } },
        { "37", 37, { 37 } },
        { "512", 512, { 512 } },
        { "4096", 4096, { 4096 } },
        { "varying, fewer than prepared", 4096, { 1, 37, 512, 4096, 3, 1000, 64, 2049, 128, 7 } },
        { "varying around the partition", 100, { 100, 28, 99, 1, 64, 65 } },
    };
    // 63, 64 and 65 straddle a power of two, while 1 and 5295 test a single tap and a long
    // response against the 12000-sample signal.
    const int responseLengths[] = { 1, 63, 64, 65, 1000, 5295 };
    const int length = 12000;

    for (const int responseLength : responseLengths)
    {
        // The seed follows the length, so each length gets a different response.
        const auto h = decayingResponse (responseLength, responseLength);
        const auto x = randomSignal (length, 3 + responseLength, 0.5f);
        // Reference for the left channel; its peak scales the error bound to the output's level.
        const auto expected = directConvolution (x, h);
        double peak = 0.0;
        for (auto v : expected)
            peak = std::max (peak, std::abs (v));

        for (const auto& plan : plans)
        {
            SCOPED_TRACE (juce::String (responseLength) + " taps, blocks of " + plan.name);
            PartitionedConvolver convolver;
            // prepare takes the taps and the largest block that process will be given;
            // responseLength() must report the count as passed.
            convolver.prepare (h.data(), responseLength, plan.maxBlock);
            ASSERT_EQ (convolver.responseLength(), responseLength);

            // Both channels, the right one delayed by a block, so their
            // states stay apart.
            auto left = x;
            // The right channel is x shifted 300 samples later, with its first 300 samples zero,
            // so its output must stay zero there and then equal expected shifted by 300, which
            // holds only if channels 0 and 1 keep separate histories.
            std::vector<float> right ((size_t) length, 0.0f);
            std::copy (x.begin(), x.end() - 300, right.begin() + 300);

            int allocations = 0;
            size_t next = 0;
            for (int start = 0; start < length;)
            {
                // The size comes from the plan's list in turn, clipped to what remains of the
                // 12000 samples.
                const int n = std::min (plan.sizes[next], length - start);
                next = (next + 1) % plan.sizes.size();
                // The watch covers only one block's two process calls, and the counts are summed
                // over all blocks.
                AllocationWatch watch;
                // process works in place: the samples at the pointer are overwritten with the
                // convolved output.
                convolver.process (0, left.data() + start, n);
                convolver.process (1, right.data() + start, n);
                allocations += watch.count();
                start += n;
            }
            EXPECT_EQ (allocations, 0);

            double largestLeft = 0.0, largestRight = 0.0;
            for (int i = 0; i < length; ++i)
            {
                largestLeft = std::max (largestLeft, std::abs ((double) left[(size_t) i] - expected[(size_t) i]));
                if (i >= 300)
                    largestRight = std::max (largestRight, std::abs ((double) right[(size_t) i] - expected[(size_t) (i - 300)]));
                else
                    largestRight = std::max (largestRight, std::abs ((double) right[(size_t) i]));
            }
            // Float rounding: -110 dB under the output's peak.
            EXPECT_LT (largestLeft, 3e-6 * peak);
            EXPECT_LT (largestRight, 3e-6 * peak);
        }
    }
}

TEST (PartitionedConvolver, ResetForgetsTheInputButKeepsTheResponse)
{
    const auto h = decayingResponse (700, 5);
    PartitionedConvolver convolver;
    convolver.prepare (h.data(), 700, 128);

    auto noise = randomSignal (5000, 9);
    // 5000 samples of noise fill the convolver's history before reset.
    convolver.process (0, noise.data(), 5000);
    convolver.reset();

    std::vector<float> click (1000, 0.0f);
    click[0] = 1.0f;
    // The click goes through in blocks of 128, the prepared maximum; 1000 is not a multiple of
    // 128, so the last block has 104 samples.
    for (int start = 0; start < 1000; start += 128)
        convolver.process (0, click.data() + start, std::min (128, 1000 - start));
    for (int i = 0; i < 1000; ++i)
        ASSERT_NEAR (click[(size_t) i], i < 700 ? h[(size_t) i] : 0.0f, 1e-6f) << i;
}

//==============================================================================
// The playback devices' responses, against the framework's convolution

namespace
{
    // A file compiled into the binary: a name for the trace, plus the pointer and byte count of
    // its data.
    struct EmbeddedResponse { const char* name; const void* data; size_t bytes; };

    const EmbeddedResponse embeddedResponses[] {
        { "laptop", LaptopIR::macbook_1_aif, (size_t) LaptopIR::macbook_1_aifSize },
        { "smartphone", LaptopIR::smartphone_1_wav, (size_t) LaptopIR::smartphone_1_wavSize },
        { "car", LaptopIR::car_1_wav, (size_t) LaptopIR::car_1_wavSize },
        { "home cinema", LaptopIR::homecinema_1_wav, (size_t) LaptopIR::homecinema_1_wavSize },
    };
}

TEST (PlaybackDeviceResponses, SoundAsTheFrameworksConvolutionOfTheSameFile)
{
    for (const double rate : { 48000.0, 44100.0, 96000.0 })
    {
        for (const auto& ir : embeddedResponses)
        {
            SCOPED_TRACE (juce::String (ir.name) + " at " + juce::String (rate));
            const int block = 480;
            // loadResponse decodes the file's bytes for the given rate into a float vector, and
            // that same vector feeds prepare.
            const auto response = PartitionedConvolver::loadResponse (ir.data, ir.bytes, rate);
            ASSERT_GT (response.size(), 100u);
            PartitionedConvolver ours;
            ours.prepare (response.data(), (int) response.size(), block);

            // The framework's engine loads on its own thread, then fades over
            // 50 ms from its placeholder to the response.
            juce::dsp::Convolution theirs;
            theirs.prepare ({ rate, (juce::uint32) block, 2 });
            // A mono response applied to both channels, with leading silence trimmed, full length
            // (size 0) and no normalisation, so its taps should match the ones loadResponse
            // produced.
            theirs.loadImpulseResponse (ir.data, ir.bytes, juce::dsp::Convolution::Stereo::no,
                                        juce::dsp::Convolution::Trim::yes, 0, juce::dsp::Convolution::Normalise::no);
            juce::AudioBuffer<float> quiet (2, block);
            // Silent blocks are processed with 2 ms sleeps, up to 2000 times, until the
            // framework's loaded size equals ours; the check after the loop fails if the load
            // never finished or trimmed to another length.
            for (int i = 0; i < 2000 && theirs.getCurrentIRSize() != (int) response.size(); ++i)
            {
                quiet.clear();
                juce::dsp::AudioBlock<float> b (quiet);
                theirs.process (juce::dsp::ProcessContextReplacing<float> (b));
                juce::Thread::sleep (2);
            }
            ASSERT_EQ (theirs.getCurrentIRSize(), (int) response.size());
            // The extra blocks cover 100 ms, twice the fade; at 48 kHz that is 4800 / 480 + 1 = 11
            // blocks.
            for (int i = 0; i < (int) (0.1 * rate) / block + 1; ++i)
            {
                quiet.clear();
                juce::dsp::AudioBlock<float> b (quiet);
                theirs.process (juce::dsp::ProcessContextReplacing<float> (b));
            }

            const int length = (int) rate;
            const auto x = randomSignal (length, 77, 0.25f);
            juce::AudioBuffer<float> a (2, length), b (2, length);
            for (int ch = 0; ch < 2; ++ch)
            {
                a.copyFrom (ch, 0, x.data(), length);
                b.copyFrom (ch, 0, x.data(), length);
            }
            // Both engines get the same 480-sample blocks in step; at 44100 Hz the last block is
            // 420 samples. Outputs are compared with no offset, so the two engines must also have
            // the same delay.
            for (int start = 0; start < length; start += block)
            {
                const int n = std::min (block, length - start);
                ours.process (0, a.getWritePointer (0, start), n);
                ours.process (1, a.getWritePointer (1, start), n);
                juce::dsp::AudioBlock<float> theirBlock (b.getArrayOfWritePointers(), 2, (size_t) start, (size_t) n);
                theirs.process (juce::dsp::ProcessContextReplacing<float> (theirBlock));
            }

            for (int ch = 0; ch < 2; ++ch)
            {
                // The tolerance is relative to the framework's peak on each channel, and requiring
                // a peak above 0.01 stops two near-silent outputs from passing trivially.
                const float peak = b.getMagnitude (ch, 0, length);
                ASSERT_GT (peak, 0.01f);
                float largest = 0.0f;
                for (int i = 0; i < length; ++i)
                    largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
                EXPECT_LT (largest, 1e-5f * peak) << "channel " << ch;
            }
        }
    }
}

TEST (PlaybackDeviceResponses, TheDirectSoundComesFirstAndNothingUndecodableIsConvolved)
{
    for (const auto& ir : embeddedResponses)
    {
        SCOPED_TRACE (ir.name);
        const auto response = PartitionedConvolver::loadResponse (ir.data, ir.bytes, 48000.0);
        ASSERT_FALSE (response.empty());
        EXPECT_GE (std::abs (response.front()), 1.0e-4f);   // the leading silence is gone
    }

    const char garbage[] = "RIFF....WAVEnot really";
    // Bytes that begin like a RIFF/WAVE header but hold no decodable audio must load as an empty
    // response, and so must a null pointer with zero bytes.
    EXPECT_TRUE (PartitionedConvolver::loadResponse (garbage, sizeof garbage, 48000.0).empty());
    EXPECT_TRUE (PartitionedConvolver::loadResponse (nullptr, 0, 48000.0).empty());

    PlaybackDevice device;
    // A device prepared from those same bytes must report no response, so nothing undecoded is
    // convolved.
    prepareListenDevice (device, 48000.0, 256, garbage, sizeof garbage, false, 0.0f, 0.0f);
    EXPECT_FALSE (device.hasResponse);
}
