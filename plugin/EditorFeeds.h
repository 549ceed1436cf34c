#pragma once

#include "common/SharedFloat.h"
#include "services/LoadingPhrasesService.h"
#include "dsp/ChainFeeds.h"
#include "dsp/SpectralProcessor.h"   // SpectralDisplayFeed
#include "meters/KestrumProcessor.h"   // PanBandSnapshot
#include "meters/MeterAnalysisEngine.h"

#include <atomic>
#include <memory>

// What the window reads and writes on the processor besides the parameters.
// The flags the audio thread reads are relaxed atomics.
struct EditorFeeds
{
    // Written by the audio thread, read by the window.
    MeterFeeds meters;
    ReductionHolds holds;
    SpectralDisplayFeed spectralDisplay;   // Spectral's display, only here
    MeterAnalysisEngine analysisEngine;    // the meters window's spectrum and measures
    PanBandSnapshot panBands;              // under panBandsLock
    juce::SpinLock panBandsLock;

    // Written by the window, read by the audio thread.
    std::atomic<bool> editorOpen { false };
    std::atomic<bool> metersPanelVisible { false };
    std::atomic<bool> meterEngineEnabled { false };
    std::atomic<bool> panBandsEnabled { false };
    SharedFloat auditionFrequencyHz { 1000.0f };
    std::atomic<bool> auditionActive { false };

    // The tips service's shared state (message thread).
    std::shared_ptr<LoadingPhrasesService::State> phrasesState = std::make_shared<LoadingPhrasesService::State>();
};
