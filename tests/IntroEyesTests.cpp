// The window's greeting, intro overlay and eyes with the real processor,
// driven tick by tick by a clock of the test's own; pictures of each moment go
// to ORVELLE_PICTURES_DIR (docs/ when asked) or the temporary folder.

#include <gtest/gtest.h>

#include "OrvelleBeta3Processor.h"
#include "platform/AnimationClock.h"
#include "components/LayerCache.h"
#include "editor/OrvelleBeta3Editor.h"
#include "intro/ShakeDetector.h"
#include "meters/SuiteLanguage.h"
#include "services/LoadingPhrasesService.h"
#include "TempHome.h"
#include "Pictures.h"

#include <algorithm>
#include <functional>
#include <vector>

class OrvelleIntroProbe
{
public:
    using E = OrvelleBeta3Editor;
    static orvelle::ui::IntroOverlay& intro (E& e)   { return e.introOverlay; }
    static orvelle::ui::EyesAnim& sprite (E& e)      { return e.eyesAnim; }
    static orvelle::ui::GazeAnim& gaze (E& e)        { return e.gazeAnim; }
    static juce::Component& controls (E& e)          { return e.controlsView; }
    static juce::Slider& drive (E& e)                { return e.driveKnob; }
    static juce::Slider& width (E& e)                { return e.widthKnob; }
    static juce::Slider& bass (E& e)                 { return e.bassKnob; }
    static juce::Slider& air (E& e)                  { return e.airKnob; }
    static double fadeStart (E& e)                   { return e.fadeStartMs; }
    static bool introLayout (E& e)                   { return e.introLayoutActive; }
    static bool autoMasterShown (E& e)               { return e.autoMasterScreenShown; }
    static orvelle::ui::AutoMasterScreen& screen (E& e) { return e.autoMasterScreen; }
    static void setUserName (E& e, const juce::String& name)
    {
        e.userName = name;
        e.refreshGreetingAndTip();
    }
};

namespace
{
    using orvelle::ui::EyesAnim;
    using orvelle::ui::GazeAnim;
    using orvelle::ui::IntroOverlay;
    using P = OrvelleIntroProbe;

    // The animations' clock, moved by hand.
    struct FakeClock
    {
        double now = 5.0e6;
        FakeClock()  { orvelle::ui::animationClockOverride() = [this] { return now; }; }
        ~FakeClock() { orvelle::ui::animationClockOverride() = {}; }
    };

    void pump (int ms)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
    }

    struct Window
    {
        TempHome home;
        FakeClock clock;
        OrvelleBeta3Processor processor;
        std::unique_ptr<OrvelleBeta3Editor> editor;

        // beforeOpening runs in the fresh home just before the window opens.
        explicit Window (bool fresh = true, int language = suiteLanguageEnglish, const std::function<void()>& beforeOpening = {})
        {
            suitelanguage::forgetCachedLanguage();
            setSuiteLanguage (language);
            orvelle::ui::sharedRandom().setSeed (7);
            processor.getSession().uiScale = 1.0f;
            processor.getSession().stateModified = ! fresh;
            if (beforeOpening)
                beforeOpening();
            editor = std::make_unique<OrvelleBeta3Editor> (processor);
        }

        ~Window()
        {
            editor.reset();
            pump (5);
            suitelanguage::forgetCachedLanguage();
        }

        // Moves the clock to `seconds` after the intro began, ticking the
        // overlay every 16 ms on the way.
        void introTo (double seconds)
        {
            auto& o = P::intro (*editor);
            const double target = o.startSeconds * 1000.0 + seconds * 1000.0;
            while (clock.now + 16.0 < target)
            {
                clock.now += 16.0;
                o.tick();
            }
            clock.now = target;
            o.tick();
        }

        // Advances the clock, ticking the eyes (sprite and gaze) and the refresh.
        void run (double ms, bool refresh = true)
        {
            const double end = clock.now + ms;
            while (clock.now < end)
            {
                clock.now = juce::jmin (end, clock.now + 16.0);
                if (refresh)
                    editor->refreshTick();
                auto& g = P::gaze (*editor);
                if (g.isTicking())
                    g.tick();
                P::sprite (*editor).tick();
            }
        }

        juce::Image picture()
        {
            return editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        }

        void setParameter (const char* id, float normalised)
        {
            processor.parameters.getParameter (id)->setValueNotifyingHost (normalised);
        }
    };

    // The head of the window, where the eyes are.
    juce::Image head (const juce::Image& window)
    {
        return window.getClippedImage ({ 0, 0, window.getWidth(), juce::roundToInt (300.0f * (float) window.getWidth() / 736.0f) });
    }

    float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
    {
        double sum = 0.0;
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); y += 2)
            for (int x = area.getX(); x < area.getRight(); x += 2)
            {
                sum += image.getPixelAt (x, y).getBrightness();
                ++n;
            }
        return n > 0 ? (float) (sum / n) : 0.0f;
    }
}

