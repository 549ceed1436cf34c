// Orvelle seen from outside, as a host sees it: parameters set through the
// processor's parameter objects by their IDs, prepareToPlay, processBlock and
// the latency it reports. Nothing here names a member of the processor, so
// these tests hold whatever happens to the chain's insides:
//   - every host-automatable control changes a music-like mix the way its
//     section should (level, band energies, stereo width, harmonics),
//   - the output does not depend on the host's block size,
//   - processBlock never allocates.

#include "AllocationWatch.h"
#include "OrvelleBeta3Processor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

namespace
{
    constexpr double pi = juce::MathConstants<double>::pi;
    constexpr double rate = 48000.0;

    using Settings = std::vector<std::pair<const char*, float>>;

    //==============================================================================
    // The host's side

    juce::RangedAudioParameter* findParameter (juce::AudioProcessor& p, const juce::String& id)
    {
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                if (ranged->getParameterID() == id)
                    return ranged;
        return nullptr;
    }

    // Sets a parameter in its own units, as a host's automation would.
    void setParameter (juce::AudioProcessor& p, const char* id, float value)
    {
        auto* param = findParameter (p, id);
        ASSERT_NE (param, nullptr) << id;
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        param->endChangeGesture();
    }

    void applySettings (juce::AudioProcessor& p, const Settings& settings)
    {
        for (const auto& [id, value] : settings)
            setParameter (p, id, value);
    }

    std::unique_ptr<OrvelleBeta3Processor> makeProcessor (const Settings& settings, int maxBlock, double sampleRate = rate)
    {
        auto p = std::make_unique<OrvelleBeta3Processor>();
        applySettings (*p, settings);
        p->setRateAndBufferSizeDetails (sampleRate, maxBlock);
        p->prepareToPlay (sampleRate, maxBlock);
        return p;
    }

    // Runs the buffer through processBlock in place, in blocks whose sizes
    // cycle through `blockSizes`.
    void render (juce::AudioProcessor& p, juce::AudioBuffer<float>& audio, const std::vector<int>& blockSizes)
    {
        juce::MidiBuffer midi;
        size_t next = 0;
        for (int start = 0; start < audio.getNumSamples();)
        {
            const int length = std::min (blockSizes[next], audio.getNumSamples() - start);
            next = (next + 1) % blockSizes.size();
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            p.processBlock (block, midi);
            start += length;
        }
    }

