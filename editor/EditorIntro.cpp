// The window's greeting, its intro overlay and its eyes: the sprite clip
// player, the layered gaze animation, their drag hooks and the shake watcher.

#include "OrvelleBeta3Editor.h"
#include "platform/AnimationClock.h"
#include "plugin/ProcessorLink.h"
#include "plugin/OrvelleBeta3Processor.h"
#include "services/LoadingPhrasesService.h"
#include "meters/SuiteLanguage.h"
#include "common/SuiteVersion.h"

#include <GuiAssets.h>

#if JUCE_LINUX || JUCE_BSD
 #include <pwd.h>
 #include <unistd.h>
#endif

using namespace orvelle::ui;

namespace
{
    // The account's full name as the system reports it, or nothing.
    juce::String accountFullName()
    {
       #if JUCE_LINUX || JUCE_BSD
        // On Linux and BSD the name comes from the password entry's GECOS field, keeping only the
        // text before the first comma, trimmed: "Full Name,Office,," gives "Full Name".
        if (const auto* entry = getpwuid (getuid()))
            if (entry->pw_gecos != nullptr)
                return juce::String (juce::CharPointer_UTF8 (entry->pw_gecos)).upToFirstOccurrenceOf (",", false, false).trim();
        // No entry, or no GECOS text, gives an empty name, and the greeting then takes its
        // nameless form.
        return {};
       #else
        // Elsewhere the full name counts only when it differs from the logon name; a system that
        // reports the logon name as the full name yields an empty string.
        const auto full = juce::SystemStats::getFullUserName().trim();
        return full == juce::SystemStats::getLogonName().trim() ? juce::String() : full;
       #endif
    }

    // How long the Auto Master button picture takes to fade in after a mode choice, as
    // refreshIntroAndEyes uses it.
    constexpr double revealMs = 1000.0;

    // The top of the AutoMaster screen in the window, in design pixels; the
    // greeting card hides the screen down to 30 pixels below its top edge.
    constexpr float screenTop = 291.33f;
    // Used with screenTop by screenUncoveredHeight while the intro layout is active.
    constexpr float cardEdgeDepth = 30.0f;
}

//==============================================================================
// The version caption, the update notice and the version badge.

juce::URL OrvelleBeta3Editor::downloadsAddress (const juce::String& serviceAddress)
{
    // An address that is empty after trimming, or that the tips service does not accept, gives an
    // empty URL, and updateVersionBadges then keeps the update notice hidden.
    const juce::URL service (serviceAddress.trim());
    if (serviceAddress.trim().isEmpty() || ! LoadingPhrasesService::isAcceptableAddress (service))
        return {};
    // Only the host and an explicit port carry over. The scheme is always https and the path is
    // replaced, so a service on host:8080 with any path gives the https address of host:8080 with
    // the telechargements path.
    auto host = service.getDomain();
    if (service.getPort() > 0)
        host << ":" << service.getPort();
    return juce::URL ("https://" + host + "/telechargements");
}

bool OrvelleBeta3Editor::newerVersionKnown (const juce::String& latest)
{
    // There is no ordering of versions: any non-empty value other than "0.00.00" that differs from
    // the running version counts as newer, an older one included.
    return latest.isNotEmpty() && latest != "0.00.00" && latest != suite::versionDisplay;
}

void OrvelleBeta3Editor::styleInfoLabel (juce::Label& label, juce::Justification justification, juce::Colour colour, float height)
{
    label.setJustificationType (justification);   // repaints only when it changes
    // The labels pass clicks through to whatever lies beneath them.
    label.setInterceptsMouseClicks (false, false);
    label.setColour (juce::Label::textColourId, colour);
    label.setFont (juce::Font ("Myriad Pro", height, juce::Font::plain));
}

