/*
 * Animates the layered eyes. A 16 ms timer steps a pose made of pupil offsets and scale, lid
 * squash, brow lift and raise, flame level and pupil fade, and paint draws the image layers in
 * that pose. begin methods set a reaction's state, wake the animation and kick the timer; end
 * methods clear the state and kick. Each tick updates the flames and the pupil fade, then lets one
 * reaction drive the pose, in priority order: AutoMaster mode, dizzy, stereo, limiter, clip, EQ,
 * the spectral hold with its release gag, and otherwise an ease back to rest. Once everything
 * settles, tick stops the timer and reports through onNextEvent.
 */
#include "GazeAnimation.h"
#include "platform/AnimationClock.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <utility>

namespace orvelle::ui
{
namespace
{
    // Positions in component coordinates. They give the two eye centres, the baseline the flames
    // stand on, and the row about which lidSquash scales the lids.
    constexpr float leftEyeX = 245.2f, rightEyeX = 490.2f, eyeY = 158.5f, flameBottom = 188.5f, lidPivot = 145.0f;
    // The full drift offsets for the spectral-hold stare. The two eyes get different vectors.
    const juce::Point<float> stareL { -19.919f, 14.716f }, stareR { -8.756f, 12.292f };
    const juce::Point<float> leftBrowPivot { 330.0f, 84.2f }, rightBrowPivot { 400.2f, 84.2f };

