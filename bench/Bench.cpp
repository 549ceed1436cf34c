// Runs stereo noise through the processors in 512-sample blocks and prints how
// many times faster than real time each one runs (by the processor time of
// the thread that runs them).
//
//   suite_bench [seconds] [sampleRate] [spectral [repeats] | kestrum [closed | open] | orvelle]
//
// With "kestrum" as the third argument only Kestrum runs, with its editor
// closed, open, or (without a fourth argument) both; with "orvelle", only
// Orvelle at its default settings.
// With "spectral" as the third argument only the Spectral measurements run:
// the chain with Spectral at full amount in both engines against an
// open-source 8-band multiband compressor (repeated, with the medians of the
// ratios), Spectral alone and the split of the low-latency engine's time.

#include "plugin/OrvelleBeta3Processor.h"
#include "meters/KestrumProcessor.h"
#include "dsp/GlueCompressor.h"
#include "dsp/DetailCompressor.h"
#include "dsp/AnalogDrive.h"
#include "dsp/StereoWidth.h"
#include "dsp/EqState.h"
#include "dsp/Clipper.h"
#include "dsp/SpectralKernels.h"
#include "dsp/SpectralProcessor.h"
#include "ReferenceMultiband.h"
#include "tests/ChainProbe.h"

#include <algorithm>
#include <vector>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <utility>
#include <initializer_list>

namespace
{
    constexpr int blockSize = 512;

    struct Result { double realTimeFactor; double seconds; };

