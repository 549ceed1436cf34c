// Orvelle's intro and eyes: the time each intro frame takes to paint at window
// scale 1 (the whole timeline, greeting, choice with its darkened backdrop and
// CRT panel, and the closing slide), the time of a gaze frame during a
// reaction, and whether the eyes' timers rest in an idle window.
//
//   xvfb-run -a build/bench/orvelle_intro_bench
//
// Needs an X display. Not a test: the figures depend on the machine.

#include "../tests/BareDisplay.h"
#include "OrvelleBeta3Processor.h"
#include "platform/AnimationClock.h"
#include "editor/OrvelleBeta3Editor.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <time.h>
#include <vector>

class OrvelleIntroProbe
{
public:
    static orvelle::ui::IntroOverlay& intro (OrvelleBeta3Editor& e) { return e.introOverlay; }
    static orvelle::ui::EyesAnim& sprite (OrvelleBeta3Editor& e)    { return e.eyesAnim; }
    static orvelle::ui::GazeAnim& gaze (OrvelleBeta3Editor& e)      { return e.gazeAnim; }
};

namespace
{
struct Stats
{
    std::vector<double> ms;
    void add (double v) { ms.push_back (v); }
    double mean() const { double s = 0; for (auto v : ms) s += v; return ms.empty() ? 0.0 : s / (double) ms.size(); }
    double worst() const { return ms.empty() ? 0.0 : *std::max_element (ms.begin(), ms.end()); }
};

// The CPU time of this thread, in milliseconds: on a shared, loaded machine it
// is steadier than the wall clock.
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

// Paints a component (and its children) the way a repaint of its whole area
// would; returns the CPU time it took.
double paintMs (juce::Component& c, juce::Image& target)
{
    juce::Graphics g (target);
    const auto start = threadCpuMs();
    c.paintEntireComponent (g, false);
    return threadCpuMs() - start;
}
}

int main()
{
    if (! prepareBareDisplay())
    {
        std::fprintf (stderr, "needs an X display (run under xvfb-run)\n");
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI gui;
    const auto home = juce::File::createTempFile ("bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    double now = 1.0e6;
    orvelle::ui::animationClockOverride() = [&now] { return now; };

    {
        OrvelleBeta3Processor processor;
        processor.getSession().uiScale = 1.0f;
        auto editor = std::make_unique<OrvelleBeta3Editor> (processor);
        editor->addToDesktop (0);
        editor->setVisible (true);
        auto& o = OrvelleIntroProbe::intro (*editor);
        juce::Image frame (juce::Image::ARGB, o.getWidth(), o.getHeight(), true);

        Stats greeting, choice, closing;
        // Warm the caches (fonts, images) once, as the first real frame would.
        paintMs (o, frame);
        while (o.state == orvelle::ui::IntroOverlay::greeting)
        {
            now += 16.0;
            o.tick();
            greeting.add (paintMs (o, frame));
        }
        for (int i = 0; i < 120; ++i)
        {
            now += 16.0;
            o.tick();
            choice.add (paintMs (o, frame));
        }
        o.pressAt (o.manualZone.getCentre() * o.scale);
        while (o.isVisible())
        {
            now += 16.0;
            o.tick();
            closing.add (paintMs (o, frame));
        }
        std::printf ("intro frame paint at scale 1 (CPU ms): greeting mean %.2f worst %.2f; choice mean %.2f worst %.2f; closing mean %.2f worst %.2f\n",
                     greeting.mean(), greeting.worst(), choice.mean(), choice.worst(), closing.mean(), closing.worst());

        // A gaze frame while the drive burns (the eyes' area only is repainted).
        auto& g = OrvelleIntroProbe::gaze (*editor);
        g.beginDrive (1.0f);
        Stats gaze;
        juce::Image head (juce::Image::ARGB, 736, 300, true);
        for (int i = 0; i < 120; ++i)
        {
            now += 16.0;
            g.tick();
            juce::Graphics gr (head);
            const auto start = threadCpuMs();
            g.paintEntireComponent (gr, false);
            gaze.add (threadCpuMs() - start);
        }
        g.endDrive();
        for (int i = 0; i < 400 && g.isTicking(); ++i)
        {
            now += 16.0;
            g.tick();
        }
        std::printf ("gaze frame paint with flames (CPU ms): mean %.2f worst %.2f\n", gaze.mean(), gaze.worst());

        auto& sprite = OrvelleIntroProbe::sprite (*editor);
        std::printf ("idle window: gaze timer %s, clip player %s\n", g.isTicking() ? "RUNNING" : "stopped",
                     sprite.isTicking() ? "ticking every 16 ms" : "waiting for its next clip (one wake-up)");
        editor.reset();
    }

    orvelle::ui::animationClockOverride() = {};
    home.deleteRecursively();
    return 0;
}