//==============================================================================
TEST (Greeting, LinesPerNameAndLanguage)
{
    TempHome home;
    struct Case { const char* name; int language; const char* first; const char* last; };
    const Case cases[] {
        { "", suiteLanguageEnglish, "Hello !", "Welcome to Orvelle." },
        { "   ", suiteLanguageEnglish, "Hello !", "Welcome to Orvelle." },
        { "  Ada Lovelace ", suiteLanguageEnglish, "Hello Ada Lovelace !", "Welcome to Orvelle." },
        { "", suiteLanguageFrench, "Bonjour !", "Bienvenue dans Orvelle." },
        { " Chlo\xc3\xa9 ", suiteLanguageFrench, "Bonjour Chlo\xc3\xa9 !", "Bienvenue dans Orvelle." },
    };
    for (const auto& c : cases)
    {
        suitelanguage::forgetCachedLanguage();
        setSuiteLanguage (c.language);
        const auto lines = OrvelleBeta3Editor::buildGreetingLines (juce::String::fromUTF8 (c.name));
        ASSERT_EQ (lines.size(), 3) << c.name;
        EXPECT_EQ (lines[0], juce::String::fromUTF8 (c.first));
        EXPECT_EQ (lines[1], "");
        EXPECT_EQ (lines[2], c.last);
    }
    suitelanguage::forgetCachedLanguage();
}

TEST (IntroOverlay, TimelineOfAFreshInstance)
{
    Window w;
    auto& o = P::intro (*w.editor);
    ASSERT_TRUE (o.isVisible());
    EXPECT_TRUE (P::introLayout (*w.editor));
    EXPECT_EQ (P::fadeStart (*w.editor), 0.0);   // no veil under the intro
    EXPECT_EQ (o.greetingLines[0].startsWith ("Hello"), true);

    struct Moment { double t; bool opaque; int state; };
    for (const auto& m : { Moment { 0.1, true, 0 }, Moment { 1.0, true, 0 }, Moment { 1.88, true, 0 }, Moment { 1.92, false, 0 },
                           Moment { 2.7, false, 0 }, Moment { 2.75, false, 1 } })
    {
        w.introTo (m.t);
        EXPECT_EQ (o.isOpaque(), m.opaque) << m.t;
        EXPECT_EQ (o.state, m.state) << m.t;
    }
    // The eyes play their 48 frames once between 0.8 and 1.9 s.
    EXPECT_EQ (o.eyesFrameAt (0.7), -1);
    EXPECT_EQ (o.eyesFrameAt (0.8), 0);
    EXPECT_EQ (o.eyesFrameAt (1.35), 23);
    EXPECT_EQ (o.eyesFrameAt (1.9), 47);
    EXPECT_EQ (o.eyesFrameAt (5.0), 47);

    // The mode choice: a snapshot backdrop, opaque from the next tick.
    w.introTo (2.77);
    EXPECT_TRUE (o.snapshot.isValid());
    EXPECT_TRUE (o.isOpaque());
    {
        juce::Image scratch (juce::Image::ARGB, 10, 10, true);   // one paint places the panel
        juce::Graphics g (scratch);
        o.paint (g);
    }
    EXPECT_FALSE (o.panelBounds.isEmpty());

    // Clicks outside both boxes, and on a pill, do not close it.
    int chosen = 0, closed = 0;
    bool closedAutomatic = false;
    auto previousChosen = o.onModeChosen;
    o.onModeChosen = [&] (bool a) { ++chosen; previousChosen (a); };
    auto previousClosed = o.onClosed;
    o.onClosed = [&] (bool a) { ++closed; closedAutomatic = a; previousClosed (a); };
    o.pressAt ({ 5.0f, 5.0f });
    EXPECT_EQ (o.state, 1);
    o.pressAt (o.pillZone (false).getCentre());
    EXPECT_EQ (o.state, 1);

    // A click on Automatic: chosen at once, closed 0.7 s later.
    const double clickSeconds = w.clock.now * 0.001;
    o.pressAt (o.automaticZone.getCentre());
    EXPECT_EQ (chosen, 1);
    EXPECT_EQ (o.state, 2);
    EXPECT_TRUE (P::autoMasterShown (*w.editor));
    w.introTo (clickSeconds - o.startSeconds + 0.69);
    EXPECT_EQ (closed, 0);
    EXPECT_TRUE (o.isVisible());
    w.introTo (clickSeconds - o.startSeconds + 0.701);
    EXPECT_EQ (closed, 1);
    EXPECT_TRUE (closedAutomatic);
    EXPECT_FALSE (o.isVisible());
    EXPECT_FALSE (P::introLayout (*w.editor));
    pump (600);   // the controls' slide
    EXPECT_EQ (P::controls (*w.editor).getY(), 414);
}

TEST (IntroOverlay, ThePillsSwitchTheLanguageWithoutClosing)
{
    Window w;
    auto& o = P::intro (*w.editor);
    P::setUserName (*w.editor, "Sam");
    w.introTo (3.0);
    juce::Image scratch (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (scratch);
        o.paint (g);   // places the panel and renders it
    }
    ASSERT_TRUE (o.panelCache.isValid());
    o.pressAt (o.pillZone (true).getCentre() * o.scale);
    EXPECT_EQ (getSuiteLanguage(), (int) suiteLanguageFrench);
    EXPECT_EQ (o.greetingLines[0], "Bonjour Sam !");
    EXPECT_EQ (o.greetingLines[2], "Bienvenue dans Orvelle.");
    EXPECT_FALSE (o.panelCache.isValid());   // drawn again in the new language
    EXPECT_EQ (o.state, 1);
    o.pressAt (o.pillZone (true).getCentre() * o.scale);   // French again: still told, nothing else changes
    EXPECT_EQ (o.state, 1);
    {
        juce::Graphics g (scratch);
        o.paint (g);
    }
    o.pressAt (o.pillZone (false).getCentre() * o.scale);
    EXPECT_EQ (o.greetingLines[0], "Hello Sam !");
}

