#pragma once

// Counts the heap allocations made on one thread while a watch is alive.
// AllocationWatch.cpp replaces malloc and its relatives for the whole test
// program (in a sanitized build it uses the sanitizer's allocation hook
// instead), so allocations made anywhere (the plug-in's, the standard
// library's, JUCE's) are seen; those made on other threads are not counted.
// Link AllocationWatch.cpp into a test program to use it; it needs no JUCE.

namespace allocationwatch
{
    class AllocationWatch
    {
    public:
        AllocationWatch();    // starts counting on the calling thread, from 0
        ~AllocationWatch();   // stops counting

        int count() const;

        AllocationWatch (const AllocationWatch&) = delete;
        AllocationWatch& operator= (const AllocationWatch&) = delete;
    };
}

using allocationwatch::AllocationWatch;