    //==============================================================================
    // A fixed, music-like stereo mix: a kick with a falling pitch every 250 ms,
    // a 30 Hz sub, a 90 Hz bass wider than the centre, a chord spread left and
    // right, a steady 1 kHz tone standing out like a resonance (its harmonics
    // fall where nothing else is), a quiet wide noise bed and bright hi-hat
    // bursts panned alternately. Peaks stay near -8 dBFS, so at the defaults no
    // dynamics stage needs to act on it.
    juce::AudioBuffer<float> musicLike (int numSamples, double sampleRate = rate)
    {
        juce::AudioBuffer<float> b (2, numSamples);
        juce::Random random (20261214);
        float previousHat = 0.0f;

        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            auto tone = [t] (double hz, double phase = 0.0) { return std::sin (2.0 * pi * hz * t + phase); };

            const double tk = std::fmod (t, 0.25);   // 50 Hz, starting 60 Hz higher, falling in 30 ms
            const double kick = 0.2 * std::exp (-tk / 0.09)
                                * std::sin (2.0 * pi * (50.0 * tk + 60.0 * 0.03 * (1.0 - std::exp (-tk / 0.03))));
            const double centre = kick + 0.04 * tone (30.0) + 0.035 * tone (270.0) + 0.1 * tone (1000.0);

            const double th = std::fmod (t, 0.125);
            const bool hatLeft = ((int) (t / 0.125) % 2) == 0;
            const float white = 2.0f * random.nextFloat() - 1.0f;
            const double hat = 0.07 * std::exp (-th / 0.012) * (white - previousHat);   // first difference: bright
            previousHat = white;

            const double common = 0.006 * (2.0f * random.nextFloat() - 1.0f);
            const double left = centre + 0.05 * tone (90.0) + 0.045 * tone (180.0) + 0.015 * tone (360.0)
                              + common + 0.004 * (2.0f * random.nextFloat() - 1.0f) + hat * (hatLeft ? 1.0 : 0.35);
            const double right = centre + 0.05 * tone (90.0, 0.5 * pi) + 0.015 * tone (180.0) + 0.045 * tone (360.0)
                               + common + 0.004 * (2.0f * random.nextFloat() - 1.0f) + hat * (hatLeft ? 0.35 : 1.0);
            b.setSample (0, i, (float) left);
            b.setSample (1, i, (float) right);
        }
        return b;
    }

    //==============================================================================
    // Measurements on the last `analysisLength` samples of a rendering.

    constexpr int fftOrder = 15;
    constexpr int analysisLength = 1 << fftOrder;             // 0.68 s
    constexpr int settleLength = 16384;                        // switch fades, ramps and detectors settle
    constexpr int takeLength = settleLength + analysisLength;

    double db (double power) { return 10.0 * std::log10 (std::max (power, 1e-30)); }

    struct Take
    {
        std::vector<float> left, right, mid, side;
        std::vector<float> inputLeft, inputRight;   // the input that came out there
        std::vector<double> midPower, sidePower;    // Hann-windowed power spectra

        double binHz() const { return rate / analysisLength; }

        static double bandOf (const std::vector<double>& power, double binHz, double lo, double hi)
        {
            double sum = 0.0;
            for (int k = (int) std::ceil (lo / binHz); k <= (int) std::floor (hi / binHz) && k < (int) power.size(); ++k)
                sum += power[(size_t) k];
            return sum;
        }

        double midBand (double lo, double hi) const  { return bandOf (midPower, binHz(), lo, hi); }
        double sideBand (double lo, double hi) const { return bandOf (sidePower, binHz(), lo, hi); }

        // Amplitude of the hz component of the mid signal.
        double midTone (double hz) const
        {
            std::complex<double> acc;
            double windowSum = 0.0;
            for (int i = 0; i < analysisLength; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / analysisLength);
                acc += w * (double) mid[(size_t) i] * std::polar (1.0, -2.0 * pi * hz * i / rate);
                windowSum += w;
            }
            return 2.0 * std::abs (acc) / windowSum;
        }
    };

    std::vector<double> powerSpectrum (const std::vector<float>& x)
    {
        juce::dsp::FFT fft (fftOrder);
        std::vector<float> data ((size_t) (2 * analysisLength), 0.0f);
        for (int i = 0; i < analysisLength; ++i)
            data[(size_t) i] = x[(size_t) i] * (float) (0.5 - 0.5 * std::cos (2.0 * pi * (i + 0.5) / analysisLength));
        fft.performRealOnlyForwardTransform (data.data(), true);
        std::vector<double> power ((size_t) analysisLength / 2 + 1);
        for (size_t k = 0; k < power.size(); ++k)
            power[k] = (double) data[2 * k] * data[2 * k] + (double) data[2 * k + 1] * data[2 * k + 1];
        return power;
    }

    // Renders the mix through a processor with these settings (in 512-sample
    // blocks) and keeps the end of it, with the input it corresponds to.
    Take renderTake (const Settings& settings)
    {
        auto p = makeProcessor (settings, 512);
        const auto input = musicLike (takeLength);
        auto output = input;
        render (*p, output, { 512 });
        const int latency = p->getLatencySamples();

        Take take;
        for (int i = takeLength - analysisLength; i < takeLength; ++i)
        {
            const float l = output.getSample (0, i), r = output.getSample (1, i);
            take.left.push_back (l);
            take.right.push_back (r);
            take.mid.push_back (0.5f * (l + r));
            take.side.push_back (0.5f * (l - r));
            take.inputLeft.push_back (i >= latency ? input.getSample (0, i - latency) : 0.0f);
            take.inputRight.push_back (i >= latency ? input.getSample (1, i - latency) : 0.0f);
        }
        take.midPower = powerSpectrum (take.mid);
        take.sidePower = powerSpectrum (take.side);
        return take;
    }

    namespace measure
    {
        double levelDb (const Take& t)
        {
            double sum = 0.0;
            for (size_t i = 0; i < t.left.size(); ++i)
                sum += (double) t.left[i] * t.left[i] + (double) t.right[i] * t.right[i];
            return db (sum / (2.0 * (double) t.left.size()));
        }

        double peakDb (const Take& t)
        {
            float peak = 0.0f;
            for (size_t i = 0; i < t.left.size(); ++i)
                peak = std::max ({ peak, std::abs (t.left[i]), std::abs (t.right[i]) });
            return 20.0 * std::log10 (std::max (peak, 1e-15f));
        }

        double crestDb (const Take& t)   { return peakDb (t) - levelDb (t); }

        // Energy below 40 Hz (the 30 Hz sub and the kick's tail) and above 11 kHz
        // (the hi-hats and the noise bed).
        double subDb (const Take& t)     { return db (t.midBand (20.0, 40.0) + t.sideBand (20.0, 40.0)); }
        double highsDb (const Take& t)   { return db (t.midBand (11000.0, 20000.0) + t.sideBand (11000.0, 20000.0)); }
        double airDb (const Take& t)     { return db (t.midBand (8000.0, 18000.0) + t.sideBand (8000.0, 18000.0)); }
        double bassDb (const Take& t)    { return db (t.midBand (60.0, 140.0) + t.sideBand (60.0, 140.0)); }

        // Side over mid: of the whole band above the stereo crossover, and of
        // the 90 Hz bass below it.
        double widthDb (const Take& t)     { return db (t.sideBand (200.0, 20000.0) / t.midBand (200.0, 20000.0)); }
        double bassWidthDb (const Take& t) { return db (t.sideBand (80.0, 100.0) / t.midBand (80.0, 100.0)); }

        // The 1 kHz tone's 2nd and 3rd harmonics against the tone.
        double harmonicsDb (const Take& t)
        {
            const double a1 = t.midTone (1000.0), a2 = t.midTone (2000.0), a3 = t.midTone (3000.0);
            return db ((a2 * a2 + a3 * a3) / (a1 * a1));
        }

        // How far the 1 kHz tone stands out of its neighbourhood as a narrow
        // resonance would: power within 10 Hz of it against the mean power per
        // bin around it.
        double resonanceDb (const Take& t)
        {
            const double peak = t.midBand (990.0, 1010.0);
            const double around = t.midBand (700.0, 950.0) + t.midBand (1050.0, 1400.0);
            const double peakBins = 20.0 / t.binHz(), aroundBins = 600.0 / t.binHz();
            return db ((peak / peakBins) / (around / aroundBins));
        }

        // The low end between the kicks: the 10th percentile of the 10 ms
        // levels below 150 Hz. A compressor with a slow attack lets the kick
        // through and holds down what follows it.
        double lowGapsDb (const Take& t)
        {
            juce::dsp::IIR::Filter<float> lowPass[2];
            for (auto& f : lowPass)
                f.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 150.0);
            std::vector<float> low (t.mid.size());
            for (size_t i = 0; i < low.size(); ++i)
                low[i] = lowPass[1].processSample (lowPass[0].processSample (t.mid[i]));

            const int frame = (int) (0.01 * rate);
            std::vector<double> levels;
            for (int start = 4096; start + frame <= (int) low.size(); start += frame)   // past the filters' start
            {
                double sum = 0.0;
                for (int i = start; i < start + frame; ++i)
                    sum += (double) low[(size_t) i] * low[(size_t) i];
                levels.push_back (db (sum / frame));
            }
            std::sort (levels.begin(), levels.end());
            return levels[levels.size() / 10];
        }

        // Level of what the processing changed, against the input: the output
        // minus the input delayed by the reported latency.
        double colouringDb (const Take& t)
        {
            double error = 0.0, signal = 0.0;
            for (size_t i = 0; i < t.left.size(); ++i)
            {
                const double el = t.left[i] - t.inputLeft[i], er = t.right[i] - t.inputRight[i];
                error += el * el + er * er;
                signal += (double) t.inputLeft[i] * t.inputLeft[i] + (double) t.inputRight[i] * t.inputRight[i];
            }
            return db (error / signal);
        }
    }

    //==============================================================================
    // One row per host-automatable control.

    struct ControlCase
    {
        const char* id;
        float value;             // moved here from its default
        Settings setup;          // applied to both renderings, so the control can be heard
        const char* measured;
        double (*measure) (const Take&);
        double minChange, maxChange;   // of the measurement, moved minus default
    };

    std::ostream& operator<< (std::ostream& os, const ControlCase& c)   { return os << c.id << " -> " << c.value; }

    // Glue's thresholds lowered, so that at full amount it works on this mix.
    Settings withGlueThresholds (Settings s)
    {
        for (auto* id : { "glueThreshLow", "glueThreshMid", "glueThreshHigh" })
            s.push_back ({ id, -12.0f });
        return s;
    }

    // Where a control is heard only with another setting, the row sets it for
    // both renderings: Spectral's switch with Spectral working, Comp's with
    // Glue at full, the Analog switch with more drive, the EQ switch with Bass
    // raised, the Clipper's switch with its gain driving it, the Limiter's
    // with the input 12 dB up and the Clipper out of the way, true-peak
    // control with the Limiter driven (its ceiling drops from -0.3 dBFS to
    // about -1.2).
    const std::vector<ControlCase>& controlCases()
    {
        using namespace measure;
        static const std::vector<ControlCase> cases {
            { "bypass",         1.0f,   {},                               "colouring",    colouringDb, -400.0, -60.0 },
            { "inputGain",      6.0f,   {},                               "level",        levelDb,     5.5,    6.5 },
            { "filterLowCut",   7.0f,   {},                               "below 40 Hz",  subDb,       -20.0,  -6.0 },
            { "filterHighCut",  0.0f,   {},                               "above 11 kHz", highsDb,     -40.0,  -10.0 },
            { "spectralOn",     0.0f,   { { "spectralAmount", 100.0f } }, "resonance",    resonanceDb, 1.5,    12.0 },
            { "spectralAmount", 100.0f, {},                               "resonance",    resonanceDb, -12.0,  -1.5 },
            { "compOn",         0.0f,   withGlueThresholds ({ { "compGlue", 100.0f } }), "low end between kicks", lowGapsDb, 2.0, 12.0 },
            { "compGlue",       100.0f, withGlueThresholds ({}),          "low end between kicks", lowGapsDb, -12.0, -2.0 },
            { "compDetail",     100.0f, {},                               "level",        levelDb,     1.0,    4.0 },
            { "analogOn",       0.0f,   { { "drive", 60.0f } },           "harmonics",    harmonicsDb, -40.0,  -10.0 },
            { "drive",          60.0f,  {},                               "harmonics",    harmonicsDb, 10.0,   40.0 },
            { "stereoOn",       0.0f,   { { "stereoWidth", 100.0f } },    "width",        widthDb,     -7.0,   -5.0 },
            { "stereoBassMono", 0.0f,   {},                               "bass width",   bassWidthDb, 8.0,    20.0 },
            { "stereoWidth",    100.0f, {},                               "width",        widthDb,     5.0,    7.0 },
            { "eqOn",           0.0f,   { { "eqBass", 6.0f } },           "bass",         bassDb,      -5.0,   -2.0 },
            { "eqBass",         6.0f,   {},                               "bass",         bassDb,      2.0,    5.0 },
            { "eqAir",          6.0f,   {},                               "air",          airDb,       4.0,    14.0 },
            { "clipOn",         0.0f,   { { "clipGain", 12.0f } },        "crest factor", crestDb,     2.0,    10.0 },
            { "clipGain",       12.0f,  {},                               "crest factor", crestDb,     -10.0,  -2.0 },
            { "limOn",          0.0f,   { { "inputGain", 12.0f }, { "clipOn", 0.0f } }, "peak", peakDb, 2.0, 10.0 },
            { "limGain",        12.0f,  {},                               "level",        levelDb,     8.0,    12.5 },
            { "limTruePeak",    1.0f,   { { "limGain", 12.0f } },         "peak",         peakDb,      -1.5,   -0.5 },
        };
        return cases;
    }

    class EachControl : public ::testing::TestWithParam<ControlCase> {};
}

