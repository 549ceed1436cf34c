#pragma once

// What the tests read of a processor's chain besides its audio: the limiter's
// own figures. One place, so the tests follow the chain's shape in one edit.

#include "OrvelleBeta3Processor.h"
#include "ChainSettingsFromParameters.h"

namespace chainprobe
{
    // The limiter's path delay (lookahead, Type 3 windows, true-peak stage),
    // for the processor's settings and applied switches.
    inline int limiterPathLatency (const OrvelleBeta3Processor& p)
    {
        return p.limiterSection.getPathLatency (orvelle::limiterSettingsFrom (p.params), p.limiterSwitches(),
                                                p.getTotalNumInputChannels() >= 2);
    }

    inline int type3Window (const OrvelleBeta3Processor& p) { return p.limiterSection.getType3Window(); }
    inline int lookaheadSamples (const OrvelleBeta3Processor& p) { return p.limiterSection.getLookaheadSamples(); }
}
