#pragma once

#include "plugin/OrvelleBeta3Processor.h"

// The few processor flags and records the window writes or reads besides the
// parameters, in one place: when the processor's shape changes, only these
// lines follow it. Flags the audio thread reads are relaxed atomics.
namespace orvelle::ui::link
{
    inline void setEditorOpen (OrvelleBeta3Processor& p, bool open) noexcept
    {
        p.editorOpen.store (open, std::memory_order_relaxed);
    }

    inline void setMeterEngineEnabled (OrvelleBeta3Processor& p, bool on) noexcept
    {
        p.meterEngineEnabled.store (on, std::memory_order_relaxed);
    }

    inline void setPanBandsEnabled (OrvelleBeta3Processor& p, bool on) noexcept
    {
        p.panBandsEnabled.store (on, std::memory_order_relaxed);
    }

    inline void setMetersPanelVisible (OrvelleBeta3Processor& p, bool visible) noexcept
    {
        p.metersPanelVisible.store (visible, std::memory_order_relaxed);
    }

    // Starts (active, centre frequency) or stops (false, 0) the band audition.
    inline void setAudition (OrvelleBeta3Processor& p, bool active, float frequencyHz) noexcept
    {
        p.auditionFrequencyHz.store (frequencyHz);
        p.auditionActive.store (active, std::memory_order_relaxed);
    }

    // The gain-reduction holds the refresh takes, cleared before it starts.
    inline void clearReductionHolds (OrvelleBeta3Processor& p) noexcept
    {
        p.holds.glueGrHoldDb.clear();
        for (auto& h : p.holds.glueBandGrHoldDb)
            h.clear();
        p.holds.detailLiftHoldDb.clear();
        p.holds.clipperGrHoldDb.clear();
        p.holds.limiterGrHoldDb.clear();
        p.holds.airCompGrDb.store (0.0f);
    }

    // The intro plays once per instance, and only for a fresh one (no
    // restored, modified session): true once, when it is this window's turn.
    inline bool takeIntroTurn (OrvelleBeta3Processor& p) noexcept
    {
        if (p.stateModified)
            return false;
        p.stateModified = true;
        return true;
    }

    // The tips service's shared state (message thread).
    inline const std::shared_ptr<LoadingPhrasesService::State>& phrasesState (const OrvelleBeta3Processor& p) noexcept
    {
        return p.phrasesState;
    }

    // Moves whenever the whole live state is replaced, from any thread.
    inline unsigned liveStateReplacements (const OrvelleBeta3Processor& p) noexcept
    {
        return p.liveStateReplacements.load (std::memory_order_relaxed);
    }

    inline float uiScale (const OrvelleBeta3Processor& p) noexcept        { return p.uiScale; }
    inline void setUiScale (OrvelleBeta3Processor& p, float s) noexcept   { p.uiScale = s; }
    // The parallel air compressor's deepest gain change in the last block (dB, 0 or below).
    inline float airCompReductionDb (const OrvelleBeta3Processor& p) noexcept { return p.holds.airCompGrDb.load(); }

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
}
