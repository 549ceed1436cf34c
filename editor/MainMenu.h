#pragma once

#include <array>

// The fixed texts and figures of the window's main menu. The menu itself is
// built by OrvelleBeta3Editor::buildMainMenu (MainMenu.cpp) at every click of
// the Menu button, so it always shows the current states.
namespace orvelle::ui::mainmenu
{
    // The window scales offered, with their item texts. An item is ticked when
    // the window's width is within 0.02 of its scale times the design width.
    struct ScaleItem
    {
        const char* text;
        float scale;
    };

    inline constexpr std::array<ScaleItem, 7> scaleItems { {
        { "66 %", 0.66f }, { "80 %", 0.8f }, { "90 %", 0.9f }, { "100 %", 1.0f },
        { "110 %", 1.1f }, { "125 %", 1.25f }, { "150 %", 1.5f },
    } };

    inline constexpr float scaleTickTolerance = 0.02f;

    // The maker's pages, both over https.
    inline constexpr const char* manualAddress = "https://www.harnwick.com/manuel";
    inline constexpr const char* websiteAddress = "https://www.harnwick.com/";

    inline constexpr const char* aboutTitle = "About Orvelle";
}
