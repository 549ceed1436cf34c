// Every view of Kestrum's window as it runs: a generated song played through
// the real processor, the window refreshed tick by tick and painted as it
// would be on screen, at the sizes the panel gives the views in a 720 x 480
// and a 1920 x 1080 window, and the whole window in its three arrangements.
// The pictures go to the build folder; with KESTRUM_UPDATE_PICTURES=1 they
// replace the reviewed ones in docs/kestrum.

#include <gtest/gtest.h>

#include "KestrumLive.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace
{
using kestrumlive::Session;

juce::File pictureFolder()
{
    if (const char* update = std::getenv ("KESTRUM_UPDATE_PICTURES"); update != nullptr && juce::String (update) == "1")
        return juce::File (KESTRUM_DOCS_DIR).getChildFile ("kestrum");
    return juce::File (KESTRUM_PICTURES_DIR);
}

// A mastered pop song, more or less, at 120 beats a minute: kick and bass in
// the middle, chords spread a little, a lead panned left, hats panned right
// and a noise pad that widens towards the highs, through a soft limiter. A
// quiet intro, a verse, a breakdown without drums, then the chorus for as
// long as it is played.
class Song
{
public:
    static constexpr double rate = Session::rate;

    void next (float& left, float& right)
    {
        const double t = (double) n++ / rate;
        const double twoPi = juce::MathConstants<double>::twoPi;
        const double beat = std::fmod (t, 0.5), bar = std::fmod (t, 2.0), eighth = std::fmod (t, 0.25);
        const int barIndex = (int) (t / 2.0) % 4;

        const bool intro = t < 18.0, breakdown = t >= 40.0 && t < 49.0, chorus = t >= 49.0;
        const bool drums = ! intro && ! breakdown;
        const double section = intro ? 0.4 : breakdown ? 0.6 : chorus ? 1.15 : 0.95;

        const double kick = drums ? std::exp (-beat * 16.0) * std::sin (twoPi * (48.0 * beat + 3.0 * (1.0 - std::exp (-30.0 * beat)))) : 0.0;

        static constexpr double roots[4] = { 55.0, 55.0, 65.41, 49.0 };
        const double root = roots[barIndex];
        bassPhase += twoPi * root / rate;
        const double bass = (0.2 * std::sin (bassPhase) + 0.06 * std::sin (2.0 * bassPhase)) * (0.6 + 0.4 * std::exp (-beat * 5.0));

        // Chords: four tones, two leaning left and two right.
        double chordL = 0.0, chordR = 0.0;
        static constexpr double chordRatios[4] = { 4.0, 5.0, 6.0, 8.0 };
        for (int k = 0; k < 4; ++k)
        {
            chordPhase[k] += twoPi * root * chordRatios[k] / rate;
            const double v = 0.03 * std::sin (chordPhase[k]);
            chordL += (k % 2 == 0 ? 1.0 : 0.75) * v;
            chordR += (k % 2 == 0 ? 0.75 : 1.0) * v;
        }

        // The lead: eighth notes of a small phrase, odd harmonics, from the verse on.
        static constexpr double phrase[8] = { 880.0, 987.8, 1046.5, 987.8, 1318.5, 1174.7, 1046.5, 987.8 };
        leadPhase += twoPi * phrase[(int) (bar / 0.25) % 8] / rate;
        const double lead = intro ? 0.0
                                  : 0.06 * std::exp (-eighth * 6.0)
                                        * (std::sin (leadPhase) + 0.33 * std::sin (3.0 * leadPhase) + 0.2 * std::sin (5.0 * leadPhase));

        // Hats: bright noise bursts on every eighth.
        const double white = 2.0 * random.nextDouble() - 1.0;
        const double bright = white - previousWhite;
        previousWhite = white;
        const double hat = drums ? 0.08 * std::exp (-eighth * 30.0) * bright : 0.0;

        // The pad: pink noise in the middle and a side part with its lows
        // taken out, both a little darker from 5 kHz up.
        padMid += 0.48 * (padNoiseMid.next() - padMid);
        const double sideNoise = padNoiseSide.next();
        sideLow += 0.05 * (sideNoise - sideLow);
        padSide += 0.48 * (sideNoise - sideLow - padSide);
        const double pad = 0.45 * (breakdown ? 1.3 : 1.0);

        const double l = section * (0.75 * kick + bass + chordL + lead + 0.4 * hat + pad * (padMid + padSide));
        const double r = section * (0.75 * kick + bass + chordR + 0.45 * lead + hat + pad * (padMid - padSide));
        left = (float) limit (l);
        right = (float) limit (r);
    }

private:
    // Linear at low levels (x 1.6), never above 0.9.
    static double limit (double x) noexcept { return 0.9 * std::tanh (1.6 * x / 0.9); }

    int64_t n = 0;
    double bassPhase = 0.0, leadPhase = 0.0, chordPhase[4] {};
    juce::Random random { 5 };
    double previousWhite = 0.0;
    testsignals::PinkNoise padNoiseMid { 21 }, padNoiseSide { 22 };
    double padMid = 0.0, padSide = 0.0, sideLow = 0.0;
};

int distinctColours (const juce::Image& image)
{
    std::set<juce::uint32> colours;
    for (int y = 0; y < image.getHeight(); y += 2)
        for (int x = 0; x < image.getWidth(); x += 2)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}

void save (const juce::Image& image, const juce::String& name)
{
    const auto folder = pictureFolder();
    folder.createDirectory();
    const auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out));
}
} // namespace

