#pragma once

// Every record of the limiter family, for the section that holds them.
#include "LimiterBands.h"
#include "LimiterTruePeak.h"
#include "LookaheadLimiter.h"
#include "LookaheadRing.h"
#include "OversampledBrickPath.h"
#include "ReactiveLimiter.h"
#include "Type3Core.h"
#include "Type3RideStage.h"
