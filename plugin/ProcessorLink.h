#pragma once

#include "OrvelleBeta3Processor.h"

// The few processor flags and records the window writes or reads besides the
// parameters, in one place: when the processor's shape changes, only these
// lines follow it. Flags the audio thread reads are relaxed atomics.
namespace orvelle::ui::link
{
    inline void setEditorOpen (OrvelleBeta3Processor& p, bool open) noexcept
    {
        p.getFeeds().editorOpen.store (open, std::memory_order_relaxed);
    }

    inline void setMeterEngineEnabled (OrvelleBeta3Processor& p, bool on) noexcept
    {
        p.getFeeds().meterEngineEnabled.store (on, std::memory_order_relaxed);
    }

    inline void setPanBandsEnabled (OrvelleBeta3Processor& p, bool on) noexcept
    {
        p.getFeeds().panBandsEnabled.store (on, std::memory_order_relaxed);
    }

    inline void setMetersPanelVisible (OrvelleBeta3Processor& p, bool visible) noexcept
    {
        p.getFeeds().metersPanelVisible.store (visible, std::memory_order_relaxed);
    }

    // Starts (active, centre frequency) or stops (false, 0) the band audition.
    inline void setAudition (OrvelleBeta3Processor& p, bool active, float frequencyHz) noexcept
    {
        p.getFeeds().auditionFrequencyHz.store (frequencyHz);
        p.getFeeds().auditionActive.store (active, std::memory_order_relaxed);
    }

    // The gain-reduction holds the refresh takes, cleared before it starts.
    inline void clearReductionHolds (OrvelleBeta3Processor& p) noexcept
    {
        auto& holds = p.getFeeds().holds;
        holds.glueGrHoldDb.clear();
        for (auto& h : holds.glueBandGrHoldDb)
            h.clear();
        holds.detailLiftHoldDb.clear();
        holds.clipperGrHoldDb.clear();
        holds.limiterGrHoldDb.clear();
        holds.airCompGrDb.store (0.0f);
    }

    // The intro plays once per instance, and only for a fresh one (no
    // restored, modified session): true once, when it is this window's turn.
    inline bool takeIntroTurn (OrvelleBeta3Processor& p) noexcept
    {
        auto& session = p.getSession();
        if (session.stateModified)
            return false;
        session.stateModified = true;
        return true;
    }

    // The tips service's shared state (message thread).
    inline const std::shared_ptr<LoadingPhrasesService::State>& phrasesState (const OrvelleBeta3Processor& p) noexcept
    {
        return p.getFeeds().phrasesState;
    }

    // Moves whenever the whole live state is replaced, from any thread.
    inline unsigned liveStateReplacements (const OrvelleBeta3Processor& p) noexcept
    {
        return p.getSession().liveStateReplacements.load (std::memory_order_relaxed);
    }

    inline float uiScale (const OrvelleBeta3Processor& p) noexcept        { return p.getSession().uiScale; }
    inline void setUiScale (OrvelleBeta3Processor& p, float s) noexcept   { p.getSession().uiScale = s; }
    // The parallel air compressor's deepest gain change in the last block (dB, 0 or below).
    inline float airCompReductionDb (const OrvelleBeta3Processor& p) noexcept { return p.getFeeds().holds.airCompGrDb.load(); }

    // The AutoMaster's Glue law: mode (0 = law A, 1 = law B), then crestFloor,
    // slopeA, capA, targetGR, adaptB and capB. Each field is stored on its own;
    // the worker reads them once per run.
    inline void setGlueLaw (OrvelleBeta3Processor& p, int mode, const float (&v)[6]) noexcept
    {
        p.getAutoMaster().glueLaw.mode.exchange (mode);
        p.getAutoMaster().glueLaw.crestFloor.exchange (v[0]);
        p.getAutoMaster().glueLaw.slopeA.exchange (v[1]);
        p.getAutoMaster().glueLaw.capA.exchange (v[2]);
        p.getAutoMaster().glueLaw.targetGR.exchange (v[3]);
        p.getAutoMaster().glueLaw.adaptB.exchange (v[4]);
        p.getAutoMaster().glueLaw.capB.exchange (v[5]);
    }

    inline int glueLawMode (const OrvelleBeta3Processor& p) noexcept { return p.getAutoMaster().glueLaw.mode.load(); }
    inline void glueLawValues (const OrvelleBeta3Processor& p, float (&v)[6]) noexcept
    {
        v[0] = p.getAutoMaster().glueLaw.crestFloor.load();
        v[1] = p.getAutoMaster().glueLaw.slopeA.load();
        v[2] = p.getAutoMaster().glueLaw.capA.load();
        v[3] = p.getAutoMaster().glueLaw.targetGR.load();
        v[4] = p.getAutoMaster().glueLaw.adaptB.load();
        v[5] = p.getAutoMaster().glueLaw.capB.load();
    }

    // The levels, readings and display feeds the audio thread publishes.
    inline const MeterFeeds& meters (const OrvelleBeta3Processor& p) noexcept            { return p.getFeeds().meters; }
    inline ReductionHolds& holds (OrvelleBeta3Processor& p) noexcept                     { return p.getFeeds().holds; }
    inline SpectralDisplayFeed& spectralDisplay (OrvelleBeta3Processor& p) noexcept      { return p.getFeeds().spectralDisplay; }
    inline MeterAnalysisEngine& analysisEngine (OrvelleBeta3Processor& p) noexcept       { return p.getFeeds().analysisEngine; }
    // The largest output sample peak and true peak (linear) since the last
    // take; 0 when none. Taking clears them.
    inline float takeSamplePeakMax (OrvelleBeta3Processor& p) noexcept { return p.getFeeds().meters.samplePeakMax.take(); }
    inline float takeTruePeakMax (OrvelleBeta3Processor& p) noexcept   { return p.getFeeds().meters.truePeakMax.take(); }
    inline void dropPeakMaxima (OrvelleBeta3Processor& p) noexcept
    {
        p.getFeeds().meters.samplePeakMax.clear();
        p.getFeeds().meters.truePeakMax.clear();
    }
    // The window opens or the meters window shows: its true peak reads
    // "nothing yet" and counts afresh from the next block, nothing played
    // before included.
    inline void restartTruePeak (OrvelleBeta3Processor& p) noexcept
    {
        auto& meters = p.getFeeds().meters;
        meters.truePeakDb = -100.0f;
        meters.truePeakRestartRequested.store (true, std::memory_order_relaxed);
    }
    inline bool auditionActive (const OrvelleBeta3Processor& p) noexcept
    {
        return p.getFeeds().auditionActive.load (std::memory_order_relaxed);
    }

    // The stereo window's pan bands, copied under their lock.
    inline PanBandSnapshot panBands (OrvelleBeta3Processor& p) noexcept
    {
        auto& feeds = p.getFeeds();
        const juce::SpinLock::ScopedLockType lock (feeds.panBandsLock);
        return feeds.panBands;
    }

    // The integrated loudness restarts at the next block.
    inline void requestMeterReset (OrvelleBeta3Processor& p) noexcept { p.requestMeterReset(); }

    // The undo history of the parameters and the A/B slots.
    inline juce::UndoManager& undoManager (OrvelleBeta3Processor& p) noexcept { return p.undoManager; }
    inline int activeSlot (const OrvelleBeta3Processor& p) noexcept           { return p.getSession().abActive.load(); }
    inline void selectAbSlot (OrvelleBeta3Processor& p, int slot)             { p.selectAbSlot (slot); }
    inline void copyAbSlot (OrvelleBeta3Processor& p, int from, int to)       { p.copyAbSlot (from, to); }
}