    float clamp01 (float x) { return juce::jlimit (0.0f, 1.0f, x); }
    // Smoothstep on a clamped input. Examples: 0.5 gives 0.5, and 0.25 gives 0.0625 × 2.5 =
    // 0.15625.
    float smooth (float x)
    {
        const float s = clamp01 (x);
        return s * s * (3.0f - 2.0f * s);
    }
    // Ease with overshoot: 0 maps to 0 and 1 maps to 1, but values in between go past 1. Example:
    // 0.8 gives about 1.046. Not clamped.
    float backOut (float x)
    {
        const float u = x - 1.0f;
        return 1.0f + 2.70158f * u * u * u + 1.70158f * u * u;
    }
    // Lid scale for a time d ms from a blink's centre. At d = 0 the lid closes to 0.06. It reopens
    // smoothly by ±95 ms and is 1 outside that window.
    float blink (double d)
    {
        const float a = (float) std::abs (d);
        return a < 95.0f ? 1.0f - 0.94f * smooth (1.0f - a / 95.0f) : 1.0f;
    }
    // Moves value the fraction k of the way to target. Called once per tick with k from dt, this
    // gives an exponential approach.
    template <typename T>
    T towards (T value, T target, float k) { return value + (target - value) * k; }
}

GazeAnim::GazeAnim()
{
    setInterceptsMouseClicks (false, false);
}

GazeAnim::~GazeAnim()
{
    stopTimer();
    onNextEvent = nullptr;
}

// Normalises value to its range. Example: 5 in 0..10 gives 0.5. The result is not clamped, and an
// empty or inverted range gives 0.
float GazeAnim::position (double value, double minimum, double maximum)
{
    return maximum > minimum ? (float) ((value - minimum) / (maximum - minimum)) : 0.0f;
}

// Xorshift step on rngState. The low 24 bits are divided by 2^24, so the result lies in [0, 1).
// The sequence depends only on rngState.
float GazeAnim::rand()
{
    auto x = rngState;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    rngState = x;
    return (float) (x & 0xFFFFFFu) / 16777216.0f;
}

//==============================================================================
void GazeAnim::kick()
{
    // A running timer keeps its own step: restarting the step here would let a
    // caller that kicks on every refresh (bypass released) stall the fades.
    if (isTimerRunning())
        return;
    // Resetting lastTickMs makes the first dt after a restart small instead of spanning the whole
    // idle gap.
    lastTickMs = nowMs();
    startTimer (16);
}

// Reports only the idle-to-active transition, so repeated reactions call onNextEvent once until
// tick sets active back to false.
void GazeAnim::wake()
{
    if (active)
        return;
    active = true;
    if (onNextEvent)
        onNextEvent();
}

// Clears any armed or running gag and restarts the drift from zero, so a new hold always begins
// with a fresh stare.
void GazeAnim::beginSpectralHold()
{
    spectralHeld = true;
    gagArmed = false;
    gagStarted = false;
    driftProgress = 0.0f;
    wake();
    kick();
}

void GazeAnim::endSpectralHold()   { spectralHeld = false; kick(); }

void GazeAnim::beginStereo()
{
    stereoActive = true;
    stereoStartMs = nowMs();
    wake();
    kick();
}

// Set methods only store the value, without waking or kicking. The value shows on the next tick of
// an already running timer.
void GazeAnim::setStereoAmount (float a) { stereoAmount = juce::jlimit (-1.0f, 1.0f, a); }
void GazeAnim::endStereo()               { stereoActive = false; kick(); }

void GazeAnim::beginDrive (float level)
{
    flameOn = true;
    flameStartMs = nowMs();
    flameTarget = clamp01 (level);
    wake();
    kick();
}

void GazeAnim::setDriveLevel (float level) { flameTarget = clamp01 (level); }
void GazeAnim::endDrive()                  { flameOn = false; kick(); }

void GazeAnim::beginLimiter (float amount)
{
    limiterActive = true;
    limiterStartMs = nowMs();
    limiterAmount = clamp01 (amount);
    wake();
    kick();
}

void GazeAnim::setLimiterAmount (float amount) { limiterAmount = clamp01 (amount); }
void GazeAnim::endLimiter()                    { limiterActive = false; kick(); }

void GazeAnim::beginClip (float amount)
{
    clipActive = true;
    clipStartMs = nowMs();
    clipAmount = juce::jlimit (-1.0f, 1.0f, amount);
    wake();
    kick();
}

void GazeAnim::setClipAmount (float amount) { clipAmount = juce::jlimit (-1.0f, 1.0f, amount); }
void GazeAnim::endClip()                    { clipActive = false; kick(); }

void GazeAnim::beginEq (float direction)
{
    eqActive = true;
    eqDirection = direction;
    eqStartMs = nowMs();
    wake();
    kick();
}

void GazeAnim::endEq() { eqActive = false; kick(); }

// Turning bypass on acts only the first time. Turning it off also kicks while the pupils are still
// partly faded, which restarts the timer that tick stopped once the pupils had fully disappeared.
void GazeAnim::setBypassed (bool on)
{
    if (on)
    {
        if (! bypassed)
        {
            bypassed = true;
            wake();
            kick();
        }
        return;
    }
    if (bypassed || pupilVisibility < 0.999f)
    {
        bypassed = false;
        kick();
    }
}

// Setting the same mode again does nothing. Listening starts with a glance from centre straight
// down over amEaseInMs. Analysing starts a spin phase. Any other mode only kicks, so tick can ease
// back to rest. All times here are measured from amModeStartMs.
void GazeAnim::setAutoMasterMode (int mode)
{
    if (amMode == mode)
        return;
    amMode = mode;
    const auto& t = tuning;
    if (mode == amListening)
    {
        amModeStartMs = nowMs();
        glanceFrom = {};
        glanceTo = { 0.0f, t.amLookDownPx };
        glanceStartMs = 0.0;
        glanceDurMs = t.amEaseInMs;
        nextGlanceMs = t.amEaseInMs + t.amHoldAvgMs;
        wake();
        kick();
    }
    else if (mode == amAnalysing)
    {
        amModeStartMs = nowMs();
        rollOffset = 0.0f;
        slotState = slotSpin;
        slotPhaseStartMs = 0.0;
        slotPhaseDurMs = t.amSpinMs;
        slotSymbol = 0;
        wake();
        kick();
    }
    else
    {
        kick();
    }
}

// Calling this while already dizzy keeps the original start time, so the spin is not restarted.
void GazeAnim::startDizzy()
{
    if (! dizzy)
    {
        dizzy = true;
        dizzyStartMs = nowMs();
    }
    if (! isTimerRunning())
        kick();
}

// Jumps straight to the finished stare pose with grown pupils and arms the gag. With spectralHeld
// false, the next tick plays the release sequence at once.
void GazeAnim::playReleaseGag()
{
    spectralHeld = false;
    gagArmed = true;
    gagStarted = false;
    pupilOffsetL = stareL;
    pupilOffsetR = stareR;
    pupilScale = tuning.pupilGrow;
    lidSquash = 1.0f;
    browLift = 1.0f;
    wake();
    kick();
}

//==============================================================================
void GazeAnim::tick()
{
    // dt is the time in ms since the previous tick or kick, and it drives every exponential fade
    // below.
    const auto& t = tuning;
    const double now = nowMs();
    const float dt = (float) (now - lastTickMs);
    lastTickMs = now;

    // Flames.
    if (flameOn)
        flameLevel = smooth ((float) (now - flameStartMs) / juce::jmax (t.flameRampMs, 1.0f)) * flameTarget;
    else
        flameLevel = towards (flameLevel, 0.0f, clamp01 (dt / juce::jmax (t.flameFadeMs, 1.0f)));
    // The flame clock advances only while the flames are visible. It drives the flipbook frame in
    // paint.
    if (flameLevel > 0.001f)
        flameClockMs += dt;

    // Pupil fade.
    {
        // The pupils fade toward 0 while bypassed and toward 1 otherwise. They snap to the target
        // within 0.005, so the exact checks of 0 and 0.999 used below can be reached.
        const float target = bypassed ? 0.0f : 1.0f;
        pupilVisibility = towards (pupilVisibility, target, clamp01 (dt / juce::jmax (bypassFadeMs, 1.0f)));
        if (std::abs (pupilVisibility - target) < 0.005f)
            pupilVisibility = target;
    }

    // The AutoMaster's modes take over the pose.
    if (amMode != amNone)
    {
        // tm is the time since the mode began; the glance and slot timings are all stored in this
        // frame.
        const double tm = now - amModeStartMs;
        if (amMode == amListening)
        {
            // A new glance: x lies within ±amWanderPx, and y between 0.7 and 1.0 of amLookDownPx.
            // The next glance follows after the glance itself plus 0.55 to 1.55 × amHoldAvgMs.
            if (tm >= nextGlanceMs)
            {
                glanceFrom = glanceTo;
                const float u1 = rand(), u2 = rand(), u3 = rand();
                glanceTo = { (2.0f * u1 - 1.0f) * t.amWanderPx, t.amLookDownPx * (1.0f - 0.3f * u2) };
                glanceStartMs = tm;
                glanceDurMs = t.amGlanceMs;
                nextGlanceMs = tm + t.amGlanceMs + (u3 + 0.55f) * t.amHoldAvgMs;
            }
            const float p = smooth ((float) (tm - glanceStartMs) / juce::jmax (glanceDurMs, 1.0f));
            pupilOffsetL = pupilOffsetR = glanceFrom + (glanceTo - glanceFrom) * p;
            pupilScale = 1.0f;
            browLift = 0.0f;
            const double period = juce::jmax (t.amBlinkEveryMs, 800.0f);
            // Shifting by half a period centres a blink on each multiple of the period. Example:
            // period 4000 and tm 4050 give fmod(6050, 4000) − 2000 = 50, which is blink(50). The
            // period is at least 800 ms.
            lidSquash = blink (std::fmod (tm + period / 2.0, period) - period / 2.0);
        }
        else
        {
            // The pose follows a slot-machine cycle. Spin leads either to money (with chance
            // amMoneyChance) or to rest. Money leads to rest, and rest leads back to spin. Rests
            // last 0.7 to 1.3 × amRestMs, and later spins 0.6 to 1.4 × amSpinMs.
            const double q = tm - slotPhaseStartMs;
            const float k = clamp01 (dt / 160.0f);
            pupilScale = towards (pupilScale, slotState == slotRest ? 1.0f : t.amPupilGrow, k);
            if (slotState == slotSpin)
            {
                // rollOffset wraps within the span. paint draws two copies one span apart, so the
                // wrap is seamless.
                rollOffset = std::fmod (rollOffset + dt * t.amRollSpeed, juce::jmax (t.amRollSpanPx, 1.0f));
                if (q >= slotPhaseDurMs)
                {
                    if (rand() < t.amMoneyChance)
                    {
                        slotState = slotMoney;
                        slotSymbol = rand() >= 0.5f ? 1 : 0;
                        slotPhaseDurMs = t.amMoneyMs;
                    }
                    else
                    {
                        slotState = slotRest;
                        slotPhaseDurMs = (0.7 + 0.6 * rand()) * t.amRestMs;
                    }
                    slotPhaseStartMs = tm;
                }
            }
            else if (slotState == slotMoney)
            {
                if (q >= slotPhaseDurMs)
                {
                    slotState = slotRest;
                    slotPhaseDurMs = (0.7 + 0.6 * rand()) * t.amRestMs;
                    slotPhaseStartMs = tm;
                }
            }
            else if (q >= slotPhaseDurMs)
            {
                slotState = slotSpin;
                rollOffset = 0.0f;
                slotPhaseDurMs = (0.6 + 0.8 * rand()) * t.amSpinMs;
                slotPhaseStartMs = tm;
            }
            pupilOffsetL = pupilOffsetR = {};
            lidSquash = 1.0f;
            browLift = 0.0f;
        }
        // Clears any spectral drift and gag so they do not resume half-way when the mode ends.
        // Returning here skips the rest check, so the timer keeps running while any AutoMaster
        // mode is set.
        driftProgress = 0.0f;
        gagArmed = gagStarted = false;
        repaint (eyesArea());
        return;
    }

    auto ramp = [&] (double startMs, float rampMs) { return smooth ((float) (now - startMs) / juce::jmax (rampMs, 1.0f)); };
    // Each knob reaction cancels the drift and the gag, so a spectral hold that is still active
    // starts its drift again after the reaction ends.
    auto knobReaction = [&]
    {
        driftProgress = 0.0f;
        gagArmed = gagStarted = false;
        repaint (eyesArea());
    };

    if (dizzy && now - dizzyStartMs >= t.dizzyMs)
        dizzy = false;

    if (dizzy)
    {
        // The right pupil mirrors the left vertically, so the two eyes circle in opposite
        // directions. The radius grows from 0.35 to 1 × dizzyRadiusPx at mid-spin and then shrinks
        // back.
        const float u = (float) (now - dizzyStartMs) / juce::jmax (t.dizzyMs, 1.0f);
        const float angle = t.dizzySpins * u * juce::MathConstants<float>::twoPi;
        const float r = (0.35f + 0.65f * std::sin (u * juce::MathConstants<float>::pi)) * t.dizzyRadiusPx;
        pupilOffsetL = { r * std::cos (angle), r * std::sin (angle) };
        pupilOffsetR = { r * std::cos (angle), -r * std::sin (angle) };
        pupilScale = 1.0f;
        lidSquash = 1.0f;
        browLift = 0.0f;
        knobReaction();
        return;
    }
    if (stereoActive)
    {
        const float p = ramp (stereoStartMs, t.stereoRampMs);
        // A positive amount moves the left pupil left and the right pupil right. A negative amount
        // crosses them.
        pupilOffsetL = { -stereoAmount * t.stereoSpreadPx * p, 0.0f };
        pupilOffsetR = { stereoAmount * t.stereoSpreadPx * p, 0.0f };
        pupilScale = lidSquash = 1.0f;
        browLift = browRaiseL = browRaiseR = 0.0f;
        knobReaction();
        return;
    }
    if (limiterActive)
    {
        const float p = ramp (limiterStartMs, t.limiterRampMs);
        pupilOffsetL = pupilOffsetR = {};
        // The pupil scale blends from 1 toward a target as the ramp runs. The target goes from
        // limiterPupilMin at amount 0 to limiterPupilMax at amount 1.
        pupilScale = 1.0f + p * (t.limiterPupilMin + limiterAmount * (t.limiterPupilMax - t.limiterPupilMin) - 1.0f);
        lidSquash = 1.0f;
        browLift = browRaiseL = browRaiseR = 0.0f;
        knobReaction();
        return;
    }
    if (clipActive)
    {
        const float p = ramp (clipStartMs, t.clipRampMs);
        // Negative y is up, so a positive clip amount raises both pupils and a negative one lowers
        // them.
        pupilOffsetL = pupilOffsetR = { 0.0f, -clipAmount * t.clipEyeYMaxPx * p };
        pupilScale = lidSquash = 1.0f;
        browLift = browRaiseL = browRaiseR = 0.0f;
        knobReaction();
        return;
    }
    if (eqActive)
    {
        const float p = ramp (eqStartMs, t.eqRampMs);
        pupilOffsetL = pupilOffsetR = { t.eqLookXPx * eqDirection * p, t.eqLookYPx * p };
        pupilScale = 1.0f;
        lidSquash = 1.0f + p * (t.eqLids - 1.0f);
        browLift = 0.0f;
        // The brow on the side the eyes look toward rises by eqBrowRaise, and the other brow drops
        // by 0.25, both scaled by the ramp.
        if (eqDirection < 0.0f)
        {
            browRaiseL = t.eqBrowRaise * p;
            browRaiseR = -0.25f * p;
        }
        else
        {
            browRaiseL = -0.25f * p;
            browRaiseR = t.eqBrowRaise * p;
        }
        knobReaction();
        return;
    }

    if (spectralHeld && ! gagArmed)
    {
        // Progress builds from dt / driftMs, and a driftMs of 0 or less jumps straight to 1. The
        // ease 0.25p² + 0.75p maps p = 0.5 to 0.4375. At p = 1 the gag arms, and its time is kept
        // for the pupil growth.
        driftProgress = t.driftMs <= 0.0f ? 1.0f : juce::jmin (1.0f, driftProgress + dt / t.driftMs);
        const float e = clamp01 (0.25f * driftProgress * driftProgress + 0.75f * driftProgress);
        pupilOffsetL = stareL * e;
        pupilOffsetR = stareR * e;
        pupilScale = lidSquash = 1.0f;
        browLift = e;
        if (driftProgress >= 1.0f)
        {
            gagArmed = true;
            gagArmedMs = now;
        }
    }
    else if (spectralHeld && gagArmed)
    {
        pupilOffsetL = stareL;
        pupilOffsetR = stareR;
        lidSquash = 1.0f;
        browLift = 1.0f;
        const float a = (float) (now - gagArmedMs);
        // Grows the pupils from 1 to pupilGrow over growTimeMs with backOut. They briefly pass
        // pupilGrow and then hold there.
        pupilScale = a < t.growTimeMs ? 1.0f + (t.pupilGrow - 1.0f) * backOut (a / juce::jmax (t.growTimeMs, 1.0f)) : t.pupilGrow;
    }
    else if (gagArmed)
    {
        // Once the hold is released, the gag runs on its own clock g: a dart toward the left
        // glance until relDartMs, a hold there until relSwitch1Ms, then the right glance until
        // relSwitch2Ms, then an ease back to rest until relEndMs. A blink is centred on each
        // switch.
        if (! gagStarted)
        {
            gagStarted = true;
            gagStartMs = now;
        }
        const float g = (float) (now - gagStartMs);
        const juce::Point<float> left { t.glanceLX, t.glanceLUpY }, right { t.glanceRX, t.glanceRUpY };
        lidSquash = juce::jmin (blink (g - t.relSwitch1Ms), blink (g - t.relSwitch2Ms));
        if (g >= t.relEndMs)
        {
            pupilOffsetL = pupilOffsetR = {};
            pupilScale = lidSquash = 1.0f;
            browLift = 0.0f;
            gagArmed = gagStarted = false;
            driftProgress = 0.0f;
        }
        else if (g < t.relDartMs)
        {
            const float s = smooth (g / juce::jmax (t.relDartMs, 1.0f));
            pupilOffsetL = stareL + (left - stareL) * s;
            pupilOffsetR = stareR + (left - stareR) * s;
            pupilScale = t.pupilGrow + (1.0f - t.pupilGrow) * s;
            browLift = 1.0f;
        }
        else if (g < t.relSwitch1Ms)
        {
            pupilOffsetL = pupilOffsetR = left;
            pupilScale = 1.0f;
            browLift = 1.0f;
        }
        else if (g < t.relSwitch2Ms)
        {
            pupilOffsetL = pupilOffsetR = right;
            pupilScale = 1.0f;
            browLift = 1.0f;
        }
        else
        {
            const float s2 = smooth ((g - t.relSwitch2Ms) / juce::jmax (t.relEndMs - t.relSwitch2Ms, 1.0f));
            pupilOffsetL = pupilOffsetR = right * (1.0f - s2);
            pupilScale = 1.0f;
            browLift = 1.0f - s2;
        }
    }
    else
    {
        // Back to rest.
        const float k = t.returnEarlyMs <= 0.0f ? 1.0f : clamp01 (dt / t.returnEarlyMs);
        pupilOffsetL = towards (pupilOffsetL, {}, k);
        pupilOffsetR = towards (pupilOffsetR, {}, k);
        browRaiseL = towards (browRaiseL, 0.0f, k);
        browRaiseR = towards (browRaiseR, 0.0f, k);
        browLift = towards (browLift, 0.0f, k);
        pupilScale = towards (pupilScale, 1.0f, k);
        lidSquash = towards (lidSquash, 1.0f, k);
        driftProgress = 0.0f;
        // A rough distance from rest. Scale and brow values are weighted by 30 so they count on a
        // par with pixel offsets. Below 0.4 the pose snaps exactly to rest.
        const float d = std::abs (pupilOffsetL.x) + std::abs (pupilOffsetL.y) + std::abs (pupilOffsetR.x) + std::abs (pupilOffsetR.y)
                        + 30.0f * std::abs (pupilScale - 1.0f) + 30.0f * std::abs (browLift)
                        + 30.0f * (std::abs (browRaiseL) + std::abs (browRaiseR));
        if (d < 0.4f)
        {
            pupilOffsetL = pupilOffsetR = {};
            pupilScale = lidSquash = 1.0f;
            browLift = browRaiseL = browRaiseR = 0.0f;
            repaint (eyesArea());
            // The timer stops only when there are no flames, no bypass and no pupil fade in
            // progress. active is then cleared and reported, which lets other code know the eyes
            // are idle.
            if (! flameOn && ! bypassed && pupilVisibility >= 0.999f && flameLevel < 0.01f)
            {
                flameLevel = 0.0f;
                stopTimer();
                if (active)
                {
                    active = false;
                    if (onNextEvent)
                        onNextEvent();
                }
            }
            else if (! flameOn && bypassed && pupilVisibility <= 0.0f && flameLevel < 0.01f)
            {
                // Bypassed with the pupils gone: nothing moves, so the timer
                // rests too; the eyes stay awake (no clip plays) until bypass
                // is released, which starts the timer again.
                flameLevel = 0.0f;
                stopTimer();
            }
            return;
        }
    }
    // Every path that keeps animating repaints only the eyes' area.
    repaint (eyesArea());
}

//==============================================================================
// The layers are pictures of the whole window in which only the eyes' part is
// drawn: each is cut once to what it draws (with a clear margin wide enough
// for the deepest blink's squash), and drawn or used as a clip at the same
// place, so the renderer never walks their empty parts.
const GazeAnim::TrimmedLayer& GazeAnim::trimmed (const juce::Image& full)
{
    // Lookup compares juce::Image handles. Each distinct source is trimmed once, and later calls
    // return the cached entry.
    for (auto& t : trimmedLayers)
        if (t.source == full)
            return t;

    TrimmedLayer t;
    t.source = full;
    t.image = full;
    if (full.isValid() && full.getFormat() == juce::Image::ARGB)
    {
        const juce::Image::BitmapData data (full, juce::Image::BitmapData::readOnly);
        // The bounds start inverted, so the first opaque pixel sets all four of them.
        int left = data.width, top = data.height, right = -1, bottom = -1;
        for (int y = 0; y < data.height; ++y)
        {
            // Reads only each pixel's alpha byte, stepping by pixelStride.
            const auto* alpha = data.getLinePointer (y) + juce::PixelARGB::indexA;
            for (int x = 0; x < data.width; ++x)
                if (alpha[x * data.pixelStride] != 0)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }
        }
        constexpr int margin = 40;
        // A fully transparent layer is cut down to a 1×1 image. Otherwise the bounds of the drawn
        // pixels grow by the margin and are clipped to the image.
        const auto kept = right < 0 ? juce::Rectangle<int> (0, 0, 1, 1)
                                    : juce::Rectangle<int>::leftTopRightBottom (left - margin, top - margin, right + 1 + margin, bottom + 1 + margin)
                                          .getIntersection (full.getBounds());
        // An image is copied only when the cut is smaller than the source. origin moves the cut
        // back to where it sat in the full picture. Images that are invalid or not ARGB are kept
        // whole with an identity origin.
        if (kept != full.getBounds())
        {
            t.image = full.getClippedImage (kept).createCopy();
            t.origin = juce::AffineTransform::translation ((float) kept.getX(), (float) kept.getY());
        }
    }
    trimmedLayers.push_back (std::move (t));
    return trimmedLayers.back();
}

