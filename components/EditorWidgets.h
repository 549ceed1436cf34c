#pragma once

// Every widget and look of the window, for the code that builds it; a
// widget's own header is named after its kind.
#include "Looks.h"
#include "Buttons.h"
#include "ValueEntry.h"
#include "MeterWidgets.h"
#include "PanelsAndTiles.h"
#include "Screens.h"
#include "SpectralDisplay.h"
#include "ContentView.h"
