#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

// Points HOME at a fresh folder for the lifetime of the object, so that tests
// which write settings, presets or targets never meet each other's files (ctest
// runs test processes side by side under one HOME).
class TempHome
{
public:
    TempHome()
    {
        for (size_t i = 0; i < numVariables; ++i)
            if (const char* old = std::getenv (variables[i]))
                previous[i] = old;

        folder = juce::File::createTempFile ("home");
        folder.createDirectory();
        setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        unsetenv ("XDG_DATA_HOME");
    }

    ~TempHome()
    {
        for (size_t i = 0; i < numVariables; ++i)
        {
            if (previous[i])
                setenv (variables[i], previous[i]->c_str(), 1);
            else
                unsetenv (variables[i]);
        }

        folder.deleteRecursively();
    }

    const juce::File& path() const noexcept { return folder; }

private:
    static constexpr size_t numVariables = 3;
    static constexpr const char* variables[numVariables] { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" };

    juce::File folder;
    std::optional<std::string> previous[numVariables];

    JUCE_DECLARE_NON_COPYABLE (TempHome)
};