void OrvelleBeta3Editor::buildVersionBadges()
{
    // The caption sits at the top left in faint white. It is made visible here, but
    // updateVersionBadges settles its visibility straight after.
    styleInfoLabel (versionLabel, juce::Justification::centredLeft, juce::Colour (0x38ffffff), 10.0f);
    versionLabel.setText (juce::String ("v ") + suite::versionDisplay, juce::dontSendNotification);
    versionLabel.setBounds (8, 44, 172, 12);
    versionLabel.setVisible (true);
    contentView.addAndMakeVisible (versionLabel);

    // The maker's downloads page lives on the host of the tips service: with
    // no service address there is no page to point at, and no notice.
    updateNoticeLink.setURL (downloadsAddress (LoadingPhrasesService::getBaseAddress()));
    updateNoticeLink.setFont (juce::Font ("Myriad Pro", 12.0f, juce::Font::plain), false, juce::Justification::horizontallyCentred);
    updateNoticeLink.setTooltip ({});
    updateNoticeLink.setColour (juce::HyperlinkButton::textColourId, juce::Colour (0xffeba001));
    updateNoticeLink.setJustificationType (juce::Justification::centred);
    updateNoticeLink.setBounds (218, 60, 300, 14);
    // addChildComponent leaves the notice hidden until updateVersionBadges finds a newer version
    // and a downloads address.
    contentView.addChildComponent (updateNoticeLink);

    // The badge carries the same text as the caption, and its click does nothing.
    versionBadge.text = juce::String ("v ") + suite::versionDisplay;
    versionBadge.onClick = [] {};

    updateVersionBadges();
}

void OrvelleBeta3Editor::updateVersionBadges()
{
    // The option is read straight from the parameter's atomic. A missing parameter counts as off,
    // which hides both the caption and the notice.
    auto* option = processor.parameters.getRawParameterValue ("uiShowVersionInfo");
    const bool show = option != nullptr && option->load() > 0.5f;
    // Visibility is set only when it changes, because refreshWindowState calls this on every
    // refresh.
    if (versionLabel.isVisible() != show)
        versionLabel.setVisible (show);
    // The notice needs all three: the option on, a newer known version, and a non-empty downloads
    // address.
    const bool notice = show && newerVersionKnown (latestVersion) && ! updateNoticeLink.getURL().isEmpty();
    if (updateNoticeLink.isVisible() != notice)
        updateNoticeLink.setVisible (notice);
}

float OrvelleBeta3Editor::screenUncoveredHeight() const
{
    // During the intro the card's edge is the hands' top plus the closing slide plus 30, measured
    // from the screen top and clamped at zero. For example, hands at 167.17 with no slide give
    // 197.17 - 291.33, which is negative, so the result is 0.
    if (introLayoutActive)
        return juce::jmax (introOverlay.handsBounds.getY() + introOverlay.closingSlide() + cardEdgeDepth - screenTop, 0.0f);
    // After the intro the height follows the controls panel's top, with a fixed offset.
    return (float) controlsView.getY() + 8.670013f;
}

juce::StringArray OrvelleBeta3Editor::buildGreetingLines (const juce::String& name)
{
    // The name is trimmed, so a name made only of spaces gives the nameless greeting.
    const auto trimmed = name.trim();
    const bool french = getSuiteLanguage() == suiteLanguageFrench;
    juce::StringArray lines;
    if (trimmed.isNotEmpty())
        lines.add ((french ? "Bonjour " : "Hello ") + trimmed + " !");
    else
        lines.add (getSuiteLanguage() == suiteLanguageFrench ? "Bonjour !" : "Hello !");
    // A blank line separates the greeting from the welcome line, so the result always has three
    // lines.
    lines.add ({});
    lines.add (getSuiteLanguage() == suiteLanguageFrench ? "Bienvenue dans Orvelle." : "Welcome to Orvelle.");
    return lines;
}

void OrvelleBeta3Editor::refreshGreetingAndTip()
{
    // Called when the window is built, on each language change and on each tips-service update.
    // The greeting and the tip are rebuilt together and the overlay's panel is dropped.
    introOverlay.greetingLines = buildGreetingLines (userName);
    // A new tip is picked from the processor's tips state on every call, then trimmed.
    introOverlay.tipPhrase = LoadingPhrasesService::pickPhrase (link::phrasesState (processor)).trim();
    introOverlay.dropPanel();
    introOverlay.repaint();
}

