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
};