// A language chosen with the pills while the suite settings file is unusable
// is written in a new file (the old one kept aside): the next instance, which
// reads the file again, speaks the chosen language.
TEST (IntroOverlay, APillChosenWhileTheSuiteFileIsUnusableIsKept)
{
    Window w;
    auto& o = P::intro (*w.editor);
    const auto file = getSuiteSettingsFile();
    ASSERT_TRUE (file.replaceWithText ("[ \"not settings\" ]"));
    w.introTo (3.0);
    juce::Image scratch (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (scratch);
        o.paint (g);   // places the panel
    }
    o.pressAt (o.pillZone (true).getCentre() * o.scale);
    ASSERT_EQ (getSuiteLanguage(), (int) suiteLanguageFrench);

    EXPECT_EQ (file.getSiblingFile ("suite_settings.unreadable.json").loadFileAsString(), "[ \"not settings\" ]");
    suitelanguage::forgetCachedLanguage();
    EXPECT_EQ (getSuiteLanguage(), (int) suiteLanguageFrench);
}

// The tips the cache file holds are there for the first intro even when no
// fetch succeeds (no service address, or no network): the window loads the
// cache before it picks the intro's tip. A cache of another language is not
// shown, and without one there is no tip.
TEST (IntroOverlay, TheFirstIntroShowsACachedTipWithoutAFetch)
{
    const auto previousAddress = LoadingPhrasesService::getBaseAddress();
    LoadingPhrasesService::setBaseAddress ({});   // nothing can be fetched

    const juce::StringArray cached { "Tip: leave 1 dB of headroom before the limiter.", "Tip: trust your ears, then the meters.",
                                     "Tip: compare at the same loudness." };
    const auto cacheText = [&cached] (const char* locale)
    {
        juce::String list;
        for (const auto& phrase : cached)
            list << (list.isEmpty() ? "" : ", ") << juce::JSON::toString (phrase);
        return juce::String ("{\"locale\": \"") + locale + "\", \"category\": \"bienvenue\", \"fetchedAt\": 1700000000, \"phrases\": [" + list + "]}";
    };

    struct Case { const char* name; juce::String cache; bool shown; };
    const Case cases[] = {
        { "cached English tips", cacheText ("en"), true },
        { "cached French tips only", cacheText ("fr"), false },
        { "no cache file", {}, false },
    };

    // Crt ink of the panel's text in the band where the tip's line sits.
    const auto inkInTipBand = [] (const juce::Image& image)
    {
        int ink = 0;
        for (int y = 688; y < 710; ++y)
            for (int x = 100; x < 636; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                ink += c.getRed() > 90 && c.getBlue() > 120 && c.getGreen() < c.getBlue() - 30 ? 1 : 0;
            }
        return ink;
    };

    for (const auto& c : cases)
    {
        Window w (true, suiteLanguageEnglish, [&c]
        {
            if (c.cache.isNotEmpty())
            {
                ASSERT_TRUE (LoadingPhrasesService::getCacheFile().replaceWithText (c.cache)) << c.name;
            }
        });
        auto& o = P::intro (*w.editor);
        ASSERT_TRUE (o.isVisible()) << c.name;

        if (c.shown)
        {
            EXPECT_TRUE (cached.contains (o.tipPhrase)) << c.name << ": \"" << o.tipPhrase << "\"";
        }
        else
        {
            EXPECT_EQ (o.tipPhrase, juce::String()) << c.name;
        }

        w.introTo (3.4);
        const auto image = w.picture();
        savePicture (image, juce::String ("orvelle-intro-cached-tip-") + juce::String (&c - cases) + ".png");
        if (c.shown)
        {
            EXPECT_GT (inkInTipBand (image), 200) << c.name;
        }
        else
        {
            EXPECT_EQ (inkInTipBand (image), 0) << c.name;
        }
    }

    LoadingPhrasesService::setBaseAddress (previousAddress);
}

TEST (IntroOverlay, OncePerInstanceAndNeverForAModifiedSession)
{
    {
        Window w;
        EXPECT_TRUE (P::intro (*w.editor).isVisible());
        w.editor.reset();
        w.editor = std::make_unique<OrvelleBeta3Editor> (w.processor);   // reopened: no intro, the veil instead
        EXPECT_FALSE (P::intro (*w.editor).isVisible());
        EXPECT_GT (P::fadeStart (*w.editor), 0.0);
        EXPECT_FALSE (P::introLayout (*w.editor));
    }
    {
        Window second;   // another instance greets again
        EXPECT_TRUE (P::intro (*second.editor).isVisible());
    }
    {
        Window restored (false);   // a restored, modified session
        EXPECT_FALSE (P::intro (*restored.editor).isVisible());
    }
}

