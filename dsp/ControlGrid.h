#pragma once

#include <cmath>

// The chain's control grid: the stages whose settings glide by steps (the
// Analog drive's stage mixes, the EQ's Bass and Air, the match gain's target)
// take one step every tickSamples samples of the stream, counted from their
// preparation, whatever the host's blocks are. A bounce in any block size
// then sounds exactly like the playback.
namespace controlgrid
{
    constexpr int tickSamples = 32;

    // The drive's and the EQ's glides are given as a share of the remaining
    // distance per block of this many samples; on the grid each tick takes the
    // share that adds up to the same per block, so a glide lasts as long at
    // every block size as it does in 512-sample blocks. (Match gain's ramp has
    // its own length in samples and needs no scaling.)
    constexpr int referenceBlockSamples = 512;

    // The per-tick share of a glide that moves perBlockShare of the way per
    // reference block: 1 - (1 - perBlockShare)^(tickSamples / referenceBlockSamples).
    inline float tickShare (float perBlockShare) noexcept
    {
        return (float) (1.0 - std::pow (1.0 - (double) perBlockShare,
                                         (double) tickSamples / (double) referenceBlockSamples));
    }
}
