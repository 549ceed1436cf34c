#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "devtools/AnalyzerSettings.h"
#include "devtools/DevWindow.h"
#include "DesktopActions.h"
#include "devtools/DeveloperWindows.h"
#include "components/EditorLayout.h"
#include "components/EditorWidgets.h"
#include "automaster-screen/KnobSweepGuard.h"
#include "Tooltips.h"
#include "meters/ui/TooltipLnF.h"
#include "plugin/Presets.h"
#include "dsp/SpectralProcessor.h"
#include "meters/ui/MeterRefresh.h"

#include <functional>
#include "automaster-screen/AutoMasterDriver.h"
#include "automaster-screen/AutoMasterOverlay.h"
#include "automaster-screen/AutoMasterScreen.h"
#include "intro/EyesSprite.h"
#include "intro/GazeAnimation.h"
#include "intro/IntroOverlay.h"
#include "intro/ShakeDetector.h"

#include <future>
#include <memory>
#include <vector>

class OrvelleBeta3Processor;

// Orvelle's window, drawn in a 736 x 899 design space and scaled as a whole:
// two layers of artwork (the fixed head and the moving front panel) carry every
// control; the section controls are bound to the host parameters.
class OrvelleBeta3Editor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int designWidth = 736;
    static constexpr int designHeight = 899;

    using FontLnF = orvelle::ui::FontLnF;
    using FontForwardLnF = orvelle::ui::FontForwardLnF;
    using ComboLnF = orvelle::ui::ComboLnF;
    using PillSegLnF = orvelle::ui::PillSegLnF;
    using ImageKnobLnF = orvelle::ui::ImageKnobLnF;
    using TriImageLnF = orvelle::ui::TriImageLnF;
    using LedLnF = orvelle::ui::LedLnF;
    using CrtMenuLnF = orvelle::ui::CrtMenuLnF;
    using LabeledSwitch = orvelle::ui::LabeledSwitch;
    using PillButton = orvelle::ui::PillButton;
    using ImgRadio = orvelle::ui::ImgRadio;
    using TriangleButton = orvelle::ui::TriangleButton;
    using TileButton = orvelle::ui::TileButton;
    using LogoTap = orvelle::ui::LogoTap;
    using InvisibleButton = orvelle::ui::InvisibleButton;
    using ImageHoverButton = orvelle::ui::ImageHoverButton;
    using RoundHoverButton = orvelle::ui::RoundHoverButton;
    using EditableKnob = orvelle::ui::EditableKnob;
    using ValueText = orvelle::ui::ValueText;
    using ValueRing = orvelle::ui::ValueRing;
    using InputMeter = orvelle::ui::InputMeter;
    using VuMeter = orvelle::ui::VuMeter;
    using VBar = orvelle::ui::VBar;
    using GradientMeter = orvelle::ui::GradientMeter;
    using CorrelationBar = orvelle::ui::CorrelationBar;
    using LufsDisplay = orvelle::ui::LufsDisplay;
    using GrBubble = orvelle::ui::GrBubble;
    using SectionOffLabel = orvelle::ui::SectionOffLabel;
    using CellTile = orvelle::ui::CellTile;
    using FilterPanel = orvelle::ui::FilterPanel;
    using LampOverlay = orvelle::ui::LampOverlay;
    using StereoDots = orvelle::ui::StereoDots;
    using LatencyScreen = orvelle::ui::LatencyScreen;
    using DigitalScreen = orvelle::ui::DigitalScreen;
    using SpectralVis = orvelle::ui::SpectralVis;
    using ContentView = orvelle::ui::ContentView;
    using DevWindow = orvelle::ui::DevWindow;
    using AnalyzerSettings = orvelle::ui::AnalyzerSettings;
    using AutoMasterScreen = orvelle::ui::AutoMasterScreen;
    using AutoMasterDriver = orvelle::ui::AutoMasterDriver;
    using AutoMasterOverlay = orvelle::ui::AutoMasterOverlay;
    using IntroOverlay = orvelle::ui::IntroOverlay;
    using EyesAnim = orvelle::ui::EyesAnim;
    using GazeAnim = orvelle::ui::GazeAnim;
    using EyeMouseWatcher = orvelle::ui::EyeMouseWatcher;

    explicit OrvelleBeta3Editor (OrvelleBeta3Processor&);
    ~OrvelleBeta3Editor() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    // Places every control in design units from the constants and the
    // placement values.
    void layoutChildren();

    // One refresh of the controls that follow their parameters (rings,
    // read-outs, radios, section lamps and veils, pills). The timer calls it
    // every 16 ms; tests call it tick by tick.
    void refreshTick();

    // The AutoMaster side of the window; the eyes read its state.
    AutoMasterDriver& autoMasterDriver() noexcept { return *autoMaster; }

    // The editors' default-look stack (process-wide), for tests.
    static const juce::Array<juce::LookAndFeel*>& defaultLooks();

    // The eyes' part in an AutoMaster run: the AutoMaster screen sets it while
    // a run captures (listening) or analyses; the refresh hands it to the eyes.
    enum class EyesAutoMaster { idle, listening, analysing };
    void setEyesAutoMasterState (EyesAutoMaster s) noexcept { eyesAutoMasterState = s; }
    EyesAutoMaster getEyesAutoMasterState() const noexcept  { return eyesAutoMasterState; }

    // The greeting: the salutation (with the trimmed user name, or none), an
    // empty line and the welcome line, in the suite language.
    static juce::StringArray buildGreetingLines (const juce::String& userName);

    // The maker's downloads page on the host of the tips service's address
    // (https, path "/telechargements"); none when that address is empty.
    static juce::URL downloadsAddress (const juce::String& serviceAddress);
    // A newest-version text that names a version other than this one.
    static bool newerVersionKnown (const juce::String& latestVersion);

    // The style the AutoMaster card's "GO" hands to the processor (0 Clean,
    // 1 Punchy, 2 Clipped): stored, and the three style buttons coloured.
    void setAutoMasterStyleChoice (int choice);

    enum class AttachmentKind { slider, button, comboBox };
    struct AttachedControl
    {
        juce::String parameterId;
        AttachmentKind kind;
        juce::Component* control;
    };

