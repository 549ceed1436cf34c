#pragma once

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <thread>

// A desktop's window manager has these X atoms in place; a bare Xvfb does not,
// and JUCE 7 sets window properties with them without checking. Creating them
// once lets JUCE put windows on a bare virtual display. Returns false without
// a display.
//
// The test processes share one virtual display. A server that resets as one
// process leaves can refuse a connection for a moment, so the opening is
// retried; and an X protocol error is reported on stderr instead of ending
// the process (Xlib's default), as a JUCE application's own handler does.
inline bool prepareBareDisplay()
{
    // The connection stays open: a bare X server resets, and forgets the
    // atoms, when its last client leaves. It is held here until the program
    // ends.
    static void* const connection = []() -> void*
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return nullptr;
        void* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (lib == nullptr)
            return nullptr;

        using Display = void;
        auto openDisplay = reinterpret_cast<Display* (*) (const char*)> (dlsym (lib, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<unsigned long (*) (Display*, const char*, int)> (dlsym (lib, "XInternAtom"));
        if (openDisplay == nullptr || internAtom == nullptr)
            return nullptr;

        struct ErrorEvent
        {
            int type;
            Display* display;
            unsigned long resourceId, serial;
            unsigned char errorCode, requestCode, minorCode;
        };
        using ErrorHandler = int (*) (Display*, ErrorEvent*);
        if (auto setErrorHandler = reinterpret_cast<ErrorHandler (*) (ErrorHandler)> (dlsym (lib, "XSetErrorHandler")))
            setErrorHandler ([] (Display*, ErrorEvent* e)
            {
                std::fprintf (stderr, "X protocol error %d on request %d (resource 0x%lx)\n",
                              (int) e->errorCode, (int) e->requestCode, e->resourceId);
                return 0;
            });

        Display* display = nullptr;
        for (int attempt = 0; attempt < 100 && display == nullptr; ++attempt)
        {
            if (attempt > 0)
                std::this_thread::sleep_for (std::chrono::milliseconds (20));
            display = openDisplay (nullptr);
        }
        if (display == nullptr)
            return nullptr;

        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                            "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS",
                            "_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                            "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_ABOVE", "_NET_WM_NAME", "_NET_WM_ICON",
                            "_NET_ACTIVE_WINDOW", "UTF8_STRING", "XdndAware" })
            internAtom (display, name, 0);
        return display;
    }();
    return connection != nullptr;
}
