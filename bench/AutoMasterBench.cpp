// How long an AutoMaster run takes after its 10 s capture, per style and
// option, on generated music. Not a test: run it by hand or from tools/bench.sh.
// Arguments: [rate] [repeats]
// AUTOMASTER_BENCH_STAGES=1 prints each stage's time; AUTOMASTER_BENCH_LIMITER=
// lookahead, type1 or type3 (the default) picks the limiter the run fits;
// AUTOMASTER_BENCH_RESULT=1 prints every field of each result (as hex floats),
// so that two builds can be compared for identical results;
// AUTOMASTER_BENCH_ONLY=NAME runs only the case of that name (for a profiler).

#include "AutoMasterSettingsSource.h"
#include "OrvelleBeta3Processor.h"
#include "automaster/LoudnessMeasures.h"
#include "automaster/OfflineSearch.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

using namespace automaster;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    // Ten seconds of this signal is the capture every case is run on: a kick in 0.5 s beats, a
    // snare on odd beats, bass, slightly detuned pads and a steady high tone. The fixed Random
    // seed makes every call produce the same samples.
    juce::AudioBuffer<float> music (double rate, double seconds)
    {
        const int n = (int) std::lround (rate * seconds);
        juce::AudioBuffer<float> b (2, n);
        juce::Random random (99);
        double kickPhase = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const double t = i / rate;
            const double inBeat = std::fmod (t, 0.5);
            // The phase is accumulated rather than computed from t, so the kick's pitch glide from
            // 140 Hz at each beat start down toward 50 Hz stays continuous.
            kickPhase += 2.0 * pi * (50.0 + 90.0 * std::exp (-inBeat * 30.0)) / rate;
            const double kick = 0.9 * std::exp (-inBeat * 9.0) * std::sin (kickPhase);
            const double noise = 2.0 * random.nextDouble() - 1.0;
            const double snare = (int) (t / 0.5) % 2 == 1 ? 0.35 * std::exp (-inBeat * 25.0) * noise : 0.0;
            // The bass steps through 55, 65 and 75 Hz, one second each.
            const double bass = 0.35 * std::sin (2.0 * pi * (55.0 + 10.0 * ((int) t % 3)) * t);
            const double padL = 0.05 * std::sin (2.0 * pi * 220.0 * t) + 0.04 * std::sin (2.0 * pi * 330.0 * t);
            // The right pad is a little off the left one, so the channels differ and width has
            // something to measure.
            const double padR = 0.05 * std::sin (2.0 * pi * 221.0 * t) + 0.04 * std::sin (2.0 * pi * 331.5 * t);
            const double resonance = 0.05 * std::sin (2.0 * pi * 2500.0 * t);
            b.setSample (0, i, (float) (kick + snare + bass + padL + resonance));
            b.setSample (1, i, (float) (kick + snare + bass + padR + resonance));
        }
        // The gain moves the capture to -20 LUFS. For example, a measured -14 LUFS gives
        // 10^(-6/20), about 0.5.
        b.applyGain (std::pow (10.0f, (-20.0f - measureIntegratedLufs (rate, b)) / 20.0f));
        return b;
    }

    void setParam (OrvelleBeta3Processor& p, orvelle::ParamId id, float value)
    {
        auto* param = p.params.param (id);
        // The parameter takes a normalised value, so the plain value is converted to 0..1 first.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    void printResult (const AutoMasterResult& r)
    {
        const float values[] { r.inputGainDb, r.spectralAmount, r.compGlue, r.compDetail, r.compTrim, r.drive,
                               r.stereoWidth, r.eqBass, (float) r.eqBassType, r.eqAir, r.clipGainDb, r.limGainDb,
                               r.limiterOnly ? 1.0f : 0.0f, r.finalLufs, r.finalLoudnessRangeLu, r.finalWidthPct,
                               r.cleanMaxScore, r.targetGuardDb, r.finalSpectralErrorDb };
        std::printf ("      result");
        for (float v : values)
            std::printf (" %a", (double) v);
        std::printf ("\n      %s | %s\n", r.styleLabel.toRawUTF8(), r.summary.joinIntoString (" / ").toRawUTF8());
    }
}

