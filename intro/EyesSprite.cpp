/*
 * Plays the eyes' sprite-sheet clips on a JUCE timer. tick advances frame from nowMs() according
 * to playMode, and paint draws that frame's cell of the sheet. updateTimer chooses between a
 * steady 16 ms step and a single wake-up at nextPlayMs. Each mode method changes the state, then
 * calls updateTimer and repaint, and the timer never runs until start() is called.
 */
#include "EyesSprite.h"
#include "platform/AnimationClock.h"

namespace orvelle::ui
{
EyesAnim::EyesAnim()
{
    setInterceptsMouseClicks (false, false);
}

EyesAnim::~EyesAnim()
{
    stopTimer();
    onFinished = nullptr;
    image = {};
}

juce::Rectangle<int> EyesAnim::cellOf (int n) const
{
    // Cell size is the image size divided by the grid. Example: a 1024×768 sheet with 8 columns
    // and 6 rows gives 128×128 cells, and frame 9 sits at (128, 128).
    const int cellW = image.getWidth() / juce::jmax (1, columns);
    const int cellH = image.getHeight() / juce::jmax (1, rows);
    const int cols = juce::jmax (1, columns);
    return { (n % cols) * cellW, (n / cols) * cellH, cellW, cellH };
}

void EyesAnim::paint (juce::Graphics& g)
{
    if (frame < 0 || ! image.isValid())
        return;
    const auto cell = cellOf (frame);
    g.setOpacity (1.0f);
    g.drawImage (image, 0, 0, getWidth(), getHeight(), cell.getX(), cell.getY(), cell.getWidth(), cell.getHeight());
}

void EyesAnim::setShowing (bool on)
{
    // onFinished fires only on an actual change of showing, not on every call.
    if (showing == on)
        return;
    showing = on;
    updateTimer();
    if (onFinished)
        onFinished();
}

void EyesAnim::start()
{
    started = true;
    updateTimer();
}

// Ticks every 16 ms while a clip or a loop plays; otherwise wakes once when
// the next clip is due, and not at all while suspended or holding a frame.
void EyesAnim::updateTimer()
{
    if (! started)
        return;
    if (suspended || playMode == holdMode)
    {
        stopTimer();
        return;
    }
    if (playMode == loopMode || frame >= 0)
    {
        if (getTimerInterval() != 16)
            startTimer (16);
        return;
    }
    // Example: a clip due in 8000.4 ms gives a wait of 8001 ms. An overdue clip waits the 16 ms
    // minimum. Waits are capped at 60 s, after which the wake-up recomputes the delay.
    const int wait = juce::jlimit (16, 60000, (int) std::ceil (nextPlayMs - nowMs()));
    startTimer (wait);
}

void EyesAnim::timerCallback()
{
    tick();
    updateTimer();
}

void EyesAnim::tick()
{
    if (suspended || playMode == holdMode)
        return;

    const double now = nowMs();
    if (playMode == loopMode)
    {
        // The loop frame wraps around the sheet. 1000 ms after startMs, 48 × 1000 / 3060 = 15.7
        // gives frame 15; at 3100 ms the result is 48 % 48 = 0.
        const int f = (int) ((double) frameCount * (now - startMs) / (double) durationMs) % juce::jmax (1, frameCount);
        if (f == frame)
            return;
        frame = f;
        setShowing (true);
        repaint();
        return;
    }

    if (frame < 0)
    {
        if (now < nextPlayMs)
            return;
        startMs = now;
        frame = 0;
        setShowing (true);
        repaint();
        return;
    }

    const double elapsedFrames = (now - startMs) / (double) durationMs * (double) frameCount;
    // With 48 frames and 73/96, the clip ends once 36.5 frames have elapsed, so frame 36 is the
    // last one shown.
    if (elapsedFrames >= (double) frameCount * (double) stopFraction)
    {
        // Scheduling first keeps frame ≥ 0, so its updateTimer call leaves the 16 ms timer
        // running. stopPlay then sets frame to -1, and its own updateTimer waits for the new
        // nextPlayMs.
        scheduleNextPlay();
        stopPlay();
        return;
    }
    const int f = (int) elapsedFrames;
    if (f != frame)
    {
        frame = f;
        repaint();
    }
    setShowing (true);
}

void EyesAnim::scheduleNextPlay()
{
    // Capping u just below 1 keeps the gap between clips in [8000, 20000) ms.
    const float u = juce::jmin (sharedRandom().nextFloat(), 0.9999999f);
    nextPlayMs = nowMs() + (double) u * 12000.0 + 8000.0;
    updateTimer();
}

void EyesAnim::playLoop()
{
    playMode = loopMode;
    startMs = nowMs();
    frame = 0;
    setShowing (true);
    updateTimer();
    repaint();
}

void EyesAnim::holdFrame (int n)
{
    playMode = holdMode;
    // A negative n shows frame 0, and an n past the sheet shows the last frame.
    frame = n < 0 ? 0 : juce::jmin (n, frameCount - 1);
    setShowing (frame >= 0);
    updateTimer();
    repaint();
}

void EyesAnim::resumeAuto()
{
    playMode = autoMode;
    scheduleNextPlay();
    frame = -1;
    setShowing (false);
    updateTimer();
    repaint();
}

void EyesAnim::stopPlay()
{
    frame = -1;
    setShowing (false);
    updateTimer();
    repaint();
}

void EyesAnim::setSuspended (bool on)
{
    if (suspended == on)
        return;
    suspended = on;
    // Suspending also forces auto mode, so a loop or a held frame is dropped as well.
    if (on)
    {
        playMode = autoMode;
        frame = -1;
        setShowing (false);
        repaint();
    }
    else
    {
        scheduleNextPlay();
    }
    updateTimer();
}
}