TEST (IntroOverlay, ClicksOnlyCountInTheChoiceAndTheOverlapIsAutomatic)
{
    TempHome home;
    FakeClock clock;
    IntroOverlay o;
    o.setBounds (0, 0, 736, 899);
    o.manualZone = { 100, 100, 200, 100 };
    o.automaticZone = { 250, 100, 200, 100 };   // overlaps x 250..300
    std::vector<bool> choices;
    int closedCount = 0;
    double closedAt = 0.0, clickedAt = 0.0;
    o.onModeChosen = [&] (bool a) { choices.push_back (a); };
    o.onClosed = [&] (bool) { ++closedCount; closedAt = clock.now; };
    o.begin (true);

    o.pressAt ({ 150, 150 });   // during the greeting: nothing
    EXPECT_TRUE (choices.empty());
    while (o.state != IntroOverlay::modeChoice)
    {
        clock.now += 16.0;
        o.tick();
    }
    o.preview = true;
    o.pressAt ({ 150, 150 });   // in preview: nothing
    EXPECT_TRUE (choices.empty());
    o.preview = false;

    clickedAt = clock.now;
    o.pressAt ({ 275, 150 });
    ASSERT_EQ (choices.size(), 1u);
    EXPECT_TRUE (choices[0]);
    o.pressAt ({ 150, 150 });   // while closing: nothing
    EXPECT_EQ (choices.size(), 1u);
    while (closedCount == 0 && clock.now < clickedAt + 2000.0)
    {
        clock.now += 16.0;
        o.tick();
    }
    EXPECT_EQ (closedCount, 1);
    EXPECT_GE (closedAt - clickedAt, 700.0);
    EXPECT_LT (closedAt - clickedAt, 720.0);
}

// The AutoMaster screen under the intro: hidden while the greeting and the
// choice play, uncovered from the greeting card's edge as the card slides
// away, and after the choice shown at once (Automatic, its prompt typed from
// the first letter) or 600 ms after the panel has slid home (Manual).
TEST (IntroOverlay, TheAutoMasterScreenWaitsUnderTheIntro)
{
    constexpr float cardTop = 167.17f, slideDistance = 899.0f - 167.17f + 20.0f, screenTop = 291.33f;
    for (bool automatic : { true, false })
    {
        SCOPED_TRACE (automatic ? "automatic" : "manual");
        Window w;
        auto& o = P::intro (*w.editor);
        auto& screen = P::screen (*w.editor);
        EXPECT_FALSE (screen.isVisible());

        // Hands, eyes, logo, choice: hidden, nothing uncovered (the card's edge
        // lies above the screen's top).
        for (double t : { 0.5, 1.5, 2.0, 3.0 })
        {
            w.introTo (t);
            w.editor->refreshTick();
            EXPECT_FALSE (screen.isVisible()) << t;
            EXPECT_FLOAT_EQ (screen.visibleHeight, 0.0f) << t;
        }
        ASSERT_EQ (o.state, IntroOverlay::modeChoice);
        EXPECT_GT (screen.typedChars, 0.0f);   // the typewriter ran unseen

        const double clickSeconds = w.clock.now * 0.001;
        o.pressAt (automatic ? o.automaticZone.getCentre() : o.manualZone.getCentre());
        EXPECT_EQ (screen.isVisible(), automatic);
        if (automatic)
        {
            EXPECT_EQ (screen.screenState, orvelle::ui::AutoMasterScreen::ready);
            EXPECT_EQ (screen.typedChars, 0.0f);   // typed again from the first letter
        }

        // Half way through the closing slide (eased: half the distance).
        w.introTo (clickSeconds - o.startSeconds + 0.35);
        w.editor->refreshTick();
        EXPECT_NEAR (screen.visibleHeight, cardTop + 0.5f * slideDistance + 30.0f - screenTop, 0.01f);
        EXPECT_EQ (screen.isVisible(), automatic);
        if (automatic)
        {
            EXPECT_FLOAT_EQ (screen.typedChars, 1.3f);
        }

        // Closed: the panel slides from below to its resting place.
        w.introTo (clickSeconds - o.startSeconds + 0.701);
        ASSERT_FALSE (P::introLayout (*w.editor));
        EXPECT_EQ (screen.isVisible(), automatic);
        pump (800);
        w.editor->refreshTick();
        EXPECT_EQ (P::controls (*w.editor).getY(), automatic ? 414 : 0);
        EXPECT_TRUE (screen.isVisible());
        EXPECT_NEAR (screen.visibleHeight, (automatic ? 414.0f : 0.0f) + 8.67f, 0.001f);
    }
}

TEST (IntroOverlay, PicturesOfTheGreetingAndTheChoice)
{
    for (int language : { suiteLanguageEnglish, suiteLanguageFrench })
    {
        Window w (true, language);
        auto& o = P::intro (*w.editor);
        P::setUserName (*w.editor, {});   // the pictures do not depend on who runs the tests
        o.tipPhrase = language == suiteLanguageFrench ? "Astuce : laissez 1 dB de marge avant le limiteur."
                                                      : "Tip: leave 1 dB of headroom before the limiter.";
        o.dropPanel();
        if (language == suiteLanguageEnglish)
        {
            for (auto [t, name] : { std::pair<double, const char*> { 0.5, "orvelle-intro-0.5s.png" }, { 1.5, "orvelle-intro-1.5s.png" },
                                    { 2.0, "orvelle-intro-2.0s.png" } })
            {
                w.introTo (t);
                const auto image = w.picture();
                savePicture (image, name);
                if (t == 0.5)   // black, the hands rising
                {
                    EXPECT_LT (meanBrightness (image, { 0, 400, 736, 400 }), 0.02f);
                }
            }
        }
        w.introTo (3.4);
        o.mouseOverride = o.automaticZone.getCentre();
        for (int i = 0; i < 40; ++i)
        {
            w.clock.now += 16.0;
            o.tick();
            juce::Image scratch (juce::Image::ARGB, 4, 4, true);
            juce::Graphics g (scratch);
            o.paint (g);   // the hover eases in paint by paint
        }
        EXPECT_GT (o.hoverAmount[1], 0.9f);
        EXPECT_LT (o.hoverAmount[0], 0.01f);
        const auto image = w.picture();
        savePicture (image, language == suiteLanguageFrench ? "orvelle-intro-choice-fr.png" : "orvelle-intro-choice-en.png");
        // The darkened window shows behind the choice.
        EXPECT_GT (meanBrightness (image, { 0, 830, 736, 60 }), 0.01f);
    }
}