int main (int argc, char** argv)
{
    // A non-numeric rate parses as 0 and is raised to 8000 Hz; repeats are at least 1.
    const double rate = argc > 1 ? juce::jmax (8000.0, std::atof (argv[1])) : 48000.0;
    const int repeats = argc > 2 ? juce::jmax (1, std::atoi (argv[2])) : 1;
    // JUCE is kept initialised for the whole of main.
    juce::ScopedJuceInitialiser_GUI juce;

    const auto capture = music (rate, 10.0);
    struct Case { const char* name; int style; bool cleanMax; bool acoustic; };
    const Case cases[] = {
        { "CLEAN", 0, false, false },
        { "PUNCHY", 1, false, false },
        { "CLIPPED", 2, false, false },
        { "CLEAN-MAX (PUNCHY)", 1, true, false },
        { "ACOUSTIC", 1, false, true },
    };

    std::printf ("AutoMaster run after a 10 s capture at %.0f Hz (%u hardware threads)\n", rate, std::thread::hardware_concurrency());
    const char* only = std::getenv ("AUTOMASTER_BENCH_ONLY");
    for (const auto& c : cases)
    {
        // Only an exact match of the case name runs when AUTOMASTER_BENCH_ONLY is set.
        if (only != nullptr && std::strcmp (only, c.name) != 0)
            continue;
        OrvelleBeta3Processor p;
        setParam (p, orvelle::ParamId::amCleanMax, c.cleanMax ? 1.0f : 0.0f);
        setParam (p, orvelle::ParamId::amAcoustic, c.acoustic ? 1.0f : 0.0f);
        if (const char* limiter = std::getenv ("AUTOMASTER_BENCH_LIMITER"))
        {
            // lookahead gives limReactive 0 and limRInvisible 1, type1 gives 1 and 0, and any
            // other value gives 1 and 1.
            setParam (p, orvelle::ParamId::limReactive, std::strcmp (limiter, "lookahead") == 0 ? 0.0f : 1.0f);
            setParam (p, orvelle::ParamId::limRInvisible, std::strcmp (limiter, "type1") == 0 ? 0.0f : 1.0f);
        }
        const AutoMasterSettingsSource settings (p.params);
        // Nothing sets the flag, so no run is cancelled.
        std::atomic<uint8_t> cancel { 0 };

        // The fastest wall and processor times over the repeats are reported, which lessens the
        // effect of scheduling noise.
        double best = 1e9, bestCpu = 1e9;
        AutoMasterResult result;
        for (int k = 0; k < repeats; ++k)
        {
            RunInputs in;
            in.params = &settings;
            in.sampleRate = rate;
            in.style = c.style;
            in.capture = &capture;
            in.cancel = &cancel;

            const auto start = std::chrono::steady_clock::now();
            const std::clock_t cpuStart = std::clock();
            const auto since = [start] { return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(); };
            std::vector<std::pair<float, double>> stages;
            // The comparison is exact, so only progress values equal to these floats mark a stage
            // start.
            in.reportProgress = [&] (float v)
            {
                // Stage starts only (the probe and the loudness phase report finer steps).
                for (float s : { 0.18f, 0.32f, 0.46f, 0.60f, 0.76f, 0.88f, 0.90f, 0.985f })
                    if (v == s)
                        stages.emplace_back (v, since());
            };
            RunSetup setup;
            // The searches run only when preparation asks for them; otherwise the result
            // prepareOfflineRun leaves in setup is reported.
            if (prepareOfflineRun (in, setup) == RunStage::searches)
                runOfflineSearches (in, setup);
            best = std::min (best, std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
            bestCpu = std::min (bestCpu, (double) (std::clock() - cpuStart) / CLOCKS_PER_SEC);
            result = setup.result;
            if (k == 0 && std::getenv ("AUTOMASTER_BENCH_STAGES") != nullptr)
                for (size_t i = 0; i < stages.size(); ++i)
                    std::printf ("      from %.3f: %.2f s\n", stages[i].first,
                                 (i + 1 < stages.size() ? stages[i + 1].second : since()) - stages[i].second);
        }
        // The result printed is that of the last repeat.
        std::printf ("  %-20s %6.2f s (cpu %6.2f s)   final %6.2f LUFS  clip %+5.1f dB  lim %+5.1f dB\n",
                     c.name, best, bestCpu, result.finalLufs, result.clipGainDb, result.limGainDb);
        if (std::getenv ("AUTOMASTER_BENCH_RESULT") != nullptr)
            printResult (result);
    }
    return 0;
}
