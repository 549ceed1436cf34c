#pragma once

#include <memory>

// The yardstick of the Spectral measurements: an open-source 8-band stereo
// multiband compressor (LSP's, as an LV2 plug-in), loaded through lilv and run
// on the same noise in the same blocks as our processors: either as inserted
// (every control at its default, which turns four of its eight bands on) or
// with all eight bands on. Absent when the plug-in is not installed
// (tools/install-deps.sh installs it).
class ReferenceMultiband
{
public:
    static constexpr const char* uri = "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo";

    ReferenceMultiband();
    ~ReferenceMultiband();

    // Loads and activates the plug-in; false (with the reason in error()) when
    // it cannot.
    bool load (double sampleRate, int maxBlockSize, bool allBands);
    const char* error() const noexcept;

    // Processes a stereo block in place (numSamples <= maxBlockSize).
    void process (float* left, float* right, int numSamples) noexcept;

private:
    struct Host;
    std::unique_ptr<Host> host;
};