void OrvelleBeta3Editor::buildIntroAndEyes()
{
    // The account name is read once, when the window is built.
    userName = accountFullName();

    // The eyes' clip player and the green logo of the intro.
    eyesAnim.image = juce::ImageCache::getFromMemory (GuiAssets::eyes_anim_png, GuiAssets::eyes_anim_pngSize);
    // The green echo is a copy of the logo with its white and its second, near-white fill
    // recoloured. With no logo, the echo stays null and the overlay receives null pointers for
    // both.
    if (logoDrawable != nullptr)
    {
        logoGreenDrawable = logoDrawable->createCopy();
        logoGreenDrawable->replaceColour (juce::Colour (0xffffffff), juce::Colour (0xff6bffb0));
        logoGreenDrawable->replaceColour (juce::Colour (0xfffeffff), juce::Colour (0xff6bffb0));
    }

    // The overlay's pictures and areas.
    auto& o = introOverlay;
    // The overlay draws from the clip player's own sprite sheet, grid and frame count, and places
    // its eyes in the box taken from the tuning files.
    o.logoDrawable = logoDrawable.get();
    o.logoEchoDrawable = logoGreenDrawable.get();
    o.logoBounds = { 223.97f, 229.40f, 297.95f, 23.95f };
    o.eyesSheet = eyesAnim.image;
    o.sheetColumns = eyesAnim.columns;
    o.sheetRows = eyesAnim.rows;
    o.frameCount = eyesAnim.frameCount;
    o.eyesBounds = { eyesBox[0], eyesBox[1], eyesBox[2], eyesBox[3] };
    o.handsImage = handsImage;
    o.handsBounds = { 67.25f, 167.17f, 601.49f, 179.67f };
    // The rack picture is held by the editor as well as by the overlay.
    rackIntroImage = juce::ImageCache::getFromMemory (GuiAssets::rack_intro_png, GuiAssets::rack_intro_pngSize);
    o.rackImage = rackIntroImage;
    o.rackBounds = { 24.30f, 258.29f, 682.09f, 166.38f };
    o.manualZone = { 59.28f, 305.59f, 288.29f, 92.11f };
    o.automaticZone = { 384.57f, 305.10f, 285.97f, 88.53f };
    // The intro typefaces are kept in editor members and handed to the overlay, so they outlive
    // this call.
    introTitleTypeface = juce::Typeface::createSystemTypefaceFor (GuiAssets::vipnagorgialla_bdit_ttf, (size_t) GuiAssets::vipnagorgialla_bdit_ttfSize);
    introTextTypeface = juce::Typeface::createSystemTypefaceFor (GuiAssets::vipnagorgialla_rgit_ttf, (size_t) GuiAssets::vipnagorgialla_rgit_ttfSize);
    o.titleTypeface = introTitleTypeface;
    o.textTypeface = introTextTypeface;
    o.crtTypeface = crtTypeface;

    // Same mapping as applyIntroHoverValues, without the repaint, because the overlay is not yet a
    // child here.
    o.hoverOpacity = introHoverValues[0];
    o.hoverRadius = introHoverValues[1];
    o.manualHoverBox = { introHoverValues[2], introHoverValues[3], introHoverValues[4], introHoverValues[5] };
    o.automaticHoverBox = { introHoverValues[6], introHoverValues[7], introHoverValues[8], introHoverValues[9] };
    // The slide carries the hands from their top to 20 pixels below the bottom of the design area.
    o.slideDistance = (float) designHeight - o.handsBounds.getY() + 20.0f;

    o.onModeChosen = [this] (bool automatic)
    {
        // This start time drives the picture fade in refreshIntroAndEyes; it stays zero until a
        // mode is chosen.
        revealStartMs = nowMs();
        // After an automatic choice the AutoMaster screen shows at once, at
        // its first state, the prompt typed again as the card slides away.
        autoMasterScreenShown = automatic;
        if (automatic)
        {
            autoMaster->resetScreenForIntro();
            autoMasterScreen.setVisible (true);
        }
    };
    o.onClosed = [this] (bool automatic)
    {
        // On close the controls panel is put just below the window and animated over 450 ms to its
        // rest position: docked at controlsDockY after an automatic choice, at the top otherwise.
        introLayoutActive = false;
        autoMasterScreenShown = automatic;
        controlsView.setBounds (0, designHeight, controlsView.getWidth(), controlsView.getHeight());
        const juce::Rectangle<int> rest (0, automatic ? juce::roundToInt (controlsDockY) : 0, designWidth, designHeight);
        juce::Desktop::getInstance().getAnimator().animateComponent (&controlsView, rest, 1.0f, 450, false, 0.0, 0.0);
        // After a manual choice the screen comes back behind the panel once it has slid home.
        if (! automatic)
            juce::Timer::callAfterDelay (600, [safe = juce::Component::SafePointer<OrvelleBeta3Editor> (this)]
            {
                // The 600 ms delay outlasts the 450 ms slide. The safe pointer makes the delayed
                // call do nothing once the editor is gone.
                if (safe != nullptr && ! safe->autoMasterScreen.isVisible())
                    safe->autoMasterScreen.setVisible (true);
            });
    };
    addChildComponent (introOverlay);
    // With the snapshot source set, placeIntroOverlay sizes the overlay to the window and clears
    // any stale snapshot.
    o.snapshotSource = this;
    placeIntroOverlay();

    // The cached tips are loaded before the first one is picked: when no fetch
    // succeeds (no service address, no network) they are all there is, and a
    // fetch's own update may never come. A window opening is what fetches the
    // tips, not an instance a host scans.
    LoadingPhrasesService::requestRefresh (link::phrasesState (processor));
    refreshGreetingAndTip();
    // The language choice goes to the suite-wide setting, and the listener below reacts to it.
    o.onLanguageChosen = [] (bool french) { setSuiteLanguage (french ? suiteLanguageFrench : suiteLanguageEnglish); };
    // The listener id is kept so releaseIntroAndEyes can remove it. The safe pointer makes a call
    // that arrives after the editor is gone return at once.
    introLanguageListenerId = addSuiteLanguageListener ([safe = juce::Component::SafePointer<OrvelleBeta3Editor> (this)]
    {
        if (safe == nullptr)
            return;
        LoadingPhrasesService::requestRefresh (link::phrasesState (safe->processor));
        safe->refreshGreetingAndTip();
        safe->repaint();
    });
    // The callback is replaced by an empty one in releaseIntroAndEyes.
    LoadingPhrasesService::setCallback (link::phrasesState (processor),
                                        [safe = juce::Component::SafePointer<OrvelleBeta3Editor> (this)]
    {
        if (safe != nullptr)
            safe->refreshGreetingAndTip();
    });

    // The sprite in front of the layered eyes, both behind the moving panel
    // (the hands stay in front of the eyes).
    contentView.eyesArtHideFlags[0] = &eyesAnim.showing;
    contentView.eyesArtHideFlags[1] = &alwaysTrue;
    // When a clip ends, the layered gaze is shown only if the clip player's frame is below zero.
    eyesAnim.onFinished = [this]
    {
        contentView.repaint();
        gazeAnim.setVisible (eyesAnim.frame < 0);
    };
    gazeAnim.base = juce::ImageCache::getFromMemory (GuiAssets::eyes_base_png, GuiAssets::eyes_base_pngSize);
    gazeAnim.pupilL = juce::ImageCache::getFromMemory (GuiAssets::eyes_pupil_l_png, GuiAssets::eyes_pupil_l_pngSize);
    gazeAnim.pupilR = juce::ImageCache::getFromMemory (GuiAssets::eyes_pupil_r_png, GuiAssets::eyes_pupil_r_pngSize);
    gazeAnim.browL = juce::ImageCache::getFromMemory (GuiAssets::eyes_brow_l_png, GuiAssets::eyes_brow_l_pngSize);
    gazeAnim.browR = juce::ImageCache::getFromMemory (GuiAssets::eyes_brow_r_png, GuiAssets::eyes_brow_r_pngSize);
    gazeAnim.sclera = juce::ImageCache::getFromMemory (GuiAssets::eyes_sclera_png, GuiAssets::eyes_sclera_pngSize);
    gazeAnim.flame = juce::ImageCache::getFromMemory (GuiAssets::eyes_flame_png, GuiAssets::eyes_flame_pngSize);
    gazeAnim.flameMask = juce::ImageCache::getFromMemory (GuiAssets::eyes_flame_mask_png, GuiAssets::eyes_flame_mask_pngSize);
    // On each gaze event the clip player is suspended exactly while the gaze reports itself
    // active.
    gazeAnim.onNextEvent = [this]
    {
        contentView.repaint();
        eyesAnim.setSuspended (gazeAnim.active);
    };
    // Child indexes 0 and 1 put the gaze layer behind the clip sprite in the content view.
    contentView.addChildComponent (gazeAnim, 0);
    contentView.addChildComponent (eyesAnim, 1);
    // The gaze layer covers the whole design area, while the sprite occupies only the tuned eyes
    // box rounded to whole pixels.
    gazeAnim.setBounds (0, 0, designWidth, designHeight);
    gazeAnim.setVisible (true);
    eyesAnim.setBounds (juce::roundToInt (eyesBox[0]), juce::roundToInt (eyesBox[1]), juce::roundToInt (eyesBox[2]), juce::roundToInt (eyesBox[3]));
    eyesAnim.setVisible (true);
    // The first play is scheduled before the player starts.
    eyesAnim.scheduleNextPlay();
    eyesAnim.start();

    installGazeDragHooks();
    // The watcher is registered for all nested children, so a shake of the pointer anywhere over
    // the editor starts the dizzy gaze.
    eyeMouseWatcher.onShake = [this] { gazeAnim.startDizzy(); };
    addMouseListener (&eyeMouseWatcher, true);
}

