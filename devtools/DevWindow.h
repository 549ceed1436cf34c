#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvelle::ui
{
// The small window in which Orvelle's editor hosts its separate panels (the
// meters window, the meter settings and the developer tuners). It is built
// hidden, has only a close button, and closing it only hides it: the content,
// size and position stay for the next showing. Its owner sets the content,
// size, resizability, title-bar style and on-top state. It joins the desktop
// when it is first shown: every editor builds several of these windows and
// most are never opened, and a window system keeps memory for every window it
// holds, even a hidden one.
class DevWindow : public juce::DocumentWindow
{
public:
    DevWindow (const juce::String& title, juce::Colour background);
    ~DevWindow() override;

    void closeButtonPressed() override;
    void setVisible (bool shouldBeVisible) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DevWindow)
};
} // namespace orvelle::ui
