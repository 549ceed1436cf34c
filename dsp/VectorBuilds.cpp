/*
 * Probes the processor once during static initialisation, offers every build up to the widest it
 * supports, and starts with the widest. setWidth replaces the choice.
 */
#include "VectorBuilds.h"

namespace vectorbuilds
{
    namespace
    {
        int widest() noexcept
        {
           #if defined(__x86_64__) && defined(__GNUC__)
            __builtin_cpu_init();
            if (! (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma")))
                return 4;
            return __builtin_cpu_supports ("avx512f") ? 16 : 8;
           #else
            return 4;
           #endif
        }

        const int widestWidth = widest();
    }

    std::atomic<int> widthChosen { widestWidth };

    const std::vector<int>& availableWidths() noexcept
    {
        static const std::vector<int> widths = widestWidth == 16 ? std::vector<int> { 4, 8, 16 }
                                             : widestWidth == 8  ? std::vector<int> { 4, 8 }
                                                                 : std::vector<int> { 4 };
        return widths;
    }

    int setWidth (int lanes) noexcept
    {
        // The widest listed width not above lanes wins, and 4 is the floor; for example, lanes 12
        // on an AVX-512 processor gives 8, and lanes 2 gives 4.
        int chosen = 4;
        for (const int w : availableWidths())
            if (w <= lanes)
                chosen = w;
        widthChosen.store (chosen, std::memory_order_relaxed);
        return chosen;
    }
}