void GazeAnim::drawLayer (juce::Graphics& g, const juce::Image& full, const juce::AffineTransform& placement)
{
    const auto& t = trimmed (full);
    // origin comes first, so the placement computed for the full image also fits the trimmed one.
    g.drawImageTransformed (t.image, t.origin.followedBy (placement));
}

void GazeAnim::clipToLayer (juce::Graphics& g, const juce::Image& full, const juce::AffineTransform& placement)
{
    const auto& t = trimmed (full);
    g.reduceClipRegion (t.image, t.origin.followedBy (placement));
}

void GazeAnim::drawPupil (juce::Graphics& g, const juce::Image& pupil, float centreX, juce::Point<float> offset,
                          const juce::AffineTransform& lid)
{
    // Skips drawing once the pupils have faded almost to nothing.
    if (! pupil.isValid() || pupilVisibility < 0.004f)
        return;
    const auto& clipImage = sclera.isValid() ? sclera : base;
    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Graphics::ScopedSaveState save (g);
    // Clips to the sclera, or to the base layer when there is no sclera, under the same lid
    // transform. Pupils moved by an offset never show outside the eye.
    clipToLayer (g, clipImage, juce::AffineTransform::scale (w / (float) clipImage.getWidth(), h / (float) clipImage.getHeight()).followedBy (lid));
    g.setOpacity (pupilVisibility);
    // The order is: fit to the component, scale about the eye centre, shift by the offset, then
    // apply the lid squash.
    drawLayer (g, pupil, juce::AffineTransform::scale (w / (float) pupil.getWidth(), h / (float) pupil.getHeight())
                             .followedBy (juce::AffineTransform::scale (pupilScale, pupilScale, centreX, eyeY))
                             .translated (offset)
                             .followedBy (lid));
    g.setOpacity (1.0f);
}

