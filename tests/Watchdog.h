#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <pthread.h>
#include <time.h>

// Fails a test whose case runs too long. The cases run on the test's own
// thread; a second thread watches it, and when one case is still running
// after the limit it reports that case and ends the test process (a thread
// stuck in an endless loop cannot be stopped, and nothing else should run
// beside it).
//
// The limit is the processor time the case's thread has used: an endless
// loop spends it at full speed, while a machine busy with other work only
// stretches the wall clock. A case that waits instead (a deadlock) is caught
// by the wall clock, with a wider limit.
//
// Both limits are multiplied by SUITE_TEST_TIME_SCALE when it is set (a number
// from 1 to 100): the sanitized build runs the same code several times
// slower, and sets it, so ordinary runs keep their tight limits.
class Watchdog
{
public:
    explicit Watchdog (std::chrono::milliseconds limitToUse = std::chrono::seconds (1),
                       std::chrono::milliseconds wallLimitToUse = std::chrono::seconds (30))
        : limit (scaled (limitToUse)), wallLimit (scaled (wallLimitToUse)), watcher ([this] { watch(); })
    {
    }

    // The factor the limits are stretched by: SUITE_TEST_TIME_SCALE, or 1.
    static double timeScale()
    {
        const char* text = std::getenv ("SUITE_TEST_TIME_SCALE");
        if (text == nullptr)
            return 1.0;
        char* end = nullptr;
        const double factor = std::strtod (text, &end);
        return end != text && factor >= 1.0 && factor <= 100.0 ? factor : 1.0;
    }

    ~Watchdog()
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            quit = true;
        }
        wake.notify_all();
        watcher.join();
    }

    // A case starts: the clock runs from here until the next call or done().
    void start (const std::string& label)
    {
        clockid_t clock {};
        const bool haveClock = pthread_getcpuclockid (pthread_self(), &clock) == 0;
        const std::lock_guard<std::mutex> lock (mutex);
        current = label;
        started = Clock::now();
        caseClock = clock;
        hasCaseClock = haveClock;
        cpuStarted = haveClock ? cpuNow (clock) : std::chrono::nanoseconds (0);
        running = true;
    }

    void done()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        running = false;
    }

    // Runs one case under the watch.
    template <typename Work>
    void run (const std::string& label, Work&& work)
    {
        start (label);
        work();
        done();
    }

private:
    using Clock = std::chrono::steady_clock;

    static std::chrono::milliseconds scaled (std::chrono::milliseconds limitToScale)
    {
        return std::chrono::milliseconds ((long long) ((double) limitToScale.count() * timeScale()));
    }

    static std::chrono::nanoseconds cpuNow (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return std::chrono::seconds (t.tv_sec) + std::chrono::nanoseconds (t.tv_nsec);
    }

    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);

        while (! quit)
        {
            wake.wait_for (lock, std::chrono::milliseconds (20));

            if (! running)
                continue;

            const auto wall = Clock::now() - started;
            // Without a processor clock for the thread, the wall clock keeps the tight limit.
            const auto cpu = hasCaseClock ? cpuNow (caseClock) - cpuStarted : wall;

            if (cpu > limit || wall > wallLimit)
            {
                std::fprintf (stderr, "\nWATCHDOG: case \"%s\" still running after %lld ms of processor time"
                                      " (%lld ms on the clock); stopping the tests\n",
                              current.c_str(),
                              (long long) std::chrono::duration_cast<std::chrono::milliseconds> (cpu).count(),
                              (long long) std::chrono::duration_cast<std::chrono::milliseconds> (wall).count());
                std::fflush (stderr);
                std::_Exit (3);
            }
        }
    }

    const std::chrono::milliseconds limit;
    const std::chrono::milliseconds wallLimit;
    std::mutex mutex;
    std::condition_variable wake;
    std::string current;
    Clock::time_point started;
    clockid_t caseClock {};
    bool hasCaseClock = false;
    std::chrono::nanoseconds cpuStarted { 0 };
    bool running = false;
    bool quit = false;
    std::thread watcher;
};
