// Every view of Kestrum's window painted headless from fixed readings, at the
// sizes the panel gives it in a 720 x 480 and a 1920 x 1080 window, and the
// whole window in its three arrangements. The pictures go to the build folder;
// with KESTRUM_UPDATE_PICTURES=1 they replace the reviewed ones in docs/kestrum.

#include <gtest/gtest.h>

#include "KestrumEditor.h"
#include "KestrumProcessor.h"
#include "TempHome.h"

#include <cmath>
#include <cstdlib>
#include <set>

namespace
{
juce::File pictureFolder()
{
    if (const char* update = std::getenv ("KESTRUM_UPDATE_PICTURES"); update != nullptr && juce::String (update) == "1")
        return juce::File (KESTRUM_DOCS_DIR).getChildFile ("kestrum");
    return juce::File (KESTRUM_PICTURES_DIR);
}

// A mastered pop track, more or less: fixed readings the picture is drawn from.
void setFixedReadings (KestrumProcessor& p)
{
    auto& r = p.meterReadings;
    r.shortTermLufs = -9.3f;
    r.integratedLufs = -10.1f;
    r.samplePeakLeftDb = -0.8f;
    r.samplePeakRightDb = -1.1f;
    r.truePeakDb = 0.2f;
    r.rmsLeftDb = -11.6f;
    r.rmsRightDb = -12.0f;
    r.correlation = 0.74f;

    {
        const juce::ScopedLock lock (p.analysisEngine.snapshotMutex);
        auto& s = p.analysisEngine.snapshot;
        for (int i = 0; i < 31; ++i)
        {
            const float f = thirdOctaveCentresHz[i];
            const float octaves = std::log2 (f / 1000.0f);
            const float bassBump = 7.0f * std::exp (-std::pow (std::log2 (f / 70.0f), 2.0f) / 1.5f);
            const float airRolloff = f > 12000.0f ? -10.0f * std::log2 (f / 12000.0f) : 0.0f;
            s.thirdOctaveLevelsDb[i] = -24.0f - 3.6f * octaves + bassBump + airRolloff + 1.5f * std::sin ((float) i * 1.7f);
            s.targetCentreDb[i] = BuiltInTargetCurves::centreDb[i] - 22.0f;
            s.targetLowDb[i] = BuiltInTargetCurves::lowDb[i] - 22.0f;
            s.targetHighDb[i] = BuiltInTargetCurves::highDb[i] - 22.0f;
        }
    }
    {
        const juce::SpinLock::ScopedLockType lock (p.panBandsLock);
        for (int k = 0; k < 72; ++k)
        {
            const float t = (float) k / 71.0f;
            p.panBands.width[k] = juce::jlimit (0.0f, 1.0f, 0.05f + 0.75f * t * t + 0.08f * std::sin ((float) k * 0.9f));
            p.panBands.pan[k] = 0.12f * std::sin ((float) k * 0.37f) * t;
            p.panBands.levelDb[k] = -52.0f - 14.0f * t + 3.0f * std::sin ((float) k * 0.5f);
        }
    }

    // A wide, mostly correlated stereo signal in the scope rings.
    for (int i = 0; i < 1024; ++i)
    {
        const float t = (float) i;
        const float mid = 0.45f * std::sin (t * 0.071f) + 0.2f * std::sin (t * 0.23f + 1.0f);
        const float side = 0.16f * std::sin (t * 0.31f + 0.4f) + 0.05f * std::sin (t * 0.97f);
        p.scopeLeft[i] = mid + side;
        p.scopeRight[i] = mid - side;
    }
    p.scopeWritePos = 512;
}

// Ticks the window through a minute and a half of a song whose loudness moves.
void runThroughTheSong (KestrumEditor& editor, KestrumProcessor& p)
{
    for (int entry = 0; entry < 450; ++entry)
    {
        const float t = (float) entry / 450.0f;
        const float section = t < 0.2f ? -14.5f : t < 0.45f ? -9.5f : t < 0.55f ? -13.0f : -8.8f;
        p.meterReadings.shortTermLufs = section + 1.2f * std::sin ((float) entry * 0.21f) + 0.6f * std::sin ((float) entry * 0.057f);
        for (int tick = 0; tick < 12; ++tick)
            editor.timerCallback();
    }
    p.meterReadings.shortTermLufs = -9.3f;
    for (int tick = 0; tick < 40; ++tick)       // let the smoothing and easing settle
        editor.timerCallback();
}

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
    TempHome home;
    KestrumProcessor p;
    setFixedReadings (p);
    double now = 1000.0;
    KestrumEditor editor (p, [&now] { return now; });
    editor.stopTimer();
    now += 1000.0;                                 // past the fade-in
    runThroughTheSong (editor, p);

    auto& panel = editor.metersPanel;
    panel.spectrumView.showTarget = true;

    struct View { const char* name; juce::Component* component; };
    const View views[] = {
        { "bar-vu", &panel.barVU }, { "measures", &panel.measuresView }, { "spectrum", &panel.spectrumView },
        { "lufs-history", &panel.lufsGraph }, { "pan-scope", &panel.panScope }, { "goniometer", &panel.goniometer },
    };

    for (auto [w, h] : { std::pair { 720, 480 }, { 1920, 1080 } })
    {
        editor.setSize (w, h);
        editor.timerCallback();
        for (int i = 0; i < 4; ++i)                // let the spectrum smoothing settle at this size
        {
            juce::Image scratch (juce::Image::ARGB, w, h, true);
            juce::Graphics g (scratch);
            editor.paintEntireComponent (g, false);
        }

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
    save (editor.createComponentSnapshot (editor.getLocalBounds(), true), "window-wide-1400x520");

    panel.spectrumView.style = 2;
    panel.spectrumView.showTarget = false;
    panel.accentId = 2;
    panel.applyAccent();
    editor.setSize (400, 900);
    save (editor.createComponentSnapshot (editor.getLocalBounds(), true), "window-stacked-400x900");
    save (panel.createComponentSnapshot (panel.spectrumView.getBounds(), true), "spectrum-bars-400x900");

    // Hover read-outs.
    panel.accentId = 1;
    panel.applyAccent();
    editor.setSize (720, 480);
    for (int t = 0; t < 4; ++t)
        editor.timerCallback();
    panel.spectrumView.hovering = true;
    panel.spectrumView.hoverPos = { (float) panel.spectrumView.getWidth() * 0.55f, 40.0f };
    panel.lufsGraph.hovering = true;
    panel.lufsGraph.hoverPos = { (float) panel.lufsGraph.getWidth() * 0.6f, 40.0f };
    panel.panScope.hovering = true;
    panel.panScope.hoverPos = { (float) panel.panScope.getWidth() * 0.5f, (float) panel.panScope.getHeight() * 0.45f };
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
    TempHome home;
    KestrumProcessor p;
    double now = 1000.0;
    KestrumEditor editor (p, [&now] { return now; });
    editor.stopTimer();
    now += 1000.0;
    editor.timerCallback();
    editor.metersPanel.spectrumView.snapshotFresh = false;     // nothing published yet
    const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true);
    EXPECT_GT (distinctColours (picture), 12);
    save (picture, "window-waiting-720x480");
    EXPECT_EQ (editor.metersPanel.measuresView.cells[0].word, "SILENT");
    EXPECT_EQ (editor.metersPanel.measuresView.cells[2].value, "-- LU");
}