// During rest this draws the normal pupil. During a spin it draws two stretched copies at 55%
// opacity, one span apart, which scroll with rollOffset. During money it draws a glyph that pops
// in.
void GazeAnim::paintSlotPupil (juce::Graphics& g, const juce::Image& pupil, float centreX, const juce::AffineTransform& lid)
{
    if (slotState == slotRest)
    {
        drawPupil (g, pupil, centreX, {}, lid);
        return;
    }
    if (! sclera.isValid())
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    juce::Graphics::ScopedSaveState save (g);
    clipToLayer (g, sclera, juce::AffineTransform::scale (w / (float) sclera.getWidth(), h / (float) sclera.getHeight()).followedBy (lid));
    if (slotState == slotSpin)
    {
        g.setOpacity (0.55f);
        if (pupil.isValid())
        {
            const float span = juce::jmax (tuning.amRollSpanPx, 1.0f);
            for (float dy : { -rollOffset, span - rollOffset })
                drawLayer (g, pupil, juce::AffineTransform::scale (w / (float) pupil.getWidth(), h / (float) pupil.getHeight())
                                         .followedBy (juce::AffineTransform::scale (pupilScale, pupilScale * tuning.amBlurStretch, centreX, eyeY))
                                         .translated (0.0f, dy)
                                         .followedBy (lid));
        }
        g.setOpacity (1.0f);
        return;
    }
    g.addTransform (lid);
    // slotPhaseStartMs is measured from amModeStartMs, so e is the time in ms since the money
    // phase began.
    const float e = (float) (nowMs() - (amModeStartMs + slotPhaseStartMs));
    // The glyph size starts at 0.55 of full, overshoots through backOut, and settles at 1 ×
    // pupilScale after 150 ms.
    const float s = (0.55f + 0.45f * backOut (clamp01 (e / 150.0f))) * pupilScale;
    g.setColour (juce::Colour (0xff111111));
    g.setFont (juce::Font ("Myriad Pro", 78.0f * s, juce::Font::bold));
    // slotSymbol chooses between the two glyphs, which are centred on the eye.
    g.drawText (slotSymbol == 0 ? juce::String ("$") : juce::String (juce::CharPointer_UTF8 ("\xe2\x82\xac")),
                juce::Rectangle<float> (centreX - 60.0f, 98.5f, 120.0f, 120.0f), juce::Justification::centred, false);
}