void OrvelleBeta3Editor::startIntroOrFade()
{
    // The processor hands out the intro turn. When it is refused, none of the intro state below is
    // touched.
    if (! link::takeIntroTurn (processor))
        return;   // later openings fade in from black (the veil)

    // Zero fade and reveal times read as not started in refreshIntroAndEyes, and the Auto Master
    // picture starts fully transparent.
    fadeStartMs = 0.0;
    introLayoutActive = true;
    autoMasterScreenShown = false;
    autoMasterScreen.setVisible (false);   // the greeting plays over the window, not over the screen
    contentView.overlayOpacity = 0.0f;
    revealStartMs = 0.0;
    introOverlay.begin (true);
}

void OrvelleBeta3Editor::placeIntroOverlay()
{
    // The scale is the window width over the design width; a window twice the design width gives
    // 2.
    const float scale = (float) getWidth() / (float) designWidth;
    if (introOverlay.scale != scale || introOverlay.getBounds() != getLocalBounds())
    {
        introOverlay.scale = scale;
        introOverlay.setBounds (getLocalBounds());
        // A new scale or size drops the overlay's snapshot so it is taken again; an unchanged
        // placement keeps the snapshot.
        introOverlay.snapshot = {};
    }
}

void OrvelleBeta3Editor::installGazeDragHooks()
{
    // A slider's position within its own range, as GazeAnim computes it from the value and the
    // range ends.
    auto positionOf = [] (const juce::Slider& s)
    {
        const auto range = s.getRange();
        return GazeAnim::position (s.getValue(), range.getStart(), range.getEnd());
    };
    // Adds to whatever hook a slider already has.
    auto chain = [] (std::function<void()>& hook, std::function<void()> extra)
    {
        // Each call wraps the current hook: the slider's existing behaviour runs first and the
        // gaze action after it.
        hook = [previous = hook, extra = std::move (extra)]
        {
            if (previous)
                previous();
            extra();
        };
    };

    // Drag start and drag end bracket each gaze state. Knobs that also have a value hook steer the
    // gaze while being dragged.
    chain (spectralAmountKnob.onDragStart, [this] { gazeAnim.beginSpectralHold(); });
    chain (spectralAmountKnob.onDragEnd, [this] { gazeAnim.endSpectralHold(); });

    chain (widthKnob.onDragStart, [this] { gazeAnim.beginStereo(); });
    chain (widthKnob.onValueChange, [this, positionOf] { gazeAnim.setStereoAmount (GazeAnim::tiltOf (positionOf (widthKnob))); });
    chain (widthKnob.onDragEnd, [this] { gazeAnim.endStereo(); });

    chain (driveKnob.onDragStart, [this, positionOf] { gazeAnim.beginDrive (GazeAnim::driveLevelOf (positionOf (driveKnob))); });
    chain (driveKnob.onValueChange, [this, positionOf] { gazeAnim.setDriveLevel (GazeAnim::driveLevelOf (positionOf (driveKnob))); });
    chain (driveKnob.onDragEnd, [this] { gazeAnim.endDrive(); });

    chain (limGainKnob.onDragStart, [this, positionOf] { gazeAnim.beginLimiter (positionOf (limGainKnob)); });
    chain (limGainKnob.onValueChange, [this, positionOf] { gazeAnim.setLimiterAmount (positionOf (limGainKnob)); });
    chain (limGainKnob.onDragEnd, [this] { gazeAnim.endLimiter(); });

    chain (clipGainKnob.onDragStart, [this, positionOf] { gazeAnim.beginClip (GazeAnim::tiltOf (positionOf (clipGainKnob))); });
    chain (clipGainKnob.onValueChange, [this, positionOf] { gazeAnim.setClipAmount (GazeAnim::tiltOf (positionOf (clipGainKnob))); });
    chain (clipGainKnob.onDragEnd, [this] { gazeAnim.endClip(); });

    // Bass and air share one EQ gaze, entered with opposite signs.
    chain (bassKnob.onDragStart, [this] { gazeAnim.beginEq (1.0f); });
    chain (bassKnob.onDragEnd, [this] { gazeAnim.endEq(); });
    chain (airKnob.onDragStart, [this] { gazeAnim.beginEq (-1.0f); });
    chain (airKnob.onDragEnd, [this] { gazeAnim.endEq(); });
}

