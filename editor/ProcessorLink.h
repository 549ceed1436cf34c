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

    inline float uiScale (const OrvelleBeta3Processor& p) noexcept        { return p.uiScale; }
    inline void setUiScale (OrvelleBeta3Processor& p, float s) noexcept   { p.uiScale = s; }
}