TEST (IntroOverlay, PicturesAfterManualAndAutomatic)
{
    for (bool automatic : { false, true })
    {
        Window w;
        auto& o = P::intro (*w.editor);
        w.introTo (3.4);
        const double clickSeconds = w.clock.now * 0.001;
        o.pressAt (automatic ? o.automaticZone.getCentre() : o.manualZone.getCentre());
        if (automatic)
        {
            // Half way through the slide: the screen shows above the card's edge.
            w.introTo (clickSeconds - o.startSeconds + 0.35);
            w.editor->refreshTick();
            savePicture (w.picture(), "orvelle-intro-closing-automatic.png");
        }
        w.introTo (clickSeconds - o.startSeconds + 0.75);
        pump (800);               // the panel's slide and, after Manual, the screen's return
        w.run (1200.0);           // the Auto Master picture fades in; the prompt types
        const auto image = w.picture();
        savePicture (image, automatic ? "orvelle-intro-after-automatic.png" : "orvelle-intro-after-manual.png");

        // Phosphor green in the screen's glass only where the panel has moved aside.
        int green = 0;
        for (int y = 352; y < 414; ++y)
            for (int x = 140; x < 600; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                green += c.getGreen() > 120 && c.getGreen() > c.getRed() + 40 && c.getGreen() > c.getBlue() + 20 ? 1 : 0;
            }
        if (automatic)
        {
            EXPECT_GT (green, 200);
        }
        else
        {
            EXPECT_EQ (green, 0);
        }
    }
}

TEST (LayerCache, ACachedLayerLooksAsDrawnDirectlyAndMovingLayersAreNotCached)
{
    // Artwork with soft edges, holes and colour, twice the size it is shown at.
    juce::Image art (juce::Image::ARGB, 240, 120, true);
    {
        juce::Graphics g (art);
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xe0ff4020), 0.0f, 0.0f, juce::Colour (0x3020a0ff), 240.0f, 120.0f, false));
        g.fillEllipse (10.0f, 5.0f, 220.0f, 110.0f);
        g.setColour (juce::Colours::white);
        g.drawLine (0.0f, 60.0f, 240.0f, 20.0f, 3.0f);
    }
    auto maxDifference = [] (const juce::Image& a, const juce::Image& b)
    {
        int worst = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
            {
                const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
                for (auto [u, v] : { std::pair<int, int> { p.getRed(), q.getRed() }, { p.getGreen(), q.getGreen() },
                                     { p.getBlue(), q.getBlue() }, { p.getAlpha(), q.getAlpha() } })
                    worst = std::max (worst, std::abs (u - v));
            }
        return worst;
    };

    struct Case { float designScale, pixelScale; bool cacheable; };
    for (const auto& c : { Case { 1.0f, 1.0f, true }, Case { 0.8f, 1.0f, true }, Case { 1.5f, 1.0f, true },
                           Case { 1.0f, 2.0f, true }, Case { 0.66f, 2.0f, true }, Case { 1.0f, 1.5f, false } })
    {
        const juce::Rectangle<float> area (10.3f, 20.7f, 120.5f, 60.25f);
        auto frame = [&] (orvelle::ui::LayerCache* cache, float dy)
        {
            const float px = c.designScale * c.pixelScale;
            juce::Image out (juce::Image::ARGB, juce::roundToInt (160.0f * px), juce::roundToInt (110.0f * px), true);
            juce::Graphics g (out);
            g.fillAll (juce::Colour (0xff202830));
            g.addTransform (juce::AffineTransform::scale (c.pixelScale));
            g.addTransform (juce::AffineTransform::scale (c.designScale));
            auto render = [&] (juce::Graphics& lg, float opacity)
            {
                lg.setOpacity (opacity);
                lg.drawImage (art, area.translated (0.0f, dy));
            };
            if (cache != nullptr)
                cache->draw (g, c.designScale, area.translated (0.0f, dy), 1, 0.6f, render);
            else
                render (g, 0.6f);
            return out;
        };

        orvelle::ui::LayerCache cache;
        const auto direct = frame (nullptr, 0.0f);
        for (int i = 0; i < 2; ++i)
        {
            frame (&cache, 0.0f);
            EXPECT_FALSE (cache.lastDrawWasCached()) << c.designScale;   // the first frames of a placement are drawn as they are
        }
        const auto cached = frame (&cache, 0.0f);
        EXPECT_EQ (cache.lastDrawWasCached(), c.cacheable) << c.designScale << " " << c.pixelScale;
        EXPECT_LE (maxDifference (direct, cached), 1) << c.designScale << " " << c.pixelScale;

        // A layer moving from frame to frame is drawn directly, as without a cache.
        for (float dy : { 0.3f, 1.1f, 2.6f })
        {
            const auto moved = frame (&cache, dy);
            EXPECT_FALSE (cache.lastDrawWasCached());
            EXPECT_EQ (maxDifference (moved, frame (nullptr, dy)), 0);
        }
    }
}