TEST (ProcessorControls, TheTableHoldsExactlyTheHostAutomatableParameters)
{
    OrvelleBeta3Processor p;
    std::set<juce::String> automatable, tabled;
    for (auto* param : p.getParameters())
        if (param->isAutomatable())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
                automatable.insert (withId->getParameterID());
    for (const auto& c : controlCases())
        EXPECT_TRUE (tabled.insert (c.id).second) << c.id << " is in the table twice";

    EXPECT_EQ (automatable.size(), 22u);
    EXPECT_EQ (tabled, automatable);
}

TEST_P (EachControl, ChangesTheMixTheWayItsSectionShould)
{
    const auto& c = GetParam();
    OrvelleBeta3Processor fresh;
    auto* param = findParameter (fresh, c.id);
    ASSERT_NE (param, nullptr);
    ASSERT_NE (param->convertTo0to1 (c.value), param->getDefaultValue()) << "the row must move the control";

    auto moved = c.setup;
    moved.emplace_back (c.id, c.value);
    const double atDefault = c.measure (renderTake (c.setup));
    const double atValue = c.measure (renderTake (moved));
    const double change = atValue - atDefault;

    EXPECT_GE (change, c.minChange) << c.measured << ": " << atDefault << " dB at the default, " << atValue << " dB moved";
    EXPECT_LE (change, c.maxChange) << c.measured << ": " << atDefault << " dB at the default, " << atValue << " dB moved";
}

