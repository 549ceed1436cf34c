// The chain's stage hooks. Each section's owner replaces the bodies of its own
// functions here; until then a stage passes its audio through, delayed by
// exactly what the latency figures count for it, so the host is never told a
// latency the audio does not have.

#include "OrvelleBeta3Processor.h"

// Spectral: dsp/SpectralStage.cpp.

// Comp, Analog drive, Stereo, EQ and Clipper: dsp/MiddleStages.cpp.

// Limiter: dsp/LimiterPaths.cpp.