//==============================================================================
TEST (EyesSprite, AutomaticPlaysFramesZeroTo36)
{
    FakeClock clock;
    juce::Random& random = orvelle::ui::sharedRandom();
    random.setSeed (3);
    EyesAnim e;
    int changes = 0;
    e.onFinished = [&] { ++changes; };
    e.nextPlayMs = clock.now;
    e.tick();
    ASSERT_EQ (e.frame, 0);
    EXPECT_TRUE (e.showing);
    const double start = e.startMs;
    std::vector<int> frames;
    while (e.frame >= 0)
    {
        frames.push_back (e.frame);
        clock.now += 1.0;
        e.tick();
    }
    const double ended = clock.now - start;
    EXPECT_EQ (frames.front(), 0);
    EXPECT_EQ (*std::max_element (frames.begin(), frames.end()), 36);
    EXPECT_GE (ended, 2326.875);
    EXPECT_LT (ended, 2327.9);
    EXPECT_EQ (changes, 2);
    const double wait = e.nextPlayMs - clock.now;
    EXPECT_GE (wait, 8000.0);
    EXPECT_LE (wait, 20000.0);

    // A tick long after the clip ends it at once, never past frame 36.
    e.nextPlayMs = clock.now;
    e.tick();
    clock.now += 9000.0;
    e.tick();
    EXPECT_EQ (e.frame, -1);

    // Next plays always 8 to 20 s ahead.
    for (int i = 0; i < 200; ++i)
    {
        e.scheduleNextPlay();
        EXPECT_GE (e.nextPlayMs - clock.now, 8000.0);
        EXPECT_LE (e.nextPlayMs - clock.now, 20000.0);
    }
}

TEST (EyesSprite, HoldLoopAndSuspend)
{
    FakeClock clock;
    EyesAnim e;
    struct Case { int asked, held; };
    for (const auto& c : { Case { -5, 0 }, Case { 0, 0 }, Case { 20, 20 }, Case { 47, 47 }, Case { 48, 47 }, Case { 500, 47 } })
    {
        e.holdFrame (c.asked);
        EXPECT_EQ (e.frame, c.held) << c.asked;
        EXPECT_TRUE (e.showing);
        clock.now += 5000.0;
        e.tick();
        EXPECT_EQ (e.frame, c.held);   // held until the mode changes
    }
    e.playLoop();
    clock.now += 63.75 * 47.5;
    e.tick();
    EXPECT_EQ (e.frame, 47);   // loop mode reaches the frames the automatic play never shows
    clock.now += 63.75;
    e.tick();
    EXPECT_EQ (e.frame, 0);

    e.resumeAuto();
    EXPECT_EQ (e.frame, -1);
    e.setSuspended (true);
    clock.now += 60000.0;
    e.tick();
    EXPECT_EQ (e.frame, -1);   // no clip while the layered eyes are busy
    e.setSuspended (false);
    EXPECT_GE (e.nextPlayMs - clock.now, 8000.0);

    // Cells are whole-pixel divisions of the sheet, row by row.
    e.image = juce::Image (juce::Image::ARGB, 8 * 10 + 3, 6 * 7 + 5, true);
    EXPECT_EQ (e.cellOf (0), juce::Rectangle<int> (0, 0, 10, 7));
    EXPECT_EQ (e.cellOf (9), juce::Rectangle<int> (10, 7, 10, 7));
    EXPECT_EQ (e.cellOf (47), juce::Rectangle<int> (70, 35, 10, 7));
}