INSTANTIATE_TEST_SUITE_P (ProcessorControls, EachControl, ::testing::ValuesIn (controlCases()),
                          [] (const auto& info) { return std::string (info.param.id); });

//==============================================================================
// The host's block size

namespace
{
    // Every section on and doing something audible (the section switches are
    // all on by default), with the oversampled drive and clipper and the
    // limiter's true-peak control; optionally Spectral's high-quality engine.
    Settings everyStageOn (bool spectralHighQuality)
    {
        Settings s {
            { "inputGain", 3.0f }, { "matchGainOn", 1.0f }, { "filterLowCut", 3.0f }, { "filterHighCut", 3.0f },
            { "spectralAmount", 70.0f }, { "compGlue", 60.0f }, { "compDetail", 50.0f }, { "compTrim", -1.0f },
            { "drive", 40.0f }, { "driveOversample", 1.0f }, { "stereoWidth", 70.0f }, { "eqBass", 3.0f }, { "eqAir", 4.0f },
            { "clipGain", 4.0f }, { "limGain", 4.0f }, { "limTruePeak", 1.0f },
        };
        if (spectralHighQuality)
            s.push_back ({ "spectralHQ", 1.0f });
        return s;
    }

    // Controls that glide by steps: the Analog drive's stage mix (a tenth of
    // the way per 512 samples), the EQ's Bass and Air (4 % of the way per 512
    // samples) and match gain (a new 100 ms ramp toward the measured gain
    // every step).
    // Their steps follow a fixed grid of the stream, not the host's blocks,
    // so an offline bounce sounds like the real-time playback.
    const Settings steppedControls { { "drive", 40.0f }, { "eqBass", 3.0f }, { "eqAir", 4.0f }, { "matchGainOn", 1.0f } };

