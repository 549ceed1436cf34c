#pragma once

#include <dlfcn.h>

#include <cstdlib>
#include <initializer_list>

// A desktop's window manager has these X atoms in place; a bare Xvfb does not,
// and JUCE 7 sets window properties with them without checking. Creating them
// once lets JUCE put windows on a bare virtual display. Returns false without
// a display.
inline bool prepareBareDisplay()
{
    static const bool ready = []
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return false;
        void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return false;

        using Display = void;
        auto openDisplay = reinterpret_cast<Display* (*) (const char*)> (dlsym (lib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<unsigned long (*) (Display*, const char*, int)> (dlsym (lib, "XInternAtom"));
        auto closeDisplay = reinterpret_cast<int (*) (Display*)> (dlsym (lib, "XCloseDisplay"));
        Display* display = openDisplay != nullptr ? openDisplay (nullptr) : nullptr;
        if (display == nullptr || internAtom == nullptr || closeDisplay == nullptr)
            return false;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                            "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS",
                            "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                            "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_NAME", "_NET_WM_ICON",
                            "_NET_ACTIVE_WINDOW", "UTF8_STRING", "XdndAware" })
            internAtom (display, name, 0);
        // The connection stays open: a bare X server resets, and forgets the
        // atoms, when its last client leaves.
        (void) closeDisplay;
        return true;
    }();
    return ready;
}
