#pragma once

#include "common/SharedFloat.h"

// The level and loudness values a processor publishes for its editor.
struct MeterReadings
{
    SharedFloat shortTermLufs { -100.0f };
    SharedFloat integratedLufs { -100.0f };
    SharedFloat samplePeakLeftDb { -100.0f };
    SharedFloat samplePeakRightDb { -100.0f };
    SharedFloat truePeakDb { -100.0f };
    SharedFloat rmsLeftDb { -100.0f };
    SharedFloat rmsRightDb { -100.0f };
    SharedFloat correlation { 1.0f };

    // The largest sample peak (either channel) and true peak, linear, of the
    // blocks measured since the window last took them. The audio thread only
    // raises them and the window's refresh takes them, so a peak counts in the
    // maxima however late or seldom the refresh runs and whatever the block size.
    TakeAndClearHold samplePeakMax;
    TakeAndClearHold truePeakMax;
};