TEST (KestrumPictures, EveryViewAtTwoSizesAndTheWholeWindow)
{
    Session s;
    Song song;
    auto& editor = *s.editor;
    auto& panel = s.panel();
    panel.spectrumView.showTarget = true;       // "specTarget" on

    // The window as the screen shows it: painted whole on every tick the
    // refresh repaints its moving views.
    auto paintWindow = [&editor]
    {
        juce::Image scratch (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
        juce::Graphics g (scratch);
        editor.paintEntireComponent (g, false);
    };
    auto play = [&] (double seconds) { s.play (seconds, [&song] (float& l, float& r) { song.next (l, r); }); };

    play (84.0);                                // through the intro, verse and breakdown into the chorus
    s.onRepaintTick = paintWindow;

    struct View { const char* name; juce::Component* component; };
    const View views[] = {
        { "bar-vu", &panel.barVU }, { "measures", &panel.measuresView }, { "spectrum", &panel.spectrumView },
        { "lufs-history", &panel.lufsGraph }, { "pan-scope", &panel.panScope }, { "goniometer", &panel.goniometer },
    };

    for (auto [w, h] : { std::pair { 720, 480 }, { 1920, 1080 } })
    {
        editor.setSize (w, h);
        play (1.0);
        for (const auto& v : views)
        {
            const auto bounds = v.component->getBounds();
            ASSERT_GT (bounds.getWidth(), 20) << v.name;
            ASSERT_GT (bounds.getHeight(), 10) << v.name;
            const auto picture = panel.createComponentSnapshot (bounds, true);
            EXPECT_GT (distinctColours (picture), 12) << v.name << " looks empty";
            save (picture, juce::String (v.name) + "-" + juce::String (w) + "x" + juce::String (h));
        }
        save (editor.createComponentSnapshot (editor.getLocalBounds(), true), "window-" + juce::String (w) + "x" + juce::String (h));
    }

    // The other two arrangements, and the other spectrum styles with other accents.
    panel.spectrumView.style = 0;
    panel.accentId = 0;
    panel.applyAccent();
    editor.setSize (1400, 520);
    play (1.0);
    save (editor.createComponentSnapshot (editor.getLocalBounds(), true), "window-wide-1400x520");

    panel.spectrumView.style = 2;
    panel.spectrumView.showTarget = false;
    panel.accentId = 2;
    panel.applyAccent();
    editor.setSize (400, 900);
    play (1.0);
    save (editor.createComponentSnapshot (editor.getLocalBounds(), true), "window-stacked-400x900");
    save (panel.createComponentSnapshot (panel.spectrumView.getBounds(), true), "spectrum-bars-400x900");

    // Hover read-outs: the mouse over the spectrum, the history and the pan scope.
    panel.accentId = 1;
    panel.applyAccent();
    editor.setSize (720, 480);
    play (0.5);
    panel.spectrumView.hovering = true;
    panel.spectrumView.hoverPos = { (float) panel.spectrumView.getWidth() * 0.55f, 40.0f };
    panel.lufsGraph.hovering = true;
    panel.lufsGraph.hoverPos = { (float) panel.lufsGraph.getWidth() * 0.6f, 40.0f };
    panel.panScope.hovering = true;
    panel.panScope.hoverPos = { (float) panel.panScope.getWidth() * 0.5f, (float) panel.panScope.getHeight() * 0.45f };
    play (0.1);
    save (editor.createComponentSnapshot (editor.getLocalBounds(), true), "window-hover-720x480");

    // The look of a tooltip.
    const auto tip = kestrum::MeasuresView::tooltipText (4, 0);
    const auto box = panel.tooltipLnF.getTooltipBounds (tip, { 10, 10 }, { 0, 0, 800, 600 });
    juce::Image tipImage (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (tipImage);
        panel.tooltipLnF.drawTooltip (g, tip, box.getWidth(), box.getHeight());
    }
    save (tipImage, "tooltip");
}

TEST (KestrumPictures, WaitingWindowBeforeAnyAudio)
{
    // The window open on a prepared processor while the transport stands.
    Session s;
    for (int tick = 0; tick < 10; ++tick)
        s.tick();
    const auto picture = s.editor->createComponentSnapshot (s.editor->getLocalBounds(), true);
    EXPECT_GT (distinctColours (picture), 12);
    save (picture, "window-waiting-720x480");
    EXPECT_EQ (s.panel().measuresView.cells[0].word, "SILENT");
    EXPECT_EQ (s.panel().measuresView.cells[2].value, "-- LU");
}
