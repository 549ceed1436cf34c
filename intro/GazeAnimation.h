#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <deque>
#include <functional>

namespace orvelle::ui
{
// The eyes drawn as layers over the whole 736 x 899 design space (base,
// whites, pupils, brows, flames), posed by reactions: knobs being dragged,
// bypass, the AutoMaster listening or analysing, and a shake. Between
// reactions the pose eases back to rest and the timer stops, so an idle
// window spends nothing on the eyes. Time comes from nowMs().
class GazeAnim : public juce::Component, private juce::Timer
{
public:
    struct Tuning
    {
        float driftMs = 5000, returnEarlyMs = 90, pupilGrow = 1.7f, growTimeMs = 250;
        float glanceRX = 30, glanceRUpY = -40, glanceLX = -30, glanceLUpY = -40;
        float relDartMs = 220, relSwitch1Ms = 520, relSwitch2Ms = 900, relEndMs = 1150;
        float stereoSpreadPx = 35, stereoRampMs = 1000;
        float limiterPupilMin = 0.8f, limiterPupilMax = 1.35f, limiterRampMs = 1000;
        float clipEyeYMaxPx = 9, clipRampMs = 1000;
        float eqLookXPx = 30, eqLookYPx = 4, eqLids = 0.86f, eqBrowRaise = 0.9f, eqRampMs = 500;
        float flameSizePx = 108, flameOpacity = 0.6f, flameWarmTint = 0.35f, flameRampMs = 1000, flameFadeMs = 300;
        float amEaseInMs = 450, amLookDownPx = 24, amWanderPx = 20, amHoldAvgMs = 1700, amGlanceMs = 180, amBlinkEveryMs = 3600;
        float amPupilGrow = 1.2f, amBlurStretch = 3, amRollSpeed = 0.9f, amRollSpanPx = 110, amSpinMs = 1400, amMoneyMs = 750,
              amRestMs = 3800, amMoneyChance = 0.55f;
        float dizzyMs = 1500, dizzyRadiusPx = 30, dizzySpins = 3.2f;
    };

    // The AutoMaster's part in the eyes: none, listening (capturing), analysing.
    enum AutoMasterMode { amNone = 0, amListening = 1, amAnalysing = 2 };
    enum SlotState { slotSpin = 0, slotMoney = 1, slotRest = 2 };

    GazeAnim();
    ~GazeAnim() override;

    // Images (the editor loads them): full-window layers at twice the design size,
    // the flame strip of square frames.
    juce::Image base, pupilL, pupilR, browL, browR, sclera, flame, flameMask;

    // Pose -------------------------------------------------------------------
    juce::Point<float> pupilOffsetL, pupilOffsetR;
    float pupilScale = 1.0f, lidSquash = 1.0f, browLift = 0.0f, browRaiseL = 0.0f, browRaiseR = 0.0f;
    float pupilVisibility = 1.0f, flameLevel = 0.0f;
    double flameClockMs = 0.0;

    // Reaction state -----------------------------------------------------------
    bool active = false;
    double lastTickMs = 0.0;
    bool spectralHeld = false;
    float driftProgress = 0.0f;
    bool gagArmed = false, gagStarted = false;
    double gagArmedMs = 0.0, gagStartMs = 0.0;
    bool stereoActive = false;   float stereoAmount = 0.0f;  double stereoStartMs = 0.0;
    bool limiterActive = false;  float limiterAmount = 0.0f; double limiterStartMs = 0.0;
    bool clipActive = false;     float clipAmount = 0.0f;    double clipStartMs = 0.0;
    bool eqActive = false;       float eqDirection = -1.0f;  double eqStartMs = 0.0;
    bool flameOn = false;        float flameTarget = 0.0f;   double flameStartMs = 0.0;
    bool bypassed = false;       float bypassFadeMs = 220.0f;
    int amMode = amNone;         double amModeStartMs = 0.0;
    juce::Point<float> glanceFrom, glanceTo;
    double glanceStartMs = 0.0;  float glanceDurMs = 180.0f; double nextGlanceMs = 0.0;
    int slotState = slotSpin;
    double slotPhaseStartMs = 0.0, slotPhaseDurMs = 1800.0;
    int slotSymbol = 0;
    float rollOffset = 0.0f;
    std::uint32_t rngState = 0x9E3779B9u;
    bool dizzy = false;          double dizzyStartMs = 0.0;
    std::function<void()> onNextEvent;   // active turned on or off

    Tuning tuning;

    // Operations -----------------------------------------------------------------
    void kick();
    void wake();
    void beginSpectralHold();
    void endSpectralHold();
    void beginStereo();
    void setStereoAmount (float a);
    void endStereo();
    void beginDrive (float level);
    void setDriveLevel (float level);
    void endDrive();
    void beginLimiter (float amount);
    void setLimiterAmount (float amount);
    void endLimiter();
    void beginClip (float amount);
    void setClipAmount (float amount);
    void endClip();
    void beginEq (float direction);
    void endEq();
    void setBypassed (bool on);
    void setAutoMasterMode (int mode);
    void startDizzy();
    void playReleaseGag();

    // One step of the 16 ms timer (tests call it with their own clock).
    void tick();
    bool isTicking() const { return isTimerRunning(); }

    void paint (juce::Graphics&) override;

    // The part of the design space the eyes can reach (repainted per tick).
    static juce::Rectangle<int> eyesArea() { return { 0, 0, 736, 300 }; }

    // Positions of knobs as reaction values.
    static float position (double value, double minimum, double maximum);
    static float tiltOf (float position)  { return juce::jlimit (-1.0f, 1.0f, 2.0f * (position - 0.5f)); }
    static float driveLevelOf (float position) { return juce::jlimit (0.0f, 1.0f, (position - 0.06f) / 0.94f); }

private:
    void timerCallback() override { tick(); }
    float rand();
    void paintSlotPupil (juce::Graphics&, const juce::Image& pupil, float centreX, const juce::AffineTransform& lid);
    void drawPupil (juce::Graphics&, const juce::Image& pupil, float centreX, juce::Point<float> offset, const juce::AffineTransform& lid);

    // A layer cut to the part it draws, and where that part sits in the layer.
    struct TrimmedLayer
    {
        juce::Image source, image;
        juce::AffineTransform origin;
    };
    std::deque<TrimmedLayer> trimmedLayers;
    const TrimmedLayer& trimmed (const juce::Image&);
    void drawLayer (juce::Graphics&, const juce::Image& full, const juce::AffineTransform& placement);
    void clipToLayer (juce::Graphics&, const juce::Image& full, const juce::AffineTransform& placement);
};
}
