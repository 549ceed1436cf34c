#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

// Fails a test whose case runs too long. The cases run on the test's own
// thread; a second thread watches the clock, and when one case is still
// running after the limit it reports that case and ends the test process (a
// thread stuck in an endless loop cannot be stopped, and nothing else should
// run beside it).
class Watchdog
{
public:
    explicit Watchdog (std::chrono::milliseconds limitToUse = std::chrono::seconds (1))
        : limit (limitToUse), watcher ([this] { watch(); })
    {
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
        const std::lock_guard<std::mutex> lock (mutex);
        current = label;
        started = Clock::now();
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

    void watch()
    {
        std::unique_lock<std::mutex> lock (mutex);

        while (! quit)
        {
            wake.wait_for (lock, std::chrono::milliseconds (20));

            if (running && Clock::now() - started > limit)
            {
                std::fprintf (stderr, "\nWATCHDOG: case \"%s\" still running after %lld ms; stopping the tests\n",
                              current.c_str(), (long long) limit.count());
                std::fflush (stderr);
                std::_Exit (3);
            }
        }
    }

    const std::chrono::milliseconds limit;
    std::mutex mutex;
    std::condition_variable wake;
    std::string current;
    Clock::time_point started;
    bool running = false;
    bool quit = false;
    std::thread watcher;
};