    Settings withControlsAtRest (Settings s, const Settings& controls, const Settings& rest)
    {
        for (const auto& [id, value] : controls)
            s.erase (std::remove_if (s.begin(), s.end(), [id = id] (const auto& p) { return std::strcmp (p.first, id) == 0; }), s.end());
        s.insert (s.end(), rest.begin(), rest.end());
        return s;
    }

    // The mix after 0.25 s of silence. A section switch set before
    // prepareToPlay is taken over by the first blocks with the switch fade,
    // at a block boundary; the silence keeps that moment out of the comparison.
    juce::AudioBuffer<float> afterSilence (int numSamples)
    {
        const int lead = (int) (0.25 * rate);
        const auto mix = musicLike (numSamples - lead);
        juce::AudioBuffer<float> b (2, numSamples);
        b.clear();
        for (int ch = 0; ch < 2; ++ch)
            b.copyFrom (ch, lead, mix, ch, 0, mix.getNumSamples());
        return b;
    }

    // Renders the mix in host blocks of 1, 37, 4096, 4096 beyond the prepared
    // size and a varying sequence, and compares each with the rendering in
    // blocks of 512, sample for sample.
    void expectTheSameForAnyBlockSize (const Settings& settings, const juce::String& name, float exactTolerance = 1e-8f)
    {
        struct Plan { const char* name; int maxBlock; std::vector<int> sizes; };
        const Plan plans[] = {
            { "1", 1, { 1 } },
            { "37", 37, { 37 } },
            { "4096", 4096, { 4096 } },
            { "4096 on a processor prepared for 512", 512, { 4096 } },
            { "a varying sequence", 4096, { 1, 37, 512, 4096, 3, 1000, 64, 2049, 128, 7 } },
        };
        const int length = 30000;
        const auto input = afterSilence (length);

        auto reference = input;
        auto referenceProcessor = makeProcessor (settings, 512);
        render (*referenceProcessor, reference, { 512 });
        const int referenceLatency = referenceProcessor->getLatencySamples();
        ASSERT_GT (reference.getMagnitude (0, length), 0.1f) << name;

        for (const auto& plan : plans)
        {
            SCOPED_TRACE (name + ", blocks of " + plan.name);
            auto output = input;
            auto p = makeProcessor (settings, plan.maxBlock);
            render (*p, output, plan.sizes);

            // The same latency, so the two line up as they are.
            ASSERT_EQ (p->getLatencySamples(), referenceLatency);

            float largest = 0.0f;
            int at = -1;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < length; ++i)
                    if (const float d = std::abs (output.getSample (ch, i) - reference.getSample (ch, i)); d > largest)
                    {
                        largest = d;
                        at = i;
                    }
            // Every plan is exact but blocks of one sample. JUCE's IIR
            // oversamplers (the drive's and the clipper's) flush filter states
            // below 1e-8 to zero at the end of every call, so with a call per
            // sample they round differently, by about 1e-8; the nonlinear
            // stages after them (clipper, limiter) carry that to about 2e-5
            // (-93 dBFS) with every stage on. Anything that really depends on
            // the block size (a glide or a ramp that steps per call, a frame
            // that sees the future) differs by orders of magnitude more.
            const float tolerance = plan.maxBlock == 1 ? std::max (1e-4f, exactTolerance) : exactTolerance;
            EXPECT_LE (largest, tolerance) << "largest difference at sample " << at;
        }
    }
}

