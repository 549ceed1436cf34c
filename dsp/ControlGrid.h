#pragma once

// The chain's control grid: the stages whose settings glide by steps (the
// Analog drive's stage mixes, the EQ's Bass and Air, the match gain's target)
// take one step every tickSamples samples of the stream, counted from their
// preparation, whatever the host's blocks are. A bounce in any block size
// then sounds exactly like the playback.
namespace controlgrid
{
    constexpr int tickSamples = 32;
}
