#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvelle::ui
{
// The eyes' clip player: one frame of a 48-frame sprite sheet (8 columns, 6
// rows, numbered row by row) stretched over the component. In auto mode it
// plays a short clip every 8 to 20 s, showing frames 0 to 36; the layered
// eyes (GazeAnim) show between clips. Loop and hold modes line the clip up
// with the window. Time comes from nowMs(), chance from sharedRandom().
class EyesAnim : public juce::Component, private juce::Timer
{
public:
    enum Mode { autoMode = 0, holdMode = 1, loopMode = 2 };

    EyesAnim();
    ~EyesAnim() override;

    juce::Image image;
    int columns = 8;
    int rows = 6;
    int frameCount = 48;
    float durationMs = 3060.0f;               // the whole sheet; one frame is 63.75 ms
    int playMode = autoMode;
    int frame = -1;                           // on screen; -1 none
    bool showing = false;
    bool suspended = false;                   // the layered eyes are busy: no clip starts
    float stopFraction = 73.0f / 96.0f;       // an automatic play ends after 36.5 frames
    double startMs = 0.0;
    double nextPlayMs = 0.0;
    std::function<void()> onFinished;         // every change of showing

    void paint (juce::Graphics&) override;

    // One step of the 16 ms timer (tests call it with their own clock).
    void tick();

    // Starts the player's timer. While nothing plays the timer waits for the
    // next clip instead of ticking.
    void start();

    void scheduleNextPlay();
    void playLoop();
    void holdFrame (int n);
    void resumeAuto();
    void stopPlay();

    // Suspends (true) or releases (false) the player for the layered eyes:
    // suspending cuts a clip on screen; releasing schedules the next clip.
    void setSuspended (bool);

    // The sheet cell of a frame, in the image's pixels.
    juce::Rectangle<int> cellOf (int frameNumber) const;

    bool isTicking() const { return isTimerRunning() && getTimerInterval() <= 16; }

private:
    void timerCallback() override;
    void setShowing (bool);
    void updateTimer();
    bool started = false;
};
}
