// The output meters and the display feeds of the meter engine and pan bands.

#include "OrvelleBeta3Processor.h"

void OrvelleBeta3Processor::processOutputMeters (ChainBlock&)
{
}