void GazeAnim::paint (juce::Graphics& g)
{
    // With no base layer there is nothing to draw.
    if (! base.isValid())
        return;
    // Every layer stays inside the eyes' area: a repaint elsewhere in the
    // window (this layer covers all of it) has nothing to draw here.
    if (! g.getClipBounds().intersects (eyesArea()))
        return;
    const float w = (float) getWidth(), h = (float) getHeight();
    // Scales vertically about the lidPivot row, so lidSquash 0.06 flattens the eyes toward that
    // row. Every layer below is drawn through this transform.
    const auto lid = juce::AffineTransform::translation (0.0f, -lidPivot).scaled (1.0f, lidSquash).translated (0.0f, lidPivot);
    auto fit = [w, h] (const juce::Image& i) { return juce::AffineTransform::scale (w / (float) i.getWidth(), h / (float) i.getHeight()); };

    drawLayer (g, base, fit (base).followedBy (lid));

    // The flames use flameMask when one exists and fall back to the sclera.
    const auto& mask = flameMask.isValid() ? flameMask : sclera;
    if (flameLevel > 0.01f && mask.isValid())
    {
        juce::Graphics::ScopedSaveState save (g);
        clipToLayer (g, mask, fit (mask).followedBy (lid));
        // The warm tint's alpha grows with flameLevel and stops at 0.5.
        const float a = juce::jmin (0.5f, flameLevel * tuning.flameWarmTint);
        g.fillAll (juce::Colour (0xffff8c2a).withAlpha ((juce::uint8) juce::roundToInt (255.0f * a)));
    }

    if (flameLevel > 0.003f && flame.isValid() && sclera.isValid() && mask.isValid())
    {
        const int side = flame.getHeight();
        // The flame sheet is a strip of square frames whose side is the sheet's height. Example:
        // an 800×100 sheet holds 8 frames.
        const int n = juce::jmax (1, flame.getWidth() / juce::jmax (1, side));
        const float size = tuning.flameSizePx * flameLevel;
        for (auto [centreX, phase] : { std::pair<float, int> { leftEyeX, 0 }, { rightEyeX, 2 } })
        {
            // The flipbook changes frame every 100 ms of flame clock. The right eye runs two
            // frames ahead of the left, so the two flames do not move in step.
            const int index = ((int) (flameClockMs / 100.0) + phase) % n;
            const auto frameImage = flame.getClippedImage ({ index * side, 0, side, side });
            juce::Graphics::ScopedSaveState save (g);
            clipToLayer (g, mask, fit (mask).followedBy (lid));
            g.setOpacity (clamp01 (flameLevel * tuning.flameOpacity));
            // The flame's size follows flameLevel. It is centred on the eye, and its bottom sits
            // on flameBottom.
            g.drawImageTransformed (frameImage, juce::AffineTransform::scale (size / (float) side)
                                                    .translated (centreX - size * 0.5f, flameBottom - size)
                                                    .followedBy (lid));
        }
    }

    if (amMode == amAnalysing)
    {
        if (pupilVisibility > 0.004f)
        {
            juce::Graphics::ScopedSaveState save (g);
            // The slot pupils are drawn at full strength inside a transparency layer, and the
            // whole group is faded by pupilVisibility. Overlapping spin copies therefore do not
            // add up. pupilVisibility is set to 1 for this so the rest pose drawn by drawPupil is
            // not faded twice, and it is restored afterwards.
            g.beginTransparencyLayer (pupilVisibility);
            const float keep = pupilVisibility;
            pupilVisibility = 1.0f;
            paintSlotPupil (g, pupilL, leftEyeX, lid);
            paintSlotPupil (g, pupilR, rightEyeX, lid);
            pupilVisibility = keep;
            g.endTransparencyLayer();
        }
    }
    else
    {
        drawPupil (g, pupilL, leftEyeX, pupilOffsetL, lid);
        drawPupil (g, pupilR, rightEyeX, pupilOffsetR, lid);
    }

    for (auto [image, pivot, raise] : { std::tuple<const juce::Image*, juce::Point<float>, float> { &browL, leftBrowPivot, browRaiseL },
                                        { &browR, rightBrowPivot, browRaiseR } })
    {
        if (! image->isValid())
            continue;
        // The brow scale is 1 + 0.5 × (lift + raise), about the brow's pivot and never below 0.6.
        // raise also moves the brow up by 4 px per unit.
        const float s = juce::jmax (0.6f, 1.0f + 0.5f * (browLift + raise));
        drawLayer (g, *image, fit (*image)
                                  .followedBy (juce::AffineTransform::scale (s, s, pivot.x, pivot.y))
                                  .translated (0.0f, -4.0f * raise)
                                  .followedBy (lid));
    }
}
}
