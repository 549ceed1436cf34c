#pragma once

#include <atomic>
#include <vector>

// The loops built more than once for the processor's vector units (the
// Spectral kernels, the drive's curve, the limiter's dot products) run the
// build chosen here: by default the widest the processor has, by the number
// of floats in its registers (4 everywhere, 8 where it has AVX2 and FMA, 16
// where it also has AVX-512). setWidth chooses a narrower one for tests and
// measurements, so that one processor runs every build another would: it
// takes the widest build not wider than asked for and returns the width now
// in use. Every build of a loop gives the same results unless its own
// comments say otherwise.
namespace vectorbuilds
{
    const std::vector<int>& availableWidths() noexcept;
    int setWidth (int lanes) noexcept;

    extern std::atomic<int> widthChosen;

    inline int widthInUse() noexcept { return widthChosen.load (std::memory_order_relaxed); }
}
