// The listening aids: mono, sides, the four playback devices, the band solos and
// the audition band-pass of the meters window.

#include "OrvelleBeta3Processor.h"

void OrvelleBeta3Processor::processListeningAids (ChainBlock& block)
{
    // Every listen mode keeps the safety limiters' 1 ms delay.
    listenDelay.process (block.buffer.getArrayOfWritePointers(), block.buffer.getNumChannels(), block.numSamples,
                         listenLatency);
}
