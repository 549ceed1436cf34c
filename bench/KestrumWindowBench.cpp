// The message-thread cost of Kestrum's open window: its 16 ms refresh with
// every view visible, while an audio thread feeds the processor in real time.
//
//   build/bench/kestrum_window_bench [seconds]
//
// With an X display (run it under xvfb-run on a server) the window is a real
// desktop window and the figure is the CPU time of the message thread, which
// runs the timer, the repaints and the software renderer. Without a display it
// ticks the timer and paints what each tick repaints into an image instead.
// Not a test: the figures depend on the machine.

#include "../tests/BareDisplay.h"
#include "PacedAudioFeeder.h"
#include "KestrumEditor.h"
#include "KestrumProcessor.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <typeinfo>
#include <time.h>

namespace
{
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
}

double measureWindow (int width, int height, double seconds)
{
    KestrumProcessor processor;
    PacedAudioFeeder feeder (processor);
    auto editor = std::make_unique<KestrumEditor> (processor);
    editor->setSize (width, height);
    editor->setOpaque (true);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    // Let the window appear and the fade-in end before measuring.
    auto runFor = [] (double s)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil ((int) (s * 1000.0));
    };
    runFor (1.5);

    const double cpu0 = threadCpuSeconds();
    const auto wall0 = std::chrono::steady_clock::now();
    runFor (seconds);
    const double cpu = threadCpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - wall0).count();

    editor.reset();
    return cpu / wall;
}

double measureHeadless (int width, int height, double seconds)
{
    KestrumProcessor processor;
    PacedAudioFeeder feeder (processor);
    double now = 0.0;
    KestrumEditor editor (processor, [&now] { return now; });
    editor.stopTimer();
    editor.setSize (width, height);
    now = 1000.0;

    auto& panel = editor.metersPanel;
    juce::Image image (juce::Image::RGB, width, height, true);
    const int ticks = (int) (seconds * 1000.0 / 16.0);
    double cpu = 0.0;

    for (int tick = 0; tick < ticks; ++tick)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (16));
        const double start = threadCpuSeconds();
        editor.timerCallback();

        // What this tick repaints, as the window's peer would.
        juce::RectangleList<int> dirty;
        dirty.add (panel.barVU.getBounds());
        dirty.add (panel.goniometer.getBounds());
        if (editor.refresh.tickCount % 4 == 1)
            dirty.add (panel.measuresView.getBounds());
        if (editor.refresh.tickCount % 2 == 1)
        {
            dirty.add (panel.panScope.getBounds());
            dirty.add (panel.spectrumView.getBounds());
            dirty.add (panel.lufsGraph.getBounds());
        }
        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        editor.paintEntireComponent (g, true);
        cpu += threadCpuSeconds() - start;
    }

    return cpu / (ticks * 0.016);
}

// Milliseconds of one paint of each view at the size the panel gives it.
void profileViews (int width, int height)
{
    KestrumProcessor processor;
    PacedAudioFeeder feeder (processor);
    double now = 0.0;
    KestrumEditor editor (processor, [&now] { return now; });
    editor.stopTimer();
    editor.setSize (width, height);
    now = 1000.0;
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    for (int t = 0; t < 300; ++t)
        editor.timerCallback();

    {
        const int runs = 2000;
        const double start = threadCpuSeconds();
        for (int i = 0; i < runs; ++i)
            editor.timerCallback();
        std::printf ("  one refresh tick without painting: %.3f ms\n", (threadCpuSeconds() - start) * 1000.0 / runs);
    }

    auto& panel = editor.metersPanel;
    juce::Image image (juce::Image::RGB, width, height, true);
    std::printf ("  paint of one view at %d x %d:", width, height);
    for (auto* view : std::initializer_list<juce::Component*> { &panel.barVU, &panel.measuresView, &panel.spectrumView,
                                                                 &panel.lufsGraph, &panel.panScope, &panel.goniometer })
    {
        const int runs = 200;
        const double start = threadCpuSeconds();
        for (int i = 0; i < runs; ++i)
        {
            juce::Graphics g (image);
            g.reduceClipRegion (view->getBounds());
            editor.paintEntireComponent (g, true);
        }
        std::printf (" %s %.3f ms", view->getName().isEmpty() ? typeid (*view).name() : view->getName().toRawUTF8(),
                     (threadCpuSeconds() - start) * 1000.0 / runs);
    }
    std::printf ("\n");
}
} // namespace

int main (int argc, char** argv)
{
    const double seconds = argc > 1 ? juce::jmax (2.0, std::atof (argv[1])) : 10.0;
    const bool hasDisplay = prepareBareDisplay();   // before JUCE opens the display
    juce::ScopedJuceInitialiser_GUI juce;

    std::printf ("Kestrum window, 16 ms refresh, every view visible, %s, %.0f s per size\n",
                 hasDisplay ? "real window (message thread CPU time)" : "headless (timer + repainted regions into an image)", seconds);

    for (auto [w, h] : { std::pair { 720, 480 }, { 1920, 1080 } })
    {
        const double load = hasDisplay ? measureWindow (w, h, seconds) : measureHeadless (w, h, seconds);
        std::printf ("  %4d x %4d: %6.2f %% of one core (%.1f ms of CPU per second)\n", w, h, load * 100.0, load * 1000.0);
    }

    profileViews (720, 480);
    profileViews (1920, 1080);

    if (hasDisplay)
    {
        std::printf ("Headless, for comparison:\n");
        for (auto [w, h] : { std::pair { 720, 480 }, { 1920, 1080 } })
        {
            const double load = measureHeadless (w, h, seconds);
            std::printf ("  %4d x %4d: %6.2f %% of one core (%.1f ms of CPU per second)\n", w, h, load * 100.0, load * 1000.0);
        }
    }
    return 0;
}