//==============================================================================
TEST (Gaze, Reactions)
{
    FakeClock clock;
    GazeAnim g;
    g.setBounds (0, 0, 736, 899);
    int events = 0;
    g.onNextEvent = [&] { ++events; };
    auto run = [&] (double ms)
    {
        const double end = clock.now + ms;
        while (clock.now < end)
        {
            clock.now += 16.0;
            if (g.isTicking())
                g.tick();
        }
    };

    // Bypass fades the pupils out; once they are gone the timer rests while the
    // eyes stay awake. Releasing fades them back and lets the eyes settle.
    g.setBypassed (true);
    EXPECT_TRUE (g.active);
    EXPECT_EQ (events, 1);
    run (300.0);
    EXPECT_TRUE (g.isTicking());
    run (1500.0);
    EXPECT_EQ (g.pupilVisibility, 0.0f);
    EXPECT_FALSE (g.isTicking());
    EXPECT_TRUE (g.active);
    g.setBypassed (true);   // the refresh repeats it: nothing changes
    EXPECT_FALSE (g.isTicking());
    g.setBypassed (false);
    run (120.0);
    EXPECT_GT (g.pupilVisibility, 0.2f);
    EXPECT_LT (g.pupilVisibility, 0.9f);
    run (2000.0);
    EXPECT_EQ (g.pupilVisibility, 1.0f);
    EXPECT_FALSE (g.isTicking());
    EXPECT_FALSE (g.active);
    EXPECT_EQ (events, 2);

    // Stereo: a width at mid-range keeps the pupils centred while dragging; a wide one spreads them.
    struct StereoCase { float position; float expectedLeftX; };
    for (const auto& c : { StereoCase { 0.5f, 0.0f }, StereoCase { 1.0f, -35.0f }, StereoCase { 0.0f, 35.0f } })
    {
        g.beginStereo();
        g.setStereoAmount (GazeAnim::tiltOf (c.position));
        run (1100.0);
        EXPECT_NEAR (g.pupilOffsetL.x, c.expectedLeftX, 0.01f) << c.position;
        EXPECT_NEAR (g.pupilOffsetR.x, -c.expectedLeftX, 0.01f) << c.position;
        g.endStereo();
        run (1500.0);
        EXPECT_FALSE (g.isTicking());
    }

    // Listening starts with a blink centred on the moment it began.
    g.setAutoMasterMode (GazeAnim::amListening);
    g.tick();
    EXPECT_NEAR (g.lidSquash, 0.06f, 0.001f);
    run (200.0);
    EXPECT_EQ (g.lidSquash, 1.0f);
    run (3600.0 - 200.0 - 16.0);
    EXPECT_LT (g.lidSquash, 0.5f);   // the next blink, one period later
    g.setAutoMasterMode (GazeAnim::amNone);
    run (2000.0);
    EXPECT_FALSE (g.isTicking());

    // Drive: no flame for the lowest 6 % of the knob; flames fade after the drag.
    EXPECT_EQ (GazeAnim::driveLevelOf (0.06f), 0.0f);
    EXPECT_EQ (GazeAnim::driveLevelOf (1.0f), 1.0f);
    g.beginDrive (GazeAnim::driveLevelOf (0.9f));
    run (1100.0);
    EXPECT_GT (g.flameLevel, 0.8f);
    g.endDrive();
    run (200.0);
    EXPECT_TRUE (g.isTicking());
    run (3000.0);
    EXPECT_FALSE (g.isTicking());
    EXPECT_EQ (g.flameLevel, 0.0f);

    // The Spectral gag: released early nothing, held through the drift it plays once.
    g.beginSpectralHold();
    run (1000.0);
    g.endSpectralHold();
    run (50.0);
    EXPECT_FALSE (g.gagStarted);
    run (1500.0);
    EXPECT_FALSE (g.isTicking());
    g.beginSpectralHold();
    run (5300.0);
    EXPECT_TRUE (g.gagArmed);
    g.endSpectralHold();
    run (100.0);
    EXPECT_TRUE (g.gagStarted);
    run (1200.0);
    EXPECT_FALSE (g.gagArmed);

    // Dizzy outranks a knob reaction and ends after its time.
    g.beginEq (1.0f);
    g.startDizzy();
    run (400.0);
    EXPECT_GT (g.pupilOffsetL.getDistanceFromOrigin(), 5.0f);
    EXPECT_NEAR (g.pupilOffsetL.y, -g.pupilOffsetR.y, 0.001f);
    run (1200.0);
    EXPECT_FALSE (g.dizzy);
    EXPECT_GT (g.pupilOffsetL.x, 20.0f);   // back to the EQ's look to the right
    g.endEq();
    run (1500.0);
    EXPECT_FALSE (g.isTicking());
}

TEST (Gaze, DragHooksOfTheWindow)
{
    Window w;
    auto& g = P::gaze (*w.editor);
    auto& sprite = P::sprite (*w.editor);
    w.setParameter ("stereoWidth", 0.5f);
    // Dragging Bass looks one way, Air the other; one shared EQ flag.
    P::bass (*w.editor).onDragStart();
    EXPECT_TRUE (g.eqActive);
    EXPECT_EQ (g.eqDirection, 1.0f);
    EXPECT_TRUE (sprite.suspended);   // the clip player waits while the layers react
    P::bass (*w.editor).onDragEnd();
    P::air (*w.editor).onDragStart();
    EXPECT_EQ (g.eqDirection, -1.0f);
    P::air (*w.editor).onDragEnd();
    EXPECT_FALSE (g.eqActive);
    w.run (2000.0);
    EXPECT_FALSE (g.active);
    EXPECT_FALSE (sprite.suspended);
    EXPECT_GE (sprite.nextPlayMs - w.clock.now, 8000.0 - 2000.0);
}