TEST (ProcessorBlockSize, TheOutputIsTheSameForAnyHostBlockSize)
{
    expectTheSameForAnyBlockSize (everyStageOn (false), "every stage on");
}

// Each stepped control alone, the others at rest, so that a fault shows
// which one it is.
TEST (ProcessorBlockSize, EachSteppedControlGivesTheSameOutputForAnyHostBlockSize)
{
    const Settings rest { { "drive", 0.0f } };
    for (const auto& control : steppedControls)
    {
        auto settings = withControlsAtRest (everyStageOn (false), steppedControls, rest);
        settings.push_back (control);
        expectTheSameForAnyBlockSize (settings, juce::String ("every stage on, ") + control.first);
    }
}

// Spectral's high-quality engine on top: each frame takes the gains analysed
// up to its own sample. Here the tiny values at the start of the engine's
// output meet JUCE's oversamplers, which flush filter states below 1e-8 to
// zero at the end of every call, so blocks that do not divide 512 differ after
// the clipper and limiter by about 1e-4 (measured 8e-5 to 1.2e-4 for blocks of
// 1 and 37 as the upstream rounding moves by a float ulp; 1.6e-8 with the
// drive's oversampling off). A frame that sees the future differs by 2e-2 to
// 1e-1.
TEST (ProcessorBlockSize, WithSpectralHighQualityTheOutputIsTheSameForAnyHostBlockSize)
{
    expectTheSameForAnyBlockSize (everyStageOn (true), "every stage on, Spectral high quality", 3e-4f);
}

//==============================================================================
// How long the stepped controls glide

namespace
{
    // A steady probe signal and what the output makes of it at one sample: a
    // quantity that moves in proportion to the gliding value.
    enum class Probe
    {
        toneDb,         // 1 kHz, level in dB over the last period (drive: 1.58 dB per unit of stage mix)
        dcDb,           // a constant, level in dB (the Bass shelf's gain in dB)
        dcGain,         // a constant, linear level (match gain)
        nyquistDb,      // +-x alternating, level in dB (the Air cut shelf's gain in dB)
        addedTone       // 4 kHz, what was added to it over the last period (the air band's mix gain)
    };

    juce::AudioBuffer<float> probeSignal (Probe probe, int length)
    {
        juce::AudioBuffer<float> b (2, length);
        for (int i = 0; i < length; ++i)
        {
            float x = 0.1f;
            if (probe == Probe::toneDb)
                x = 0.01f * (float) std::sin (2.0 * pi * 1000.0 * i / rate);
            else if (probe == Probe::nyquistDb)
                x = (i & 1) ? -0.1f : 0.1f;
            else if (probe == Probe::addedTone)
                x = 0.05f * (float) std::sin (2.0 * pi * 4000.0 * i / rate);
            b.setSample (0, i, x);
            b.setSample (1, i, x);
        }
        return b;
    }

    // The probe's quantity at output sample `at` (channel 0), against the
    // input `latency` samples before it.
    double probeReading (Probe probe, const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int at, int latency)
    {
        // The component at hz over the period ending at `end`, in the phase
        // of that period.
        auto phasor = [] (const juce::AudioBuffer<float>& b, int end, double hz, int period)
        {
            std::complex<double> sum;
            for (int k = 0; k < period; ++k)
                sum += (double) b.getSample (0, end - period + k) * std::polar (1.0, -2.0 * pi * hz * k / rate);
            return sum;
        };
        const int inAt = at - latency;
        switch (probe)
        {
            case Probe::toneDb:    return 20.0 * std::log10 (std::abs (phasor (out, at + 1, 1000.0, 48)) / std::abs (phasor (in, inAt + 1, 1000.0, 48)));
            case Probe::dcGain:    return out.getSample (0, at) / in.getSample (0, inAt);
            case Probe::dcDb:
            case Probe::nyquistDb: return 20.0 * std::log10 (std::abs (out.getSample (0, at) / in.getSample (0, inAt)));
            case Probe::addedTone: return std::abs (phasor (out, at + 1, 4000.0, 12) / phasor (in, inAt + 1, 4000.0, 12) - 1.0);
        }
        return 0.0;
    }

    struct GlideCase
    {
        const char* name;
        Settings setup;             // before the step
        Settings step;              // set between two blocks
        Probe probe;
        bool afterTheDelay;         // the gain acts on the delayed output (match gain)
        double samplesTo63, samplesTo99;
    };

