#pragma once

#include <juce_core/juce_core.h>

// The user's folders, the same way on every platform.
//
// macOS: ~/Documents, ~/Library/Application Support, ~/Library, ~/Desktop.
// Linux: the XDG documents and desktop folders (from $XDG_CONFIG_HOME/user-dirs.dirs,
//        or ~/Documents and ~/Desktop), $XDG_CONFIG_HOME (or ~/.config) for
//        application support and $XDG_DATA_HOME (or ~/.local/share) for the library.
// Everything is resolved from HOME each time it is asked for, so a process that
// changes HOME (the tests do) sees the new folders at once.
namespace UserFolders
{
    juce::File home();
    juce::File documents();
    juce::File applicationSupport();
    juce::File library();
    juce::File desktop();
}