    // The processor time this thread has used: on a machine shared with
    // other work, the time the thread waits for a core does not count.
    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
    }

    // Stereo noise, blockSize samples at a time, through process; the
    // processor time the blocks take (and nothing else) is what counts.
    Result timeBlocks (double sampleRate, double seconds, float amplitude,
                       const std::function<void (juce::AudioBuffer<float>&)>& process)
    {
        const int totalSamples = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> noise (2, totalSamples);
        juce::Random random (1234);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < totalSamples; ++i)
                noise.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

        juce::AudioBuffer<float> block (2, blockSize);
        const juce::ScopedNoDenormals noDenormals;

        const auto start = threadSeconds();
        for (int pos = 0; pos + blockSize <= totalSamples; pos += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, noise, ch, pos, blockSize);
            process (block);
        }
        const double elapsed = threadSeconds() - start;
        return { seconds / juce::jmax (1e-9, elapsed), elapsed };
    }

    Result run (juce::AudioProcessor& processor, double sampleRate, double seconds, bool prepare = true,
                float amplitude = 0.5f)
    {
        if (prepare)
        {
            processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
            processor.prepareToPlay (sampleRate, blockSize);
        }

        juce::MidiBuffer midi;
        const auto result = timeBlocks (sampleRate, seconds, amplitude,
                                        [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
        processor.releaseResources();
        return result;
    }

    // The settings the chain writes before every Spectral block, at the
    // parameters' defaults with the given amount (0..1).
    void writeSpectralSettings (SpectralProcessor& spectral, bool highQuality, float amount)
    {
        spectral.decisionInterval = 4;
        spectral.hqActive = highQuality;
        spectral.amount = amount;
        spectral.cutOnly = false;
        spectral.smoothMs = 8.0f;
        spectral.updateTimeConstants();
        spectral.returnMs = 8.0f;
        spectral.updateTimeConstants();
        spectral.transientProtect = 0.0f;
        spectral.setMaxFreq (20000.0f);
        spectral.displayEnabled = false;
        spectral.setThreshold (-17.0f);
        spectral.setHiRolloff (0.0f);
        spectral.boostQ = 0.25f;
        spectral.cutQ = 0.91f;
        spectral.range = 6.0f;
    }

    // Spectral alone, as the chain drives it: settings and setters before every
    // block, no editor.
    Result runSpectral (bool highQuality, double sampleRate, double seconds, float amount = 0.5f)
    {
        SpectralProcessor spectral;
        spectral.prepare (sampleRate);

        return timeBlocks (sampleRate, seconds, 0.5f, [&] (juce::AudioBuffer<float>& block)
        {
            writeSpectralSettings (spectral, highQuality, amount);
            spectral.process (block);
        });
    }

    void report (const char* name, double sampleRate, const Result& r)
    {
        std::printf ("%-48s %6.0f Hz  %10.1fx real time  (%.3f s)\n", name, sampleRate, r.realTimeFactor, r.seconds);
    }

    // Where the low-latency engine's time goes at full amount. The block is
    // taken apart into the engine's own steps, from its public pieces, each
    // timed over the whole run:
    //   demodulators - the bin bank: demodulation, resynthesis and the phasors'
    //                  turn, sample by sample (spectralkernels);
    //   filters      - the other per-sample work: the transient detector and
    //                  hop countdown, the maximum-frequency crossover and the
    //                  output mix of the residual and the bins;
    //   gains        - the hops: level followers, mean offset, gain decision
    //                  and smoothing, phasor renormalisation.
    // The pieces' output is checked against process() on a second instance,
    // so the split describes the engine that really runs.
    struct Split { double demodulators, filters, gains; };

    Split benchLowLatencySplit (double sampleRate, double seconds, float amount)
    {
        // Wall time here (the thread's processor time costs a system call a
        // reading): preemption falls on the pieces in proportion to their time.
        using Clock = std::chrono::steady_clock;
        const int totalSamples = (int) (seconds * sampleRate);
        juce::AudioBuffer<float> noise (2, totalSamples);
        juce::Random random (1234);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < totalSamples; ++i)
                noise.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));

        SpectralProcessor pieces, whole;
        pieces.prepare (sampleRate);
        whole.prepare (sampleRate);
        const juce::ScopedNoDenormals noDenormals;

        Clock::duration demodulators {}, filters {}, gains {};
        juce::AudioBuffer<float> block (2, blockSize), check (2, blockSize);
        float mismatch = 0.0f;

        constexpr int run = spectralkernels::maxRunLength;
        float lowL[run], lowR[run], highL[run], highR[run];
        float wetL[run], wetR[run];

        for (int pos = 0; pos + blockSize <= totalSamples; pos += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                block.copyFrom (ch, 0, noise, ch, pos, blockSize);
                check.copyFrom (ch, 0, noise, ch, pos, blockSize);
            }
            writeSpectralSettings (pieces, false, amount);
            writeSpectralSettings (whole, false, amount);
            whole.process (check);

            float* left = block.getWritePointer (0);
            float* right = block.getWritePointer (1);
            auto& s = pieces;

            // The samples between two hops as one stretch, in runs of at most
            // maxRunLength samples, as the engine does (the resynthesis
            // weights, set once a stretch, count with the gains).
            auto stretch = [&] (int start, int end)
            {
                if (s.unityGains && ! s.maxFreqSplitOn)
                {
                    const auto lanes = s.binLanes();
                    const auto t0 = Clock::now();
                    spectralkernels::advance (lanes, left + start, right + start, end - start);
                    demodulators += Clock::now() - t0;
                    return;
                }
                const auto w0 = Clock::now();
                s.updateResynthesisWeights();
                const auto lanes = s.binLanes();
                gains += Clock::now() - w0;
                for (int p = start; p < end; p += run)
                {
                    const int m = std::min (run, end - p);
                    float* l = left + p;
                    float* r = right + p;
                    const auto t0 = Clock::now();
                    for (int t = 0; t < m; ++t)
                    {
                        if (s.maxFreqSplitOn)
                        {
                            lowL[t] = s.maxFreqLowPass[2].process (s.maxFreqLowPass[0].process (l[t]));
                            lowR[t] = s.maxFreqLowPass[3].process (s.maxFreqLowPass[1].process (r[t]));
                            highL[t] = s.maxFreqHighPass[2].process (s.maxFreqHighPass[0].process (l[t]));
                            highR[t] = s.maxFreqHighPass[3].process (s.maxFreqHighPass[1].process (r[t]));
                        }
                        else
                        {
                            lowL[t] = l[t];
                            lowR[t] = r[t];
                            highL[t] = highR[t] = 0.0f;
                        }
                    }
                    const auto t1 = Clock::now();
                    spectralkernels::advanceAndResynthesise (lanes, lowL, lowR, m, wetL, wetR);
                    const auto t2 = Clock::now();
                    for (int t = 0; t < m; ++t)
                    {
                        l[t] = highL[t] + (s.residualGainL * lowL[t] + wetL[t]);
                        r[t] = highR[t] + (s.residualGainR * lowR[t] + wetR[t]);
                    }
                    const auto t3 = Clock::now();
                    filters += (t1 - t0) + (t3 - t2);
                    demodulators += t2 - t1;
                }
            };

            int pending = 0;
            auto t0 = Clock::now();
            for (int i = 0; i < blockSize; ++i)
            {
                float protection;
                if (s.advanceAnalysis (left[i], right[i], protection))
                {
                    filters += Clock::now() - t0;
                    stretch (pending, i);
                    const auto h0 = Clock::now();
                    s.runHop (protection);
                    t0 = Clock::now();
                    gains += t0 - h0;
                    pending = i;
                }
            }
            filters += Clock::now() - t0;
            stretch (pending, blockSize);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    mismatch = std::max (mismatch, std::abs (block.getSample (ch, i) - check.getSample (ch, i)));
        }

        const double d = std::chrono::duration<double> (demodulators).count();
        const double f = std::chrono::duration<double> (filters).count();
        const double g = std::chrono::duration<double> (gains).count();
        const double total = juce::jmax (1e-9, d + f + g);
        std::printf ("Spectral low latency at %3.0f %%, split of %.3f s at %.0f Hz: demodulators %.1f %% (%.3f s), "
                     "filters %.1f %% (%.3f s), gains %.1f %% (%.3f s)%s\n",
                     100.0 * amount, total, sampleRate, 100.0 * d / total, d, 100.0 * f / total, f, 100.0 * g / total, g,
                     mismatch == 0.0f ? "" : "  [PIECES DIFFER FROM process()]");
        return { d / total, f / total, g / total };
    }

    std::unique_ptr<juce::dsp::Oversampling<float>> makeFourTimesOversampler()
    {
        auto o = std::make_unique<juce::dsp::Oversampling<float>> (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, false);
        o->initProcessing ((size_t) blockSize);
        return o;
    }

    void benchMiddleSections (double rate, double seconds)
    {
        {
            GlueCompressor glue;
            const float attack[3] { 40.0f, 25.0f, 20.0f }, release[3] { 100.0f, 80.0f, 70.0f }, ratio[3] { 2.0f, 3.0f, 3.0f };
            for (int b = 0; b < 3; ++b)
            {
                glue.attackMs[b] = attack[b];
                glue.releaseMs[b] = release[b];
                glue.ratioAdd[b] = ratio[b];
            }
            glue.makeupDb = 3.0f;
            glue.amountTarget = 50.0f / 70.0f;
            glue.prepare (rate, blockSize);
            report ("Glue alone, 50 %", rate, timeBlocks (rate, seconds, 0.5f, [&] (juce::AudioBuffer<float>& b)
            {
                glue.setCrossovers (120.0f, 6000.0f);
                glue.process (b);
            }));
        }
        for (const bool macro : { true, false })
        {
            DetailCompressor detail;
            detail.macroMode = macro;
            detail.thresholdDb = -12.0f;
            detail.amountTarget = 0.5f;
            detail.prepare (rate);
            report (macro ? "Detail alone, MACRO, 50 %" : "Detail alone, micro, 50 %", rate,
                    timeBlocks (rate, seconds, 0.5f, [&] (juce::AudioBuffer<float>& b)
            {
                detail.updateCoefficients();
                detail.process (b);
            }));
        }
        {
            struct DriveCase { const char* name; float drive; bool oversampled; };
            for (const auto& c : { DriveCase { "Analog drive alone, 10 % (default)", 10.0f, false },
                                   DriveCase { "Analog drive alone, 100 %", 100.0f, false },
                                   DriveCase { "Analog drive alone, 100 %, oversampled", 100.0f, true } })
            {
                AnalogDrive drive;
                drive.prepare (c.oversampled ? 4.0 * rate : rate);
                auto oversampler = makeFourTimesOversampler();
                const float amount = std::pow (c.drive / 100.0f, 1.8f);
                report (c.name, rate, timeBlocks (rate, seconds, 0.5f, [&] (juce::AudioBuffer<float>& b)
                {
                    if (c.oversampled)
                    {
                        juce::dsp::AudioBlock<float> audio (b);
                        auto up = oversampler->processSamplesUp (audio);
                        drive.process (amount, up.getChannelPointer (0), up.getChannelPointer (1), (int) up.getNumSamples());
                        oversampler->processSamplesDown (audio);
                    }
                    else
                    {
                        drive.process (amount, b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples());
                    }
                }));
            }
        }
        {
            StereoWidth stereo;
            stereo.prepare (rate);
            report ("Stereo alone, default (bass mono)", rate, timeBlocks (rate, seconds, 0.5f, [&] (juce::AudioBuffer<float>& b)
            {
                stereo.setWidthTarget (1.0f);
                stereo.process (b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples());
            }));
        }
        {
            struct EqCase { const char* name; float bass, air; };
            for (const auto& c : { EqCase { "EQ alone, flat (default)", 0.0f, 0.0f },
                                   EqCase { "EQ alone, Bass +6, Air +6 compressed", 6.0f, 6.0f } })
            {
                EqState eq;
                eq.prepare (rate);
                report (c.name, rate, timeBlocks (rate, seconds, 0.5f, [&] (juce::AudioBuffer<float>& b)
                {
                    eq.process (c.bass, c.air, EqAirSettings {}, rate, b.getWritePointer (0), b.getWritePointer (1),
                                b.getNumSamples(), 0, 0);
                }));
            }
        }
        for (const bool oversampled : { true, false })
        {
            LinearGainRamp ramp { 1.0f };
            ramp.reset ((int) std::floor (0.02 * rate));
            auto oversampler = makeFourTimesOversampler();
            report (oversampled ? "Clipper alone, oversampled (default)" : "Clipper alone, direct", rate,
                    timeBlocks (rate, seconds, 0.5f, [&] (juce::AudioBuffer<float>& b)
            {
                setRampTarget (ramp, 1.0f);
                ClipperStage::process (b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples(), ramp,
                                       oversampler.get(), oversampled, true);
            }));
        }
    }
    // The whole chain as a host runs it, 512-sample blocks of stereo noise.
    struct ChainSetting { orvelle::ParamId id; float value; };

    Result runChain (std::initializer_list<ChainSetting> settings, bool editorFeeds, double sampleRate, double seconds)
    {
        OrvelleBeta3Processor processor;
        for (const auto& s : settings)
        {
            auto* param = processor.params.param (s.id);
            param->setValueNotifyingHost (param->convertTo0to1 (s.value));
        }
        processor.getFeeds().editorOpen = editorFeeds;
        processor.getFeeds().metersPanelVisible = editorFeeds;
        processor.getFeeds().meterEngineEnabled = editorFeeds;
        processor.getFeeds().panBandsEnabled = editorFeeds;

        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);

        // Let the switches settle.
        juce::AudioBuffer<float> settle (2, blockSize);
        juce::MidiBuffer midi;
        for (int i = 0; i < 200; ++i)
        {
            settle.clear();
            processor.processBlock (settle, midi);
            if (i % 20 == 19)
                juce::Thread::sleep (5);
        }
        return run (processor, sampleRate, seconds, false);
    }

    void benchChain (double seconds)
    {
        using P = orvelle::ParamId;
        const std::initializer_list<ChainSetting> everyStage {
            { P::spectralAmount, 50 }, { P::compGlue, 50 }, { P::compDetail, 50 }, { P::drive, 50 },
            { P::driveOversample, 1 }, { P::stereoWidth, 70 }, { P::eqBass, 3 }, { P::eqAir, 3 }, { P::clipGain, 3 },
            { P::limTruePeak, 1 }, { P::matchGainOn, 1 }
        };

        for (const double rate : { 48000.0, 96000.0 })
        {
            report ("Chain, default settings", rate, runChain ({}, false, rate, seconds));
            report ("Chain, default settings, meters window open", rate, runChain ({}, true, rate, seconds));
            report ("Chain, every stage on, meters window open", rate, runChain (everyStage, true, rate, seconds));
            report ("Chain, every stage on, Spectral HQ, meters open", rate,
                    runChain ({ { P::spectralAmount, 50 }, { P::spectralHQ, 1 }, { P::compGlue, 50 }, { P::compDetail, 50 },
                                { P::drive, 50 }, { P::driveOversample, 1 }, { P::stereoWidth, 70 }, { P::eqBass, 3 },
                                { P::eqAir, 3 }, { P::clipGain, 3 }, { P::limTruePeak, 1 }, { P::matchGainOn, 1 } },
                              true, rate, seconds));
            report ("Chain, default, listening on Laptop", rate, runChain ({ { P::listenMode, 3 } }, false, rate, seconds));
            report ("Chain, default, listening on Home Cinema", rate, runChain ({ { P::listenMode, 6 } }, false, rate, seconds));
            report ("Chain, default, band solo Medium", rate, runChain ({ { P::listenMode, 9 } }, false, rate, seconds));
        }
    }

    // The reference multiband compressor on the same noise in the same blocks.
    Result runReference (double sampleRate, double seconds, bool allBands)
    {
        ReferenceMultiband reference;
        if (! reference.load (sampleRate, blockSize, allBands))
        {
            std::printf ("Reference multiband compressor: %s\n", reference.error());
            return { 0.0, 0.0 };
        }
        return timeBlocks (sampleRate, seconds, 0.5f, [&] (juce::AudioBuffer<float>& b)
        {
            reference.process (b.getWritePointer (0), b.getWritePointer (1), b.getNumSamples());
        });
    }

    double median (std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::sort (v.begin(), v.end());
        const auto m = v.size() / 2;
        return v.size() % 2 == 1 ? v[m] : 0.5 * (v[m - 1] + v[m]);
    }

    // Spectral at full amount: in the chain at its defaults otherwise, alone,
    // in both engines and both lane widths, and the low-latency split; then,
    // with the widest lanes, the chain against the reference multiband
    // compressor, repeated (the reference runs before and after the chain in
    // each round, and a round's ratio is taken against their mean, so that
    // the machine's other load falls on both sides alike). lanes > 0 limits
    // the whole run to the builds of at most that width, as on a processor
    // that has no wider ones.
    void benchSpectral (double rate, double seconds, int repeats, int lanes = 0)
    {
        using P = orvelle::ParamId;
        const auto& available = spectralkernels::availableLaneWidths();
        std::vector<int> widths;
        for (const int w : available)
            if (lanes <= 0 || w <= lanes)
                widths.push_back (w);
        if (widths.empty())
            widths.push_back (available.front());
        for (auto w = widths.rbegin(); w != widths.rend(); ++w)
        {
            spectralkernels::setLaneWidth (*w);
            const auto lanes = ", " + juce::String (*w) + " lanes";
            auto name = [&lanes] (const char* what) { return juce::String (what) + lanes; };

            report (name ("Chain, Spectral 100 %, low latency").toRawUTF8(), rate,
                    runChain ({ { P::spectralAmount, 100 } }, false, rate, seconds));
            report (name ("Chain, Spectral 100 %, high quality").toRawUTF8(), rate,
                    runChain ({ { P::spectralAmount, 100 }, { P::spectralHQ, 1 } }, false, rate, seconds));
            report (name ("Spectral alone 100 %, low latency").toRawUTF8(), rate, runSpectral (false, rate, seconds, 1.0f));
            report (name ("Spectral alone 100 %, high quality").toRawUTF8(), rate, runSpectral (true, rate, seconds, 1.0f));
            benchLowLatencySplit (rate, seconds, 1.0f);
        }
        spectralkernels::setLaneWidth (widths.back());

        // Against the reference as inserted (four bands) and with all eight.
        std::vector<double> ratios[2][2];   // [all bands][high quality]
        std::vector<double> demodulators, filters, gains;
        for (int round = 0; round < repeats; ++round)
        {
            const auto before4 = runReference (rate, seconds, false);
            if (before4.realTimeFactor <= 0.0)
                break;
            const auto before8 = runReference (rate, seconds, true);
            const auto ll = runChain ({ { P::spectralAmount, 100 } }, false, rate, seconds);
            const auto hq = runChain ({ { P::spectralAmount, 100 }, { P::spectralHQ, 1 } }, false, rate, seconds);
            const auto after8 = runReference (rate, seconds, true);
            const auto after4 = runReference (rate, seconds, false);
            const double reference4 = 0.5 * (before4.realTimeFactor + after4.realTimeFactor);
            const double reference8 = 0.5 * (before8.realTimeFactor + after8.realTimeFactor);
            ratios[0][0].push_back (ll.realTimeFactor / reference4);
            ratios[0][1].push_back (hq.realTimeFactor / reference4);
            ratios[1][0].push_back (ll.realTimeFactor / reference8);
            ratios[1][1].push_back (hq.realTimeFactor / reference8);
            std::printf ("Round %d: multiband as inserted %.1fx / %.1fx, all 8 bands %.1fx / %.1fx; chain with Spectral 100 %% "
                         "low latency %.1fx (ratios %.2f, %.2f), high quality %.1fx (ratios %.2f, %.2f)\n",
                         round + 1, before4.realTimeFactor, after4.realTimeFactor, before8.realTimeFactor, after8.realTimeFactor,
                         ll.realTimeFactor, ratios[0][0].back(), ratios[1][0].back(),
                         hq.realTimeFactor, ratios[0][1].back(), ratios[1][1].back());
            const auto split = benchLowLatencySplit (rate, seconds, 1.0f);
            demodulators.push_back (split.demodulators);
            filters.push_back (split.filters);
            gains.push_back (split.gains);
        }
        if (! demodulators.empty())
            std::printf ("Median of %d rounds, %d lanes: chain with Spectral 100 %% / multiband as inserted: low latency %.2f, "
                         "high quality %.2f; / multiband with all 8 bands: low latency %.2f, high quality %.2f; "
                         "low-latency split: demodulators %.1f %%, filters %.1f %%, gains %.1f %%\n",
                         (int) demodulators.size(), widths.back(), median (ratios[0][0]), median (ratios[0][1]),
                         median (ratios[1][0]), median (ratios[1][1]),
                         100.0 * median (demodulators), 100.0 * median (filters), 100.0 * median (gains));
        spectralkernels::setLaneWidth (available.back());
    }

    // The limiter alone in the chain (every other section off), on hot stereo
    // noise (peaks at +6 dBFS), 5 ms of lookahead. plainScan runs the window
    // searches as whole-window scans, the reference the fast searches equal.
    Result runLimiter (std::initializer_list<std::pair<orvelle::ParamId, float>> settings, double sampleRate,
                       double seconds, bool plainScan)
    {
        using orvelle::ParamId;
        OrvelleBeta3Processor processor;
        auto set = [&processor] (ParamId id, float value)
        {
            auto* param = processor.params.param (id);
            param->setValueNotifyingHost (param->convertTo0to1 (value));
        };
        for (auto id : { ParamId::spectralOn, ParamId::compOn, ParamId::analogOn, ParamId::stereoOn, ParamId::eqOn,
                         ParamId::clipOn, ParamId::matchGainOn })
            set (id, 0.0f);
        set (ParamId::limLookaheadMs, 5.0f);
        for (const auto& [id, value] : settings)
            set (id, value);

        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        chainprobe::takeOverTruePeak (processor, processor.params.isOn (ParamId::limTruePeak));   // without the fade
        ProcessorChainAccess::chain (processor).limiter().setPlainScan (plainScan);
        return run (processor, sampleRate, seconds, false, 2.0f);
    }

    void benchLimiter (double seconds)
    {
        using P = orvelle::ParamId;
        struct Mode
        {
            const char* name;
            std::initializer_list<std::pair<P, float>> settings;
            bool scans;   // has a window search worth comparing with the plain scan
        };
        const Mode modes[] = {
            { "Limiter Type 3, clean (default)", {}, false },
            { "Limiter Type 3, true peak", { { P::limTruePeak, 1 } }, false },
            { "Limiter Type I", { { P::limRInvisible, 0 } }, false },
            { "Limiter Type I, true peak", { { P::limRInvisible, 0 }, { P::limTruePeak, 1 } }, false },
            { "Limiter base, modern", { { P::limReactive, 0 }, { P::limMbMode, 0 } }, true },
            { "Limiter base, vintage", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limVintage, 1 } }, true },
            { "Limiter base, true peak", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limTruePeak, 1 } }, true },
            { "Limiter base, dual release", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limDualRelease, 1 } }, true },
            { "Limiter multiband", { { P::limReactive, 0 } }, true },
            { "Limiter multiband, LF decoupled", { { P::limReactive, 0 }, { P::limLfDecouple, 1 } }, true },
            { "Limiter oversampled", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 } }, true },
            { "Limiter oversampled, true peak", { { P::limReactive, 0 }, { P::limMbMode, 0 }, { P::limOversample, 1 }, { P::limTruePeak, 1 } }, true },
        };

        for (const double rate : { 48000.0, 96000.0, 192000.0 })
        {
            for (const auto& mode : modes)
            {
                report (mode.name, rate, runLimiter (mode.settings, rate, seconds, false));
                if (mode.scans)
                {
                    const auto name = juce::String (mode.name) + ", plain scan";
                    report (name.toRawUTF8(), rate, runLimiter (mode.settings, rate, seconds, true));
                }
            }
        }
    }
}

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? juce::jmax (1.0, std::atof (argv[1])) : 20.0;
    const double rate = argc > 2 ? juce::jmax (8000.0, std::atof (argv[2])) : 48000.0;

    juce::ScopedJuceInitialiser_GUI juce;

    const auto benchKestrum = [&] (bool closed, bool open)
    {
        if (closed)
        {
            KestrumProcessor kestrum;
            report ("Kestrum, editor closed", rate, run (kestrum, rate, seconds));
        }
        if (open)
        {
            KestrumProcessor kestrum;
            kestrum.editorOpen = true;
            report ("Kestrum, editor open", rate, run (kestrum, rate, seconds));
        }
    };

    // Kestrum alone (for an instruction count, say), with its window closed,
    // open or both.
    if (argc > 3 && juce::String (argv[3]) == "kestrum")
    {
        const juce::String which = argc > 4 ? argv[4] : "";
        benchKestrum (which != "open", which != "closed");
        return 0;
    }

    // Orvelle alone at its default settings (for an instruction count, say).
    if (argc > 3 && juce::String (argv[3]) == "orvelle")
    {
        OrvelleBeta3Processor orvelle;
        report ("Orvelle, default settings", rate, run (orvelle, rate, seconds));
        return 0;
    }

    if (argc > 3 && juce::String (argv[3]) == "spectral")
    {
        benchSpectral (rate, seconds, argc > 4 ? juce::jlimit (1, 99, std::atoi (argv[4])) : 5,
                       argc > 5 ? std::atoi (argv[5]) : 0);
        return 0;
    }

    {
        OrvelleBeta3Processor orvelle;
        report ("Orvelle, default settings", rate, run (orvelle, rate, seconds));
    }
    benchMiddleSections (rate, seconds);
    benchLimiter (seconds);
    benchChain (seconds);
    benchSpectral (rate, seconds, 3);
    report ("Spectral alone, low latency", rate, runSpectral (false, rate, seconds));
    report ("Spectral alone, high quality", rate, runSpectral (true, rate, seconds));
    {
        // The same with every narrower build the processor has.
        const auto& widths = spectralkernels::availableLaneWidths();
        for (auto w = widths.rbegin() + 1; w < widths.rend(); ++w)
        {
            spectralkernels::setLaneWidth (*w);
            const auto lanes = juce::String (*w) + " lanes";
            report (("Spectral alone, low latency, " + lanes).toRawUTF8(), rate, runSpectral (false, rate, seconds));
            report (("Spectral alone, high quality, " + lanes).toRawUTF8(), rate, runSpectral (true, rate, seconds));
        }
        spectralkernels::setLaneWidth (widths.back());
    }
    benchKestrum (true, true);
    return 0;
}