private:
    friend class OrvelleEditorProbe;   // tests
    friend class OrvelleMenuProbe;     // tests
    friend class AutoMasterProbe;      // tests
    friend class OrvelleIntroProbe;    // tests

    void timerCallback() override;

    void buildTypefaces();
    void styleAndAttachControls();
    void buildFaces();
    void configureLayers();
    void moveControlsIntoLayers();
    void installSectionCallbacks();
    void buildAutoMasterScreen();
    void buildAutoMasterOverlay();
    void setSpectralQuality (bool highQuality);
    void toggleFilterPanel();
    void saveScaleIfMoved();

    void styleMainKnob (juce::Slider&);
    void styleSmallKnob (juce::Slider&);
    void styleCaptionLabel (juce::Label&, const juce::String& text, float height);
    void styleToggle (juce::ToggleButton&, juce::Colour textColour);
    void styleImageButton (ImageHoverButton&, const juce::Image*);
    void applyRotarySettings (juce::Slider&);
    void addValueText (juce::Slider&, const juce::String& suffix, float x, float y, float scale, bool showPlus, int decimals);

    void attach (juce::Slider&, const char* id);
    void attach (juce::Button&, const char* id);
    void attach (juce::ComboBox&, const char* id);

    // Main menu, pills and window scale (MainMenu.cpp).
    void installMenuCallbacks();
    juce::PopupMenu buildMainMenu();
    void showMainMenu();
    void refreshAbButtons();
    void setWindowScale (float scale);
    void undoFromWindow();
    void redoFromWindow();
    void selectSlotFromWindow (int slot);
    void copySlotFromWindow (int from, int to);

    // Presets (PresetActions.cpp).
    void refreshPresetList();
    void launchSavePresetDialog();
    void launchLoadPresetDialog();
    void savePresetTo (const juce::File&);     // the save dialog's result
    void loadPresetFrom (const juce::File&);   // the load dialog's result
    void initialisePreset();
    void saveCurrentPresetAsDefault();
    void openPresetFolder();

    // Tooltips (Tooltips.cpp).
    void applyTooltips();
    juce::Button* tooltipTarget (orvelle::ui::tooltips::Control);

    // 1: shell ---------------------------------------------------------------
    OrvelleBeta3Processor& processor;
    double fadeStartMs = 0.0;

    // The two full-window layers decode on their own threads while the
    // controls are built.
    std::future<juce::Image> fixedBackgroundDecode, controlsBackgroundDecode;

    // 2: head notices -------------------------------------------------------
    // The version caption and the update notice; the notice's address (the
    // maker's downloads page) is set with the window.
    juce::Label versionLabel;
    juce::HyperlinkButton updateNoticeLink { "A new version is available here", juce::URL() };
    LatencyScreen latencyScreen;

    // 3: the AutoMaster overlay card and its eight buttons --------------------
    AutoMasterOverlay autoMasterOverlay;
    juce::TextButton overlayApplyButton { "APPLY" }, overlayCancelButton { "CANCEL" }, overlayGoButton { "GO" }, overlayTargetButton,
                     overlayBackButton { "BACK" }, styleCleanButton { "Clean" }, stylePunchyButton { "Punchy" }, styleClippedButton { "Clipped" };
    int autoMasterStyleChoice = 1;   // 0 Clean, 1 Punchy, 2 Clipped: what "GO" hands to the processor

    // 4: input strip and top bar ----------------------------------------------
    VuMeter vuMeter;
    EditableKnob inputGainKnob;
    juce::Label inputLabel;
    juce::ToggleButton bypassButton { "Bypass" };
    juce::ToggleButton matchGainButton { "Match" };
    juce::Slider lowCutKnob, highCutKnob;
    juce::Label filterLabel;
    RoundHoverButton autoMasterButton { "Auto Master" };
    ImageHoverButton autoInputButton { "Auto Input" };
    ImageHoverButton savePresetButton { "Save preset" };
    ImageHoverButton menuButton { "Menu" };
    juce::Image autoInputImage, savePresetImage, menuImage;
    juce::ComboBox listenModeBox;
    juce::Label monitorLabel;
    ComboLnF comboLnF;

    // 5: sections in chain order ------------------------------------------------
    juce::ToggleButton spectralOnButton { "Spectral" };
    LabeledSwitch spectralQualitySwitch;
    juce::ToggleButton spectralCutOnlyButton { "CUT ONLY" };
    juce::Slider spectralAmountKnob, spectralSmoothKnob, spectralReturnKnob, spectralProtectKnob, spectralMaxFreqKnob, spectralTameKnob;
    juce::Label spectralAmountLabel, spectralSmoothLabel, spectralReturnLabel, spectralProtectLabel, spectralMaxFreqLabel, spectralTameLabel;
    SpectralVis spectralVis;
    ImgRadio lowLatencyRadio, highQualityRadio;

    juce::ToggleButton compOnButton { "Comp" };
    juce::Slider glueKnob, detailKnob, trimKnob;
    juce::Label glueLabel, detailLabel, trimLabel;
    VBar glueGrBar, detailBar;

    juce::ToggleButton analogOnButton { "ANALOG" };
    juce::ToggleButton stereoOnButton { "STEREO" };
    juce::ToggleButton driveOversampleButton { "OS" };
    juce::Slider driveKnob, widthKnob;
    juce::Label driveLabel, widthLabel;
    CorrelationBar correlationBar;

    juce::ToggleButton eqOnButton { "EQ" };
    juce::Slider bassKnob, airKnob;
    juce::Label bassLabel, airLabel;

    juce::ToggleButton clipOnButton { "CLIP" };
    juce::ToggleButton limOnButton { "LIMITER" };
    juce::ToggleButton limTruePeakButton { "TP" };
    juce::ToggleButton bassMonoButton { "LM" };
    juce::ToggleButton limCleanButton { "CL" };
    juce::ToggleButton clipOversampleButton { "OS" };
    juce::ToggleButton limLinkButton { "LINK" }, limVintageButton { "VTG" }, limOversampleButton { "OS" },
                       limDualReleaseButton { "DUAL" }, limLfDecoupleButton { "LF" };
    juce::Slider limLfCrossSlider, limLfLowRelSlider, limLfHighRelSlider, limLfLowAtkSlider, limLfLinkSlider, limReleaseSlider;
    juce::Label limLfCrossLabel, limLfLowRelLabel, limLfHighRelLabel, limLfLowAtkLabel, limLfLinkLabel, limReleaseLabel;
    juce::ToggleButton limLfSoloLowButton { "SOLO LO" }, limLfSoloHighButton { "SOLO HI" }, limSoloLimitedButton { "SOLO LIM" };
    juce::Label limGrMainLabel;
    LabeledSwitch limMbModeSwitch;
    juce::Label limGrBandsLabel;
    juce::Slider limMbCrossSlider, limMbLowRelSlider, limMbHighRelSlider, limMbLowAtkSlider, limMbHighAtkSlider, limBrickRelSlider;
    juce::Label limMbCrossLabel, limMbLowRelLabel, limMbHighRelLabel, limMbLowAtkLabel, limMbHighAtkLabel, limBrickRelLabel;
    juce::Slider clipGainKnob, limGainKnob;
    juce::Label clipGainLabel, limGainLabel;
    VBar clipGrBar, limGrBar;
    LufsDisplay lufsDisplay;

    // The parameter bindings, destroyed before the controls they bind.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> listenModeAttachment;
    std::vector<AttachedControl> attachedControls;

    // 6: shared widgets and looks --------------------------------------------
    juce::Image knobFaceImage, lampSoftImage, lampHardImage, ledOnImage, stereoDotImage, trimFaceImage;
    juce::Image truePeakOnImage, truePeakOffImage, truePeakPressedImage;
    juce::Image bassMonoOnImage, bassMonoOffImage, bassMonoPressedImage;
    juce::Image limCleanOnImage, limCleanOffImage, limCleanPressedImage;
    juce::Image qualityOnImage, qualityOffImage, inputKnobImage, filterKnobImage;
    StereoDots stereoDots;
    ImageKnobLnF bigKnobLnF, trimKnobLnF, inputKnobLnF, filterKnobLnF;
    LampOverlay analogGlowLamp, analogPulseLamp;
    LedLnF ledLnF;
    juce::OwnedArray<InvisibleButton> sectionHitButtons;
    float matchPulse = 1.0f, matchPhase = 0.0f;
    PillSegLnF bypassLnF, matchLnF;
    PillButton undoButton, redoButton, slotAButton, slotBButton, copySlotButton;
    TriImageLnF truePeakLnF, bassMonoLnF, limCleanLnF;
    FontLnF fontLnF;
    juce::Typeface::Ptr regularTypeface, semiboldTypeface, boldTypeface, crtTypeface;
    FilterPanel filterPanel;
    TriangleButton filterPanelButton;
    bool filterPanelOpen = false;
    DigitalScreen digitalScreen;
    CellTile monitorTile;
    TileButton metersTile;
    juce::TextButton screenResetButton;

    // 8: knob faces and section overlays --------------------------------------
    struct KnobRecord
    {
        juce::Slider* knob;
        float x, y;
        const char* name;
        juce::Colour ringColourA, ringColourB;
        juce::ToggleButton* sectionSwitch;
    };
    std::vector<KnobRecord> knobRecords;
    juce::OwnedArray<ValueRing> valueRings;
    juce::OwnedArray<ValueText> valueTexts;
    SectionOffLabel spectralOffLabel, compOffLabel, analogOffLabel, eqOffLabel, clipOffLabel, limiterOffLabel, stereoOffLabel;
    GradientMeter glueLowMeter, detailMeter, clipMeter, limiterMeter, glueMidMeter, glueHighMeter;
    GrBubble grBubble;
    juce::Label glueLowLabel, glueMidLabel, glueHighLabel;
    InputMeter inputMeter;
    std::vector<juce::Point<float>> ringCentres;

    // 9: placement ------------------------------------------------------------
    orvelle::ui::PlacementValues placementValues {};
    orvelle::ui::PlacementValues placementDefaults {};

    // 10: the two content layers ------------------------------------------------
    ContentView contentView, controlsView;

    // 11: head taps, the version badge and listener ------------------------------
    // The version badge: takes its own clicks and shows the pointing hand; it
    // is built hidden and no part of the window shows it.
    class VersionBadge : public juce::Component
    {
    public:
        VersionBadge()
        {
            setInterceptsMouseClicks (true, false);
            setMouseCursor (juce::MouseCursor::PointingHandCursor);
        }
        juce::String text;
        std::function<void()> onClick;
        void paint (juce::Graphics& g) override
        {
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x38));
            g.setFont (juce::Font ("Myriad Pro", 10.0f, juce::Font::plain));
            g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, true);
        }
        void mouseUp (const juce::MouseEvent& e) override
        {
            if (onClick && contains (e.getPosition()))
                onClick();
        }
    };

    LogoTap logoTap;
    VersionBadge versionBadge;
    int listenerId = 0;

    // 13: artwork -------------------------------------------------------------
    juce::Image fixedBackgroundImage, controlsBackgroundImage, autoButtonImage, handsImage, minusTenImage;
    std::unique_ptr<juce::Drawable> logoDrawable, eyesDrawable;
    bool eyesAnimPlaying = false;     // the eye animation's flag; the still eyes art is never drawn here
    const bool alwaysTrue = true;

    // 14: AutoMaster screen position -----------------------------------------
    bool autoMasterScreenShown = false;
    float controlsDockY = 414.0f;
    bool introLayoutActive = false;

    // 15: refresh state and tooltips -------------------------------------------
    CrtMenuLnF crtMenuLnF;

    // 16: the AutoMaster screen behind the panel and the runs it drives --------
    juce::Image rackImage;
    AutoMasterScreen autoMasterScreen;
    std::unique_ptr<AutoMasterDriver> autoMaster;
    int tickCount = 0;
    float lastSavedScale = -1.0f;      // the scale this editor last wrote
    float offOpacity[7] {};

    // 15b: the meters window and the live read-outs (MetersWindow.cpp, LiveReadouts.cpp) --
