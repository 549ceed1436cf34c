// Orvelle's open window: the message-thread cost of its 16 ms refresh and
// repaints while an audio thread plays a mix through the processor in real
// time, at window scales 1 and 2; the time from constructing the window to its
// first paint; and the memory the open window adds. Then the same at scale 1
// with the meters window open beside it at 720 x 480.
//
//   xvfb-run -a build/bench/orvelle_window_bench [seconds] [meters]
//
// With "meters" only the last case runs (the meters window open), e.g. under a
// profiler.
//
// Needs an X display: the window is a real desktop window and the cost is the
// CPU time of the message thread (timer, repaints, software renderer) over the
// wall time. Not a test: the figures depend on the machine.

#include "../tests/BareDisplay.h"
#include "PacedAudioFeeder.h"
#include "OrvelleBeta3Processor.h"
#include "editor/OrvelleBeta3Editor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <thread>
#include <time.h>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

// Runs the message loop for a while (a quit message would end every later loop).
void runFor (double seconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (seconds * 1000.0));
}

// A desktop window holding the editor that notes when it was first painted.
struct Host : public juce::Component
{
    double firstPaintMs = 0.0;
    void paintOverChildren (juce::Graphics&) override
    {
        if (firstPaintMs == 0.0)
            firstPaintMs = juce::Time::getMillisecondCounterHiRes();
    }
};

struct Figures
{
    double share = 0.0, constructMs = 0.0, openMs = 0.0, addedMiB = 0.0;
};

// withEditor false: the same desktop window and audio without Orvelle's
// window, the share the message loop costs anyway.
Figures measureWindow (float scale, double seconds, bool withEditor, bool withMeters = false)
{
    OrvelleBeta3Processor processor;
    processor.getSession().uiScale = scale;
    PacedAudioFeeder feeder (processor);
    // Knobs away from their ends, sections busy.
    for (auto [id, v] : { std::pair<const char*, float> { "spectralAmount", 0.35f }, { "compGlue", 0.3f }, { "drive", 0.3f },
                          { "eqBass", 0.6f }, { "clipGain", 0.56f } })
        processor.parameters.getParameter (id)->setValueNotifyingHost (v);
    runFor (0.2);

    Figures f;
    const auto heapBefore = mallinfo2().uordblks;
    Host host;
    const double start = juce::Time::getMillisecondCounterHiRes();
    std::unique_ptr<OrvelleBeta3Editor> editor;
    if (withEditor)
    {
        processor.getSession().stateModified = true;   // a later opening: the intro's cost is measured by orvelle_intro_bench
        editor = std::make_unique<OrvelleBeta3Editor> (processor);
        f.constructMs = juce::Time::getMillisecondCounterHiRes() - start;
        host.addAndMakeVisible (*editor);
        if (withMeters)
            editor->toggleMetersWindow();
    }
    host.setSize (juce::roundToInt (736 * scale), juce::roundToInt (899 * scale));
    host.setOpaque (true);
    host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    host.setVisible (true);
    for (int i = 0; i < 400 && host.firstPaintMs == 0.0; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    f.openMs = host.firstPaintMs - start;

    runFor (1.5);   // past the fade-in
    f.addedMiB = (double) ((long long) mallinfo2().uordblks - (long long) heapBefore) / (1024.0 * 1024.0);

    const double cpu0 = threadCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    runFor (seconds);
    const double cpu = threadCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();
    f.share = cpu / wall;

    host.removeFromDesktop();
    editor.reset();
    return f;
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? juce::jmax (1.0, std::atof (argv[1])) : 10.0;
    const bool hasDisplay = prepareBareDisplay();   // before JUCE opens the display
    juce::ScopedJuceInitialiser_GUI gui;
    if (! hasDisplay)
    {
        std::fprintf (stderr, "orvelle_window_bench needs an X display (run it under xvfb-run)\n");
        return 1;
    }
    const bool metersOnly = argc > 2 && juce::String (argv[2]) == "meters";
    std::printf ("Orvelle window, audio playing at 48 kHz, %.0f s per scale\n", seconds);
    // The first window of a process decodes the artwork; later ones find it cached.
    bool first = true;
    for (float scale : { 1.0f, 2.0f, 1.0f })
    {
        if (metersOnly)
            break;
        const auto base = measureWindow (scale, seconds, false);
        const auto f = measureWindow (scale, seconds, true);
        std::printf ("scale %.0f: message thread %5.2f %% of one core (%5.2f %% without the window: the window adds %5.2f %%), "
                     "open to first paint %6.1f ms (construction %6.1f ms)%s, heap added %6.1f MiB\n",
                     scale, f.share * 100.0, base.share * 100.0, (f.share - base.share) * 100.0, f.openMs, f.constructMs,
                     first ? " (first window of the process)" : "", f.addedMiB - base.addedMiB);
        first = false;
    }

    const auto base = measureWindow (1.0f, seconds, false);
    const auto f = measureWindow (1.0f, seconds, true, true);
    std::printf ("scale 1 with the meters window open (720 x 480): message thread %5.2f %% of one core "
                 "(%5.2f %% without either window: both windows add %5.2f %%)\n",
                 f.share * 100.0, base.share * 100.0, (f.share - base.share) * 100.0);
    return 0;
}