    // Samples until a glide that moves the share `perBlock` of the remaining
    // way once in every 512-sample block has gone the fraction p of the way.
    double glideLength (double perBlock, double p)
    {
        return 512.0 * std::log (1.0 - p) / std::log (1.0 - perBlock);
    }

    std::vector<GlideCase> glideCases()
    {
        const Settings alone { { "spectralOn", 0.0f }, { "compOn", 0.0f }, { "analogOn", 0.0f }, { "stereoOn", 0.0f },
                               { "eqOn", 0.0f }, { "clipOn", 0.0f }, { "limOn", 0.0f } };
        auto with = [&alone] (const Settings& extra)
        {
            auto s = alone;
            for (const auto& e : extra)
            {
                s.erase (std::remove_if (s.begin(), s.end(), [&e] (const auto& p) { return std::strcmp (p.first, e.first) == 0; }), s.end());
                s.push_back (e);
            }
            return s;
        };
        const double drive63 = glideLength (0.1, 0.63), drive99 = glideLength (0.1, 0.99);
        const double eq63 = glideLength (0.04, 0.63), eq99 = glideLength (0.04, 0.99);
        const double matchRamp = std::floor (0.1 * rate);

        // The drive starts just above the 0.1 % at which it runs, so that the
        // step does not also bring in the oversampler's delay.
        return {
            { "drive 0.2 -> 100", with ({ { "analogOn", 1.0f }, { "drive", 0.2f }, { "driveOversample", 0.0f } }),
              { { "drive", 100.0f } }, Probe::toneDb, false, drive63, drive99 },
            { "drive 0.2 -> 100, oversampled", with ({ { "analogOn", 1.0f }, { "drive", 0.2f }, { "driveOversample", 1.0f } }),
              { { "drive", 100.0f } }, Probe::toneDb, false, drive63, drive99 },
            { "Bass 0 -> +9", with ({ { "eqOn", 1.0f } }), { { "eqBass", 9.0f } }, Probe::dcDb, false, eq63, eq99 },
            { "Air 0 -> -9", with ({ { "eqOn", 1.0f } }), { { "eqAir", -9.0f } }, Probe::nyquistDb, false, eq63, eq99 },
            { "Air 0 -> +9", with ({ { "eqOn", 1.0f }, { "eqAirCompOn", 0.0f } }), { { "eqAir", 9.0f } }, Probe::addedTone,
              false, eq63, eq99 },
            // Match gain, at -6 dB against the Clipper's +6 dB, switched off:
            // back to 1 on its 100 ms ramp.
            { "match gain off", with ({ { "clipOn", 1.0f }, { "clipGain", 6.0f }, { "matchGainOn", 1.0f } }),
              { { "matchGainOn", 0.0f } }, Probe::dcGain, true, 0.63 * matchRamp, 0.99 * matchRamp },
        };
    }
}

// A step of a gliding control (the Analog drive, the EQ's Bass and Air, match
// gain) has gone 63 % and 99 % of the way after as many samples as its glide
// takes in 512-sample blocks, moving its share of the way once per block; the
// same in blocks of 64, 512 and 2048 samples.
TEST (ProcessorGlides, AStepTakesAsLongAtEveryBlockSizeAsIn512SampleBlocks)
{
    const int stepAt = 8 * 4096;   // on a block boundary for every size, after the start has settled
    const int length = stepAt + 160000;

    for (const auto& c : glideCases())
    {
        SCOPED_TRACE (c.name);
        const auto input = probeSignal (c.probe, length);
        std::vector<double> ways63, ways99;

        for (const int block : { 64, 512, 2048 })
        {
            SCOPED_TRACE (block);
            auto p = makeProcessor (c.setup, block);
            auto output = input;
            juce::AudioBuffer<float> before (output.getArrayOfWritePointers(), 2, 0, stepAt);
            juce::AudioBuffer<float> after (output.getArrayOfWritePointers(), 2, stepAt, length - stepAt);
            render (*p, before, { block });
            applySettings (*p, c.step);
            render (*p, after, { block });

            const int latency = p->getLatencySamples();
            const int from = stepAt + (c.afterTheDelay ? 0 : latency);
            auto reading = [&] (int at) { return probeReading (c.probe, input, output, at, latency); };
            const double start = reading (from - 1), end = reading (length - 1);
            ASSERT_GT (std::abs (end - start), 0.1 * std::abs (end)) << "the step must move the reading";
            EXPECT_NEAR (reading (length - 2000), end, 1e-4 * std::abs (end - start)) << "settled by the end";
            auto way = [&] (double samples) { return (reading (from + (int) std::lround (samples)) - start) / (end - start); };

            // The glide steps every 32 samples, and the probes lag a little
            // (the readings over a period, the Bass shelf's own response).
            EXPECT_NEAR (way (c.samplesTo63), 0.63, 0.01);
            EXPECT_NEAR (way (c.samplesTo99), 0.99, 0.002);
            ways63.push_back (way (c.samplesTo63));
            ways99.push_back (way (c.samplesTo99));
        }
        EXPECT_NEAR (ways63[0], ways63[1], 1e-6);
        EXPECT_NEAR (ways63[2], ways63[1], 1e-6);
        EXPECT_NEAR (ways99[0], ways99[1], 1e-6);
        EXPECT_NEAR (ways99[2], ways99[1], 1e-6);
    }
}