//==============================================================================
TEST (ShakeRule, ReversalsWithin600Ms)
{
    using orvelle::ui::ShakeDetector;
    // Drags along x: each leg `step` pixels per event, `events` events, `legMs` apart.
    struct Case { const char* what; float step; int eventsPerLeg; int legs; double legMs; int shakes; };
    const Case cases[] {
        { "three reversals", 5.0f, 4, 4, 100.0, 0 },       // 4 legs = 3 reversals
        { "four reversals", 5.0f, 4, 5, 100.0, 1 },        // the 4th reversal within 600 ms
        { "eight reversals: twice", 5.0f, 4, 9, 60.0, 2 },
        { "too slow", 5.0f, 4, 5, 250.0, 0 },
        { "one-pixel steps", 1.0f, 40, 9, 60.0, 0 },
        { "runs of 13 px", 3.25f, 4, 9, 60.0, 0 },
        { "runs of 14 px", 3.5f, 4, 5, 60.0, 1 },
    };
    for (const auto& c : cases)
    {
        ShakeDetector d;
        double now = 1000.0;
        juce::Point<float> p { 300.0f, 300.0f };
        int shakes = 0;
        d.addPoint (p, now);
        for (int leg = 0; leg < c.legs; ++leg)
        {
            const float dir = (leg % 2 == 0) ? 1.0f : -1.0f;
            for (int i = 0; i < c.eventsPerLeg; ++i)
            {
                p.x += dir * c.step;
                now += c.legMs / c.eventsPerLeg;
                if (d.addPoint (p, now))
                    ++shakes;
            }
        }
        EXPECT_EQ (shakes, c.shakes) << c.what;
    }

    // A diagonal step counts on the vertical axis; presses keep the ring.
    ShakeDetector d;
    d.addPoint ({ 0, 0 }, 1.0);
    d.addPoint ({ 10, 10 }, 2.0);
    EXPECT_EQ (d.lastDir, 1);
    d.addPoint ({ 20, 0 }, 3.0);
    EXPECT_EQ (d.lastDir, -1);
    d.resetRun();
    EXPECT_FALSE (d.hasLastPos);
}

TEST (Gaze, ShakingTheWindowMakesTheEyesDizzyOnce)
{
    Window w;
    auto& g = P::gaze (*w.editor);
    // startDizzy through the watcher's hook, as a shake would.
    int calls = 0;
    g.onNextEvent = [&calls, previous = g.onNextEvent] { ++calls; if (previous) previous(); };
    orvelle::ui::ShakeDetector d;
    juce::Point<float> p { 400.0f, 400.0f };
    double now = w.clock.now;
    d.addPoint (p, now);
    for (int leg = 0; leg < 5; ++leg)
        for (int i = 0; i < 4; ++i)
        {
            p.x += (leg % 2 == 0 ? 5.0f : -5.0f);
            now += 20.0;
            if (d.addPoint (p, now))
                g.startDizzy();
        }
    EXPECT_TRUE (g.dizzy);
    EXPECT_TRUE (g.isTicking());
    const double started = g.dizzyStartMs;
    g.startDizzy();   // shaking again while dizzy does not restart it
    EXPECT_EQ (g.dizzyStartMs, started);
}

//==============================================================================
TEST (Gaze, PicturesAtRestDraggingBypassedAnalysingBlinkingAndDizzy)
{
    Window w (false);   // a later opening: no intro
    w.run (800.0);
    pump (800);         // past the veil
    w.run (16.0);
    auto& g = P::gaze (*w.editor);
    auto& sprite = P::sprite (*w.editor);
    EXPECT_FALSE (g.isTicking());   // nothing moves: the eyes' timers rest
    EXPECT_FALSE (sprite.isTicking());
    const auto rest = w.picture();
    savePicture (head (rest), "orvelle-eyes-rest.png");

    // Dragging the drive high: flames burn in the eyes.
    w.setParameter ("drive", 0.9f);
    P::drive (*w.editor).onDragStart();
    w.run (1200.0);
    EXPECT_GT (g.flameLevel, 0.8f);
    savePicture (head (w.picture()), "orvelle-eyes-drive.png");
    P::drive (*w.editor).onDragEnd();
    w.run (2500.0);
    EXPECT_FALSE (g.isTicking());

    // Bypassed: the pupils fade out.
    w.setParameter ("bypass", 1.0f);
    w.run (1500.0);
    EXPECT_EQ (g.pupilVisibility, 0.0f);
    savePicture (head (w.picture()), "orvelle-eyes-bypassed.png");
    w.setParameter ("bypass", 0.0f);
    w.run (1500.0);
    EXPECT_FALSE (g.isTicking());

    // Analysing: the pupils turn into reels, sometimes stopping on a symbol.
    w.editor->setEyesAutoMasterState (OrvelleBeta3Editor::EyesAutoMaster::analysing);
    w.run (700.0);
    savePicture (head (w.picture()), "orvelle-eyes-analysing.png");
    while (g.slotState != GazeAnim::slotMoney)
    {
        w.run (16.0);
        if (w.clock.now > 5.0e6 + 120000.0)
            break;
    }
    w.run (200.0);
    savePicture (head (w.picture()), "orvelle-eyes-analysing-money.png");
    w.editor->setEyesAutoMasterState (OrvelleBeta3Editor::EyesAutoMaster::idle);
    w.run (2500.0);
    EXPECT_FALSE (g.isTicking());

    // A spontaneous clip, mid-blink.
    sprite.nextPlayMs = w.clock.now;
    w.run (16.0);
    ASSERT_TRUE (sprite.showing);
    EXPECT_FALSE (g.isVisible());
    w.run (63.75 * 4.4);   // frames 4 to 6 close and open the lids
    EXPECT_EQ (sprite.frame, 4);
    savePicture (head (w.picture()), "orvelle-eyes-blink.png");
    w.run (3000.0);
    EXPECT_FALSE (sprite.showing);
    EXPECT_TRUE (g.isVisible());

    // Dizzy.
    g.startDizzy();
    w.run (500.0);
    savePicture (head (w.picture()), "orvelle-eyes-dizzy.png");
}
