#pragma once

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace automaster
{
    // Runs body(0 .. count-1) on a few threads. Each index is independent and
    // writes only its own results, so the outcome is that of a serial loop.
    // Falls back to the calling thread when no thread can be started.
    template <typename Body>
    void parallelFor (int count, Body&& body)
    {
        const int workers = std::min (count, std::clamp ((int) std::thread::hardware_concurrency(), 1, 8));
        std::atomic<int> next { 0 };
        std::exception_ptr failure;
        std::atomic<bool> failed { false };

        const auto work = [&]
        {
            for (int i = next.fetch_add (1); i < count; i = next.fetch_add (1))
            {
                try { body (i); }
                catch (...)
                {
                    if (! failed.exchange (true))
                        failure = std::current_exception();
                }
            }
        };

        std::vector<std::thread> threads;
        try
        {
            for (int t = 1; t < workers; ++t)
                threads.emplace_back (work);
        }
        catch (...) {}   // fewer helpers: the calling thread takes the rest

        work();
        for (auto& t : threads)
            t.join();
        if (failure)
            std::rethrow_exception (failure);
    }
}