//==============================================================================
// Real-time safety

namespace
{
    const char* const listenModeNames[] { "None", "Mono", "Sides", "Laptop", "Smartphone", "Car", "Home Cinema",
                                          "Sub", "Bass", "Medium", "Highs", "Air" };

    // Counts the allocations processBlock (or the host's bypass) makes on the
    // calling thread over a stretch of the mix, in assorted block sizes (1024:
    // longer than the host promised). Between blocks the thread sleeps a
    // little, so that work handed to other threads (a playback device's
    // response) lands while the audio runs.
    int allocationsWhileProcessing (juce::AudioProcessor& p, juce::AudioBuffer<float>& audio, bool hostBypass)
    {
        const std::vector<int> blockSizes { 512, 37, 1, 511, 1024, 200 };
        juce::MidiBuffer midi;
        int allocations = 0;
        size_t next = 0;
        for (int start = 0; start < audio.getNumSamples();)
        {
            const int length = std::min (blockSizes[next], audio.getNumSamples() - start);
            next = (next + 1) % blockSizes.size();
            juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, length);
            {
                AllocationWatch watch;
                if (hostBypass)
                    p.processBlockBypassed (block, midi);
                else
                    p.processBlock (block, midi);
                allocations += watch.count();
            }
            start += length;
            juce::Thread::sleep (1);
        }
        return allocations;
    }

    // From the first block on, through every listen mode given (switched
    // between blocks, as a host's automation would), then the bypass paths.
    void expectNoAllocations (const Settings& settings, std::initializer_list<int> listenModes, bool bypassPaths,
                              const char* name)
    {
        auto p = makeProcessor (settings, 512);
        auto audio = musicLike (12000);

        for (const int mode : listenModes)
        {
            setParameter (*p, "listenMode", (float) mode);
            EXPECT_EQ (allocationsWhileProcessing (*p, audio, false), 0) << name << ", listen mode " << listenModeNames[mode];
        }
        if (! bypassPaths)
            return;

        setParameter (*p, "listenMode", 0.0f);
        setParameter (*p, "bypass", 1.0f);
        EXPECT_EQ (allocationsWhileProcessing (*p, audio, false), 0) << name << ", bypassed with match gain";
        setParameter (*p, "matchGainOn", 0.0f);
        EXPECT_EQ (allocationsWhileProcessing (*p, audio, false), 0) << name << ", bypassed";
        setParameter (*p, "bypass", 0.0f);
        EXPECT_EQ (allocationsWhileProcessing (*p, audio, true), 0) << name << ", host bypass";
        EXPECT_EQ (allocationsWhileProcessing (*p, audio, false), 0) << name << ", back from the host bypass";
    }
}

TEST (ProcessorRealTime, ProcessBlockNeverAllocates)
{
    {
        // The watch must see allocations at all, or the checks below prove
        // nothing (through a pointer and a library call, which the compiler
        // cannot leave out).
        AllocationWatch watch;
        void* (*volatile allocate) (size_t) = &malloc;
        free (allocate (16));
        juce::MemoryBlock block (100);
        ASSERT_EQ (watch.count(), 2);
    }

    expectNoAllocations (everyStageOn (false), { 0, 1, 2, 7, 8, 9, 10, 11, 0 }, true, "every stage on");
}

// The paths that run FFTs on the audio thread: Spectral's high-quality engine
// and the playback devices' convolution (FFTW allocates inside a transform
// when it runs a plan in place, so these must run theirs out of place).
TEST (ProcessorRealTime, NorWithTheFftEngines)
{
    expectNoAllocations (everyStageOn (true), { 0 }, false, "Spectral high quality");
    expectNoAllocations (everyStageOn (false), { 3, 4, 5, 6 }, false, "every stage on");
}