public:
    // The meters tile: shows or hides the meters window.
    void toggleMetersWindow();
    void startMetersWindowFeeds();
    // The fine-tune window's button: the meters window and its settings, in front.
    void showMetersAndSettings();
    // The loudness reset of the digital screen and the meters window: the
    // processor's integrated loudness (carried out by the audio thread at its
    // next block), the held peaks, maxima and the loudness history.
    void resetMeterHistory();
    void applyMetersAccent();
    void applyAnalyzerSettings();
    void resetAnalyzerSettings();
    void saveMetersSettings();
    void showMetersMenu();
    juce::PopupMenu buildMetersMenu() const;
    void handleMetersMenuResult (int itemId);

private:
    friend class OrvelleLiveProbe;   // tests

    void buildMetersWindow();
    void readMetersSettingsFile();
    void refreshWindowState (bool bypassed);
    void refreshLevelReadouts();
    void refreshSectionReadouts (bool bypassed);
    void refreshSpectralDisplay (bool bypassed);
    void updateGrBubble (juce::Point<float> mouseInControls);
    void paintMetersTile (juce::Graphics&, juce::Rectangle<float> area) const;
    double liveNow() const;

    std::function<double()> liveClock;   // milliseconds; the tests drive their own

    struct LiveState
    {
        float peakHoldDb = -100.0f;        // mirrors of the meter refresh's holds for the digital screen
        bool digitalScreenDirty = false;
        SpectrumSnapshot tileSnapshot {};
        bool tileSnapshotValid = false;
        bool metersTileDirty = false;
        bool metersWereShown = false;

        double lastRefreshMs = 0.0;
        float glueLowBarLevel = 0, glueMidBarLevel = 0, glueHighBarLevel = 0, detailBarLevel = 0, clipBarLevel = 0, limiterBarLevel = 0;
        float glueGrShownDb = 0, detailLiftShownDb = 0, clipGrShownDb = 0, limiterGrShownDb = 0;
        float glueGrHoldMs = 0, detailLiftHoldMs = 0, clipGrHoldMs = 0, limiterGrHoldMs = 0;
        float clipGrMaxDb = 0, limiterGrMaxDb = 0, clipGrMaxHoldMs = 0, limiterGrMaxHoldMs = 0;
        float lufsShown = -100.0f, correlationShown = 1.0f;
        float inputPeakHoldDb = -100.0f;
        float analogGlow = 0.0f, analogEnvelope = 0.0f;

        // The Spectral display's working curves (256 points each).
        std::vector<float> targetGain, smoothedGain, levelDb, drawnGain;
        float drawnFade = -1.0f;
        bool drawnSectionOn = true, repaintPending = false;
        SpectralDisplaySnapshot spectral;   // the chain's last published display data
    };
    LiveState live;
    kestrum::MeterRefresh meterRefresh;
    kestrum::MetersPanel* metersPanel = nullptr;
    AnalyzerSettings* analyzerSettings = nullptr;
    std::unique_ptr<DevWindow> metersWindow, analyzerSettingsWindow;

    // 16: presets, desktop, knob sweeps and tooltips ----------------------------
    orvelle::presets::PresetLibrary presetLibrary { processor };
    std::unique_ptr<juce::FileChooser> presetChooser;
    orvelle::ui::DesktopActions desktop { *this };
    orvelle::ui::KnobSweepGuard knobSweep { processor };
    kestrum::TooltipLnF tooltipLnF;
    juce::TooltipWindow tooltipWindow { this, 600 };   // last: goes first

    // 17: the developer windows and tuners, built hidden (DeveloperWindows.cpp) --
    friend class OrvelleDevWindowsProbe;   // tests
    std::unique_ptr<orvelle::ui::DeveloperWindows> developerWindows;
    void connectDeveloperWindows();   // EditorDevWindows.cpp
    void refreshDeveloperWindows();
    void applyIntroHoverValues();
    void startIntroPreview();
    // 16: greeting, intro and eyes (EditorIntro.cpp) ----------------------------
    // The version caption, the update notice and the version badge.
    void buildVersionBadges();
    // The caption and the notice show while "uiShowVersionInfo" is on; the
    // notice only when a version other than this one is known and the
    // maker's downloads page has an address.
    void updateVersionBadges();
    void styleInfoLabel (juce::Label&, juce::Justification, juce::Colour, float height);
    // The strip of the AutoMaster screen left uncovered, from its top: under
    // the intro, down to the greeting card's edge as the card slides away;
    // otherwise down to the moving panel.
    float screenUncoveredHeight() const;
    void buildIntroAndEyes();
    void startIntroOrFade();
    void placeIntroOverlay();
    void refreshIntroAndEyes (bool bypassed);
    void refreshGreetingAndTip();
    void installGazeDragHooks();
    void releaseIntroAndEyes();
    IntroOverlay introOverlay;
    EyesAnim eyesAnim;
    GazeAnim gazeAnim;
    EyeMouseWatcher eyeMouseWatcher;
    std::unique_ptr<juce::Drawable> logoGreenDrawable;
    juce::Image rackIntroImage;
    juce::Typeface::Ptr introTitleTypeface, introTextTypeface;
    float eyesBox[4] { -86.17f, 20.83f, 910.0f, 230.44f };
    float introHoverValues[10] { 0.03f, 10.0f, 61.28f, 307.59f, 284.29f, 88.11f, 386.0f, 307.0f, 283.0f, 89.0f };
    juce::String userName;
    // The newest version known to the window ("" or "0.00.00": none); the
    // window is told it, nothing here looks it up.
    juce::String latestVersion;
    double revealStartMs = 0.0;
    EyesAutoMaster eyesAutoMasterState = EyesAutoMaster::idle;
    int introLanguageListenerId = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvelleBeta3Editor)
};