void OrvelleBeta3Editor::refreshIntroAndEyes (bool bypassed)
{
    // Run on each refresh with the bypass state. Listening and analysing map to their gaze modes,
    // and any other Auto Master state maps to none.
    gazeAnim.setBypassed (bypassed);
    gazeAnim.setAutoMasterMode (eyesAutoMasterState == EyesAutoMaster::listening  ? GazeAnim::amListening
                                : eyesAutoMasterState == EyesAutoMaster::analysing ? GazeAnim::amAnalysing
                                                                                   : GazeAnim::amNone);

    // The Auto Master button picture fades in over a second from the choice.
    if (contentView.overlayOpacity < 1.0f && revealStartMs > 0.0)
    {
        // For example, 500 ms after the choice the opacity is 0.5. It clamps at 1, after which the
        // test above skips this work.
        const float a = (float) juce::jlimit (0.0, 1.0, (nowMs() - revealStartMs) / revealMs);
        if (a != contentView.overlayOpacity)
        {
            contentView.overlayOpacity = a;
            // Only the overlay's area, grown by two pixels, is repainted.
            contentView.repaint (contentView.overlayBounds.getSmallestIntegerContainer().expanded (2));
        }
    }
}

void OrvelleBeta3Editor::releaseIntroAndEyes()
{
    // Every path that calls back into the editor is cut here: the mouse watcher, the language
    // listener, the tips callback, the clip and gaze hooks, and a panel slide still running.
    removeMouseListener (&eyeMouseWatcher);
    eyeMouseWatcher.onShake = nullptr;
    removeSuiteLanguageListener (introLanguageListenerId);
    LoadingPhrasesService::setCallback (link::phrasesState (processor), {});
    introOverlay.setVisible (false);
    eyesAnim.onFinished = nullptr;
    gazeAnim.onNextEvent = nullptr;
    juce::Desktop::getInstance().getAnimator().cancelAnimation (&controlsView, false);
}
