#pragma once

// What the tests read of a processor's chain besides its audio: the limiter's
// own figures. One place, so the tests follow the chain's shape in one edit.

#include "OrvelleBeta3Processor.h"
#include "ChainSettingsFromParameters.h"

// The processor's chain itself, for the controls a test or bench needs beyond
// its read-only view.
struct ProcessorChainAccess
{
    static MasteringChain& chain (OrvelleBeta3Processor& p) noexcept { return p.chain; }
};

namespace chainprobe
{
    // The limiter's path delay (lookahead, Type 3 windows, true-peak stage),
    // for the processor's settings and the chain's applied switches.
    inline int limiterPathLatency (const OrvelleBeta3Processor& p)
    {
        return p.getChain().limiter().getPathLatency (orvelle::limiterSettingsFrom (p.params), p.getChain().limiterSwitches(),
                                                      p.getTotalNumInputChannels() >= 2);
    }

    inline int type3Window (const OrvelleBeta3Processor& p) { return p.getChain().limiter().getType3Window(); }
    inline int lookaheadSamples (const OrvelleBeta3Processor& p) { return p.getChain().limiter().getLookaheadSamples(); }

    // The true-peak switch as applied, taken over without the fade (a freshly
    // prepared chain would fade it in over its first blocks).
    inline void takeOverTruePeak (OrvelleBeta3Processor& p, bool on)
    {
        auto switches = p.getChain().getAppliedSwitches();
        switches.limTruePeak = on;
        ProcessorChainAccess::chain (p).applySwitchesNow (switches);
    }
}
