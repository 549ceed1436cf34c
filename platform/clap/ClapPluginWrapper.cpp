/*
 * Serves one framework audio processor as a CLAP plug-in with a stereo main port in each
 * direction, state, latency, tail and an embedded X11 editor. The factory creates a ClapInstance
 * whose C callbacks find it again through plugin_data and forward to its methods. JuceRuntime
 * counts instances, sets the framework up with the first and shuts it down with the last, and
 * chooses whether the message thread is the host's main thread, fed by host timers and
 * descriptors, or OwnMessageThread. Processor and editor work goes through callOnMessageThread;
 * work arising on other threads is held in atomics until the host calls on_main_thread.
 */
#include "ClapPluginWrapper.h"
#include "platform/UntrustedText.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX || JUCE_BSD
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
 #include <poll.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#if JUCE_LINUX || JUCE_BSD
namespace juce
{
    // Defined in juce_linux_Messaging.cpp (the plug-in client wrappers declare it
    // the same way): dispatches whatever JUCE's run loop has ready.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

namespace suite_clap
{
namespace
{

//==============================================================================
// JUCE's message loop
//==============================================================================

#if JUCE_LINUX || JUCE_BSD
// Drives JUCE's message loop for hosts that offer no run loop of their own, the
// way JUCE's own plug-in wrappers do on Linux.
class OwnMessageThread final : public juce::Thread
{
public:
    OwnMessageThread() : juce::Thread (messageThreadName) {}

    ~OwnMessageThread() override { stop(); }

    // Blocks for up to ten seconds until run() has claimed the message thread, so the caller
    // usually returns only once messages are dispatched there.
    void start()
    {
        initialised.reset();
        startThread (Priority::high);
        initialised.wait (10000);
    }

    void stop()
    {
        signalThreadShouldExit();
        // A timeout of -1 waits without limit, so the loop has surely ended before the thread
        // object is destroyed.
        stopThread (-1);
    }

    void run() override
    {
        // From here on the framework treats this thread as its message thread, until stopOwnThread
        // gives the role back to the host's main thread.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        initialised.signal();

        std::vector<pollfd> fds;

        // Dispatching returns false only when nothing is ready, and only then does the thread
        // wait, so a busy queue is drained without sleeping in between.
        while (! threadShouldExit())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                waitForEvents (fds);
    }

private:
    // Sleeps until one of JUCE's descriptors (its message queue, the X display)
    // is ready, or 10 ms at most, so that descriptors registered meanwhile and a
    // request to stop are noticed soon.
    static void waitForEvents (std::vector<pollfd>& fds)
    {
        // The list is rebuilt for every wait because the framework may add or drop descriptors
        // between waits; the vector itself is reused.
        fds.clear();

        for (auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
            fds.push_back ({ fd, POLLIN, 0 });

        // With no descriptors there is nothing to poll, so a plain 10 ms sleep keeps the same
        // pace.
        if (fds.empty())
            juce::Thread::sleep (10);
        else
            ::poll (fds.data(), (nfds_t) fds.size(), 10);
    }

    juce::WaitableEvent initialised;
};
#endif

// JUCE is set up with the first plug-in instance and shut down with the last.
// While at least one instance's host drives the loop, JUCE's message thread is
// the host's main thread; otherwise OwnMessageThread is.
class JuceRuntime
{
public:
    static JuceRuntime& get()
    {
        // A function-local static: built on the first call with thread-safe initialisation and
        // destroyed when the module's statics are torn down.
        static JuceRuntime runtime;
        return runtime;
    }

    // Called on the host's main thread.
    void acquire (bool hostDrivesLoop)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // users counts all live instances; only the first creates the framework's GUI initialiser,
        // which later instances share.
        if (users++ == 0)
            juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();

        if (hostDrivesLoop)
        {
            // hostLoops counts instances whose host drives the loop. The first of them stops our
            // thread and makes the calling thread the message thread; later ones change nothing.
            if (hostLoops++ == 0)
                stopOwnThread();
        }
        else if (hostLoops == 0)
        {
            // While any host drives the loop, that host's thread serves every instance, so our
            // thread starts only when none does; startOwnThread does nothing when it already runs.
            startOwnThread();
        }
    }

    // For an instance that acquired with hostDrivesLoop but could not attach to the host after all.
    void detachHostLoop()
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // The guard keeps the count from going below zero on a call with no matching acquire.
        if (hostLoops > 0 && --hostLoops == 0)
            startOwnThread();
    }

    void release (bool hostDrivesLoop)
    {
        const std::lock_guard<std::mutex> lock (mutex);

        // A release with no matching acquire is ignored.
        if (users == 0)
            return;

        if (hostDrivesLoop && hostLoops > 0)
            --hostLoops;

        // For the last instance our thread is stopped before the initialiser is reset, so nothing
        // dispatches while the framework shuts down.
        if (--users == 0)
        {
            stopOwnThread();
            juceInitialiser.reset();
            return;
        }

        // With instance A driven by its host and B not: acquiring A gives hostLoops 1 and B starts
        // no thread; releasing A leaves users 1 and hostLoops 0, so our thread starts to serve B.
        if (hostLoops == 0)
            startOwnThread();
    }

private:
    JuceRuntime() = default;

    ~JuceRuntime()
    {
        // Only reached with instances the host never destroyed. The thread must
        // not outlive the module's code; JUCE itself is left alone this late.
       #if JUCE_LINUX || JUCE_BSD
        ownThread.reset();
       #endif
        (void) juceInitialiser.release();
    }

    void startOwnThread()
    {
       #if JUCE_LINUX || JUCE_BSD
        // At most one thread at a time: repeated calls leave a running thread alone.
        if (ownThread == nullptr)
        {
            ownThread = std::make_unique<OwnMessageThread>();
            ownThread->start();
        }
       #endif
    }

    // Stops our thread and makes the calling thread (the host's main thread) the message thread.
    void stopOwnThread()
    {
       #if JUCE_LINUX || JUCE_BSD
        ownThread.reset();
       #endif
        // This runs even when there was no thread to stop, so the caller always ends up as the
        // message thread; where OwnMessageThread is not built this is the only step.
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    std::mutex mutex;
    int users = 0;
    int hostLoops = 0;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
   #if JUCE_LINUX || JUCE_BSD
    std::unique_ptr<OwnMessageThread> ownThread;
   #endif
};

// Runs fn on JUCE's message thread and waits for it. fn must not throw.
template <typename Fn>
void callOnMessageThread (Fn&& fn)
{
    auto* mm = juce::MessageManager::getInstance();

    // Already on the message thread: the callable runs at once, here on the caller's stack.
    if (mm->isThisTheMessageThread())
    {
        fn();
        return;
    }

    using FnType = std::remove_reference_t<Fn>;
    // callFunctionOnMessageThread waits until the call has run, so handing it the address of fn,
    // which lives on this stack, holds; the captureless lambda casts the context back to the
    // callable's type.
    mm->callFunctionOnMessageThread ([] (void* context) -> void*
                                     {
                                         (*static_cast<FnType*> (context))();
                                         return nullptr;
                                     },
                                     (void*) &fn);
}

template <typename Extension>
const Extension* getHostExtension (const clap_host_t* host, const char* id)
{
    // A null host or one without get_extension offers no extensions; callers test the result for
    // null.
    if (host == nullptr || host->get_extension == nullptr)
        return nullptr;

    return static_cast<const Extension*> (host->get_extension (host, id));
}

bool equals (const char* a, const char* b)
{
    // Null on either side compares unequal, even when both are null.
    return a != nullptr && b != nullptr && std::strcmp (a, b) == 0;
}

void copyName (char (&dest)[CLAP_NAME_SIZE], const char* source)
{
    // strncpy leaves no terminator when the source fills the buffer, so the last byte is forced to
    // zero; longer names are cut to CLAP_NAME_SIZE - 1 characters.
    std::strncpy (dest, source, CLAP_NAME_SIZE - 1);
    dest[CLAP_NAME_SIZE - 1] = '\0';
}

//==============================================================================
// One plug-in instance
//==============================================================================

#if JUCE_LINUX || JUCE_BSD
using FdListener = juce::LinuxEventLoopInternal::Listener;
#else
// Gives ClapInstance the same listener base on platforms without the framework's Linux event loop;
// only there is the instance registered with that loop.
struct FdListener { virtual ~FdListener() = default; virtual void fdCallbacksChanged() = 0; };
#endif

// One plug-in instance: it owns the processor and its editor and turns host callbacks into
// processor and editor calls. The factory allocates it with new and the host's destroy callback
// deletes it, so the host's clap_plugin_t pointer is valid exactly that long.
class ClapInstance final : private juce::ComponentListener,
                           private FdListener
{
public:
    ClapInstance (const clap_host_t* hostIn, const PluginInfo& infoIn)
        : host (hostIn), info (infoIn)
    {
        plugin.desc = info.descriptor;
        // The callbacks below are captureless lambdas, which convert to plain C function pointers;
        // plugin_data is how each of them finds this instance again.
        plugin.plugin_data = this;
        plugin.init = [] (const clap_plugin_t* p) { auto* self = from (p); return self != nullptr && self->init(); };
        plugin.destroy = [] (const clap_plugin_t* p) { delete from (p); };
        plugin.activate = [] (const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames)
        {
            auto* self = from (p);
            return self != nullptr && self->activate (rate, minFrames, maxFrames);
        };
        plugin.deactivate = [] (const clap_plugin_t* p) { if (auto* self = from (p)) self->deactivate(); };
        // Processing may start only after a successful activate; stop_processing has nothing to
        // undo.
        plugin.start_processing = [] (const clap_plugin_t* p) { auto* self = from (p); return self != nullptr && self->active; };
        plugin.stop_processing = [] (const clap_plugin_t*) {};
        plugin.reset = [] (const clap_plugin_t* p) { if (auto* self = from (p)) self->reset(); };
        plugin.process = [] (const clap_plugin_t* p, const clap_process_t* process) -> clap_process_status
        {
            auto* self = from (p);
            return self != nullptr ? self->process (process) : CLAP_PROCESS_ERROR;
        };
        plugin.get_extension = [] (const clap_plugin_t* p, const char* id) -> const void*
        {
            auto* self = from (p);
            return self != nullptr ? self->getExtension (id) : nullptr;
        };
        // The host calls on_main_thread in answer to request_callback; runQueuedWork then does the
        // descriptor sync and resize requests queued elsewhere.
        plugin.on_main_thread = [] (const clap_plugin_t* p) { if (auto* self = from (p)) self->runQueuedWork(); };
    }

    ~ClapInstance() override
    {
        // An instance whose init failed or never ran holds no runtime share, processor or timer,
        // so there is nothing to undo.
        if (! initialised)
            return;

        // The editor goes first because the framework's editor refers to its processor; resources
        // are released before the processor is deleted, and the runtime share is returned last so
        // the framework is still up for every earlier step.
        destroyEditor();
        deactivate();

        callOnMessageThread ([this]() noexcept { processor.reset(); });

        if (hostDrivesLoop)
            detachFromHostLoop();

        JuceRuntime::get().release (hostDrivesLoop);
    }

    const clap_plugin_t* getClapPlugin() const noexcept { return &plugin; }

private:
    static ClapInstance* from (const clap_plugin_t* p) noexcept
    {
        return p != nullptr ? static_cast<ClapInstance*> (p->plugin_data) : nullptr;
    }

    //==============================================================================
    bool init()
    {
        if (initialised)
            return true;

        // The thread that calls init is taken as the host's main thread; isMainThread compares
        // against it from then on.
        mainThread = std::this_thread::get_id();

        hostGui = getHostExtension<clap_host_gui_t> (host, CLAP_EXT_GUI);
        hostLatency = getHostExtension<clap_host_latency_t> (host, CLAP_EXT_LATENCY);
        hostTimers = getHostExtension<clap_host_timer_support_t> (host, CLAP_EXT_TIMER_SUPPORT);
        hostFds = getHostExtension<clap_host_posix_fd_support_t> (host, CLAP_EXT_POSIX_FD_SUPPORT);

       #if JUCE_LINUX || JUCE_BSD
        // The host drives the loop only when it offers both timers and descriptor watching with
        // all their register and unregister calls; on other platforms this stays false.
        hostDrivesLoop = hostTimers != nullptr && hostTimers->register_timer != nullptr && hostTimers->unregister_timer != nullptr
                      && hostFds != nullptr && hostFds->register_fd != nullptr && hostFds->unregister_fd != nullptr;
       #endif

        // The share is taken before the processor exists, so the framework is initialised and the
        // message thread settled when createProcessor runs.
        JuceRuntime::get().acquire (hostDrivesLoop);

        callOnMessageThread ([this]() noexcept
        {
            try
            {
                // Created on the message thread; an empty createProcessor, a throw or a processor
                // refusing stereo all leave processor null.
                processor = info.createProcessor ? info.createProcessor() : nullptr;

                if (processor != nullptr && ! setStereoLayout())
                    processor.reset();
            }
            catch (...)
            {
                processor.reset();
            }
        });

        if (processor == nullptr)
        {
            // The share taken above is given back and hostDrivesLoop cleared, so nothing counts
            // this instance; init reports failure and the destructor will find nothing to undo.
            JuceRuntime::get().release (hostDrivesLoop);
            hostDrivesLoop = false;
            return false;
        }

        if (hostDrivesLoop && ! attachToHostLoop())
        {
            // Without a host timer the loop would not run, so our own thread takes over when no
            // other host drives the loop, and this instance carries on as one the host does not
            // drive.
            JuceRuntime::get().detachHostLoop();
            hostDrivesLoop = false;
        }

        initialised = true;
        return true;
    }

    bool setStereoLayout()
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::stereo());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());

        // setBusesLayout is only asked when the layout differs; a processor that cannot take
        // stereo in and out is refused.
        if (processor->getBusesLayout() != layout && ! processor->setBusesLayout (layout))
            return false;

        // Single precision, because process hands the processor only the host's 32-bit buffers.
        processor->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
        return true;
    }

    bool activate (double sampleRateIn, uint32_t, uint32_t maxFrames)
    {
        // The frame limit keeps a bogus maximum from asking for gigabytes.
        constexpr uint32_t largestBlock = 1u << 20;

        // A second activate without deactivate is refused, as are a non-finite or non-positive
        // rate and a zero maximum. largestBlock is 1,048,576 frames.
        if (processor == nullptr || active || ! std::isfinite (sampleRateIn) || sampleRateIn <= 0.0
            || maxFrames == 0 || maxFrames > largestBlock)
            return false;

        try
        {
            if (! setStereoLayout())
                return false;

            processor->setNonRealtime (false);
            // The processor is prepared for the host's maximum; process cuts any longer host block
            // into slices of this size.
            processor->setRateAndBufferSizeDetails (sampleRateIn, (int) maxFrames);
            processor->prepareToPlay (sampleRateIn, (int) maxFrames);

            // Two channels of maxFrames samples, used by process for any channel the host does not
            // supply.
            scratch.setSize (numChannels, (int) maxFrames, false, true, false);
            scratch.clear();
            // Room is reserved here, off the audio thread; process only clears the buffer and adds
            // nothing to it.
            midi.ensureSize (2048);
            midi.clear();
        }
        catch (...)
        {
            return false;
        }

        sampleRate = sampleRateIn;
        maxBlock = maxFrames;
        active = true;

        const auto latency = getLatency();

        // The host hears of latency only when it differs from what was last reported; a first
        // activation with a latency of 0 sends nothing.
        if (latency != reportedLatency)
        {
            reportedLatency = latency;

            if (hostLatency != nullptr && hostLatency->changed != nullptr)
                hostLatency->changed (host);
        }

        return true;
    }

    void deactivate()
    {
        if (! active)
            return;

        active = false;
        // releaseResources is the counterpart of the prepareToPlay in activate and is called once
        // per activation.
        processor->releaseResources();
    }

    void reset()
    {
        // Only while active, so the processor is never reset before it has been prepared.
        if (active)
            processor->reset();
    }

    //==============================================================================
    // Audio thread: nothing here allocates or waits.

    static float* const* channels32 (const clap_audio_buffer_t* buffer, uint32_t count, uint32_t& numChannels) noexcept
    {
        // Cleared first so that the caller sees zero channels on every null return.
        numChannels = 0;

        if (buffer == nullptr || count == 0 || buffer->data32 == nullptr)
            return nullptr;

        numChannels = buffer->channel_count;
        // A port with zero channels also gives null, the same as having no buffer at all.
        return numChannels > 0 ? buffer->data32 : nullptr;
    }

    static const float* sourceChannel (float* const* in, uint32_t numIn, uint32_t channel) noexcept
    {
        if (in == nullptr)
            return nullptr;

        if (channel < numIn)
            return in[channel];

        // With numIn 1, channel 1 reads in[0]; with two or more inputs a channel past them gets
        // null, and the callers write silence there.
        return numIn == 1 ? in[0] : nullptr;   // a mono input feeds both sides
    }

    clap_process_status process (const clap_process_t* p) noexcept
    {
        if (! active || p == nullptr)
            return CLAP_PROCESS_ERROR;

        const uint32_t numFrames = p->frames_count;

        // An empty block asks nothing of the processor and takes no lock.
        if (numFrames == 0)
            return CLAP_PROCESS_CONTINUE;

        uint32_t numIn = 0, numOut = 0;
        auto* in = channels32 (p->audio_inputs, p->audio_inputs_count, numIn);
        auto* out = channels32 (p->audio_outputs, p->audio_outputs_count, numOut);

        // A mask of 0 tells the host that no output channel holds a constant value.
        if (p->audio_outputs != nullptr && p->audio_outputs_count > 0)
            p->audio_outputs[0].constant_mask = 0;

        // With no 32-bit output the 64-bit copy runs; numOut is then 0, so the loops below write
        // nothing to the host and the processor works on scratch channels only.
        if (out == nullptr)
            passThrough64 (p);

        // The output carries the input (or silence where there is none); in place
        // when the host hands us the same buffers.
        for (uint32_t ch = 0; ch < numOut; ++ch)
        {
            auto* dest = out[ch];

            if (dest == nullptr)
                continue;

            if (auto* src = sourceChannel (in, numIn, ch))
            {
                // memmove because the host may hand input and output buffers that overlap.
                if (src != dest)
                    std::memmove (dest, src, sizeof (float) * numFrames);
            }
            else
            {
                std::memset (dest, 0, sizeof (float) * numFrames);
            }
        }

        // A try-lock never waits on the audio thread. When another thread holds the callback lock,
        // or the processor is suspended, the output keeps the plain input copied above.
        const juce::ScopedTryLock lock (processor->getCallbackLock());

        if (! lock.isLocked() || processor->isSuspended())
            return CLAP_PROCESS_CONTINUE;

        // The processor sees the output, in slices no longer than the activated
        // maximum. A channel the host did not give us comes from the scratch buffer.
        for (uint32_t start = 0; start < numFrames; start += maxBlock)
        {
            const auto sliceLength = std::min (maxBlock, numFrames - start);
            // Sized by the constant numChannels, so the array lives on the stack and nothing is
            // allocated.
            float* slice[numChannels];

            for (int ch = 0; ch < numChannels; ++ch)
            {
                auto* dest = (uint32_t) ch < numOut ? out[ch] : nullptr;

                if (dest != nullptr)
                {
                    slice[ch] = dest + start;
                    continue;
                }

                // A scratch channel is refilled on each slice from the input at the same offset,
                // so the processor sees the input there; what it writes there goes nowhere.
                slice[ch] = scratch.getWritePointer (ch);

                if (auto* src = sourceChannel (in, numIn, (uint32_t) ch))
                    std::memcpy (slice[ch], src + start, sizeof (float) * sliceLength);
                else
                    std::memset (slice[ch], 0, sizeof (float) * sliceLength);
            }

            // The buffer only points at these channels; no samples are copied.
            hostBuffer.setDataToReferTo (slice, numChannels, (int) sliceLength);
            // Cleared for each slice so the processor gets no events and whatever it added before
            // is dropped.
            midi.clear();
            processor->processBlock (hostBuffer, midi);
        }

        return CLAP_PROCESS_CONTINUE;
    }

    // A host that sends 64-bit buffers we never asked for still gets its audio through.
    static void passThrough64 (const clap_process_t* p) noexcept
    {
        // Only the first output port is handled, as in the 32-bit path.
        if (p->audio_outputs == nullptr || p->audio_outputs_count == 0)
            return;

        auto& output = p->audio_outputs[0];

        if (output.data64 == nullptr)
            return;

        const bool haveInput = p->audio_inputs != nullptr && p->audio_inputs_count > 0
                            && p->audio_inputs[0].data64 != nullptr;

        for (uint32_t ch = 0; ch < output.channel_count; ++ch)
        {
            auto* dest = output.data64[ch];

            if (dest == nullptr)
                continue;

            // An output channel with no matching 64-bit input channel is set to silence.
            const double* src = haveInput && ch < p->audio_inputs[0].channel_count ? p->audio_inputs[0].data64[ch] : nullptr;

            if (src == nullptr)
                std::memset (dest, 0, sizeof (double) * p->frames_count);
            else if (src != dest)
                std::memmove (dest, src, sizeof (double) * p->frames_count);
        }
    }

    //==============================================================================
    const void* getExtension (const char* id) const noexcept
    {
        // The tables are static and shared by every instance; their callbacks find the instance
        // through the plugin pointer the host passes.
        if (equals (id, CLAP_EXT_AUDIO_PORTS))      return &audioPortsExtension;
        if (equals (id, CLAP_EXT_STATE))            return &stateExtension;
        if (equals (id, CLAP_EXT_PARAMS))           return &paramsExtension;
        if (equals (id, CLAP_EXT_LATENCY))          return &latencyExtension;
        if (equals (id, CLAP_EXT_TAIL))             return &tailExtension;
        if (equals (id, CLAP_EXT_GUI))              return &guiExtension;
        if (equals (id, CLAP_EXT_TIMER_SUPPORT))    return &timerExtension;
        if (equals (id, CLAP_EXT_POSIX_FD_SUPPORT)) return &fdExtension;
        return nullptr;
    }

    uint32_t getLatency() const noexcept
    {
        // A negative latency from the processor is reported as 0.
        return processor != nullptr ? (uint32_t) std::max (0, processor->getLatencySamples()) : 0;
    }

    uint32_t getTail() const noexcept
    {
        if (processor == nullptr)
            return 0;

        const auto seconds = processor->getTailLengthSeconds();

        // Written as a negation so that NaN also gives 0.
        if (! (seconds > 0.0))
            return 0;

        const auto samples = seconds * sampleRate;
        // 1.5 s at 48000 Hz gives 72000; an infinite or huge tail gives the largest uint32. Before
        // the first activation sampleRate is 44100.
        return samples >= (double) std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                        : (uint32_t) std::ceil (samples);
    }

    bool saveState (const clap_ostream_t* stream)
    {
        if (processor == nullptr || stream == nullptr || stream->write == nullptr)
            return false;

        juce::MemoryBlock block;
        // The whole state is built in memory before anything is written.
        processor->getStateInformation (block);

        auto* data = static_cast<const char*> (block.getData());
        uint64_t written = 0;

        // The stream may take part of the data per call, so writing repeats until all is taken; a
        // return of zero or less fails the save instead of looping forever.
        while (written < block.getSize())
        {
            const auto n = stream->write (stream, data + written, block.getSize() - written);

            if (n <= 0)
                return false;

            written += (uint64_t) n;
        }

        return true;
    }

    bool loadState (const clap_istream_t* stream)
    {
        if (processor == nullptr)
            return false;

        // A missing stream or read function is treated as an empty state: success, with the
        // processor left as it was.
        if (stream == nullptr || stream->read == nullptr)
            return true;   // nothing to restore

        // Read straight into the block in large steps. A state far beyond
        // any real one is refused without reading it all, and so is a read
        // that claims more bytes than it was asked for: nothing past what was
        // asked is ever taken.
        constexpr size_t step = 256 * 1024;
        juce::MemoryBlock block;
        size_t size = 0;

        for (;;)
        {
            // Each ask is at most 256 KiB and never more than one byte past the limit: with 100
            // bytes of room left the ask is 101, so an oversized state is caught after at most
            // limit + 1 bytes.
            const auto ask = std::min (step, maxUntrustedTextBytes + 1 - size);
            block.ensureSize (size + ask, true);   // cleared: bytes a host claims but never wrote read as zeros

            const auto n = stream->read (stream, static_cast<char*> (block.getData()) + size, (uint64_t) ask);

            if (n < 0 || (uint64_t) n > (uint64_t) ask)
                return false;

            // A read of 0 marks the end of the stream.
            if (n == 0)
                break;

            size += (size_t) n;

            if (size > maxUntrustedTextBytes)
                return false;
        }

        // Drops the cleared spare capacity, so the block holds exactly the bytes read.
        block.setSize (size);

        // An empty state leaves the processor as it was; otherwise the size is at most 2 MiB and
        // fits the int parameter.
        if (block.getSize() > 0)
            processor->setStateInformation (block.getData(), (int) block.getSize());

        return true;
    }

    //==============================================================================
    // Host-driven message loop

    bool isMainThread() const noexcept { return std::this_thread::get_id() == mainThread; }

    bool attachToHostLoop()
    {
       #if JUCE_LINUX || JUCE_BSD
        // The host will call onTimer with this id; a refused registration leaves no id, so detach
        // has no timer to remove.
        if (! hostTimers->register_timer (host, hostTimerPeriodMs, &timerId))
        {
            timerId = CLAP_INVALID_ID;
            return false;
        }

        // Registering makes the framework report descriptor changes through fdCallbacksChanged;
        // the sync then hands the host the descriptors that exist now.
        juce::LinuxEventLoopInternal::registerLinuxEventLoopListener (*this);
        syncHostFds();
        return true;
       #else
        return false;
       #endif
    }

    void detachFromHostLoop()
    {
       #if JUCE_LINUX || JUCE_BSD
        // Undoes attachToHostLoop: the framework listener first, then every descriptor the host
        // was given, then the timer.
        juce::LinuxEventLoopInternal::deregisterLinuxEventLoopListener (*this);

        for (auto fd : registeredFds)
            hostFds->unregister_fd (host, fd);

        registeredFds.clear();

        // Only a timer that was registered is unregistered.
        if (timerId != CLAP_INVALID_ID)
            hostTimers->unregister_timer (host, timerId);

        timerId = CLAP_INVALID_ID;
       #endif
    }

    // Makes the host watch exactly the descriptors JUCE's run loop has.
    void syncHostFds()
    {
       #if JUCE_LINUX || JUCE_BSD
        auto wanted = juce::LinuxEventLoopInternal::getRegisteredFds();
        // Sorted so binary_search works on both lists; registeredFds is kept sorted by inserting
        // at upper_bound.
        std::sort (wanted.begin(), wanted.end());

        for (auto it = registeredFds.begin(); it != registeredFds.end();)
        {
            if (std::binary_search (wanted.begin(), wanted.end(), *it))
            {
                ++it;
                continue;
            }

            // A descriptor the framework no longer has is taken back from the host and forgotten.
            hostFds->unregister_fd (host, *it);
            it = registeredFds.erase (it);
        }

        // A descriptor the host refuses is not recorded, so the next sync tries it again.
        for (auto fd : wanted)
            if (! std::binary_search (registeredFds.begin(), registeredFds.end(), fd)
                && hostFds->register_fd (host, fd, CLAP_POSIX_FD_READ))
                registeredFds.insert (std::upper_bound (registeredFds.begin(), registeredFds.end(), fd), fd);
       #endif
    }

    void fdCallbacksChanged() override
    {
        // The framework may change its descriptors on any thread, while host calls belong on its
        // main thread; elsewhere a flag is set and the host asked to call back, and runQueuedWork
        // does the sync.
        if (isMainThread())
        {
            syncHostFds();
            return;
        }

        fdsChanged = true;
        requestMainThreadCallback();
    }

    void onTimer (clap_id id)
    {
        // Timers with other ids are ignored, and so is every timer once this instance no longer
        // drives the loop.
        if (! hostDrivesLoop || id != timerId)
            return;

        // Queued work first, so the host's descriptor set and size are current before the
        // framework's messages are dispatched.
        runQueuedWork();
        dispatchPendingMessages();
    }

    void onFd (int fd)
    {
       #if JUCE_LINUX || JUCE_BSD
        // Only on the thread that is the message thread, which is the host's main thread while the
        // host drives the loop.
        if (hostDrivesLoop && juce::MessageManager::existsAndIsCurrentThread())
            juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);
       #endif
    }

    static void dispatchPendingMessages()
    {
       #if JUCE_LINUX || JUCE_BSD
        // JUCE's loop may only ever run on one thread: the host's main thread,
        // which became the message thread when the host took the loop over.
        if (! juce::MessageManager::existsAndIsCurrentThread())
            return;

        // Bounded, so a flood of messages cannot keep the host's thread here.
        for (int i = 0; i < 64; ++i)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                break;
       #endif
    }

    void requestMainThreadCallback()
    {
        if (host != nullptr && host->request_callback != nullptr)
            host->request_callback (host);
    }

    // Work handed over from other threads, done on the host's main thread.
    void runQueuedWork()
    {
        // A call from another thread is ignored; the flags stay set and the next call on the main
        // thread picks them up.
        if (! isMainThread())
            return;

        if (fdsChanged.exchange (false) && hostDrivesLoop)
            syncHostFds();

        // Width sits in the high 32 bits and height in the low ones: 800 by 600 is (800 << 32) |
        // 600. exchange takes the latest request and clears it, and 0 means none.
        const auto size = pendingResize.exchange (0);

        if (size != 0 && hostGui != nullptr && hostGui->request_resize != nullptr)
            hostGui->request_resize (host, (uint32_t) (size >> 32), (uint32_t) size);
    }

    //==============================================================================
    // Editor. The host calls these on its main thread; JUCE's components live on
    // the message thread, which may be our own.

    static bool isSupportedApi (const char* api, bool isFloating) noexcept
    {
        // Only embedded X11 windows are offered; floating windows are refused.
        return equals (api, CLAP_WINDOW_API_X11) && ! isFloating;
    }

    bool createEditor (const char* api, bool isFloating)
    {
        // One editor per instance; a second create without destroy fails.
        if (processor == nullptr || editor != nullptr || ! isSupportedApi (api, isFloating))
            return false;

        callOnMessageThread ([this]() noexcept
        {
            try
            {
                // A processor without an editor leaves editor null, and create reports failure.
                if (! processor->hasEditor())
                    return;

                editor.reset (processor->createEditorIfNeeded());

                // The listener lets sizes the editor sets itself reach the host through
                // componentMovedOrResized.
                if (editor != nullptr)
                    editor->addComponentListener (this);
            }
            catch (...)
            {
                editor.reset();
            }
        });

        return editor != nullptr;
    }

    void destroyEditor()
    {
        if (editor == nullptr)
            return;

        // The listener is removed before the editor is deleted, so no callback reaches this
        // instance during deletion.
        callOnMessageThread ([this]() noexcept
        {
            editor->removeComponentListener (this);
            editor.reset();
        });

        // A resize queued for the old editor is dropped and never sent.
        pendingResize = 0;
    }

    bool getEditorSize (uint32_t* width, uint32_t* height)
    {
        if (editor == nullptr || width == nullptr || height == nullptr)
            return false;

        callOnMessageThread ([&]() noexcept
        {
            *width = (uint32_t) editor->getWidth();
            *height = (uint32_t) editor->getHeight();
        });

        return true;
    }

    bool canResize()
    {
        if (editor == nullptr)
            return false;

        bool resizable = false;
        callOnMessageThread ([&]() noexcept { resizable = editor->isResizable(); });
        return resizable;
    }

    bool getResizeHints (clap_gui_resize_hints_t* hints)
    {
        if (editor == nullptr || hints == nullptr)
            return false;

        callOnMessageThread ([&]() noexcept
        {
            const bool resizable = editor->isResizable();
            auto* constrainer = editor->getConstrainer();
            // A fixed ratio of 1.5 is reported as 1500 by 1000; without a constrainer or ratio
            // both are 0 and the aspect is not kept.
            const auto ratio = constrainer != nullptr ? constrainer->getFixedAspectRatio() : 0.0;

            hints->can_resize_horizontally = resizable;
            hints->can_resize_vertically = resizable;
            hints->preserve_aspect_ratio = resizable && ratio > 0.0;
            hints->aspect_ratio_width = ratio > 0.0 ? (uint32_t) std::lround (ratio * 1000.0) : 0;
            hints->aspect_ratio_height = ratio > 0.0 ? 1000u : 0;
        });

        return true;
    }

    // The nearest size the editor accepts. Message thread only.
    juce::Rectangle<int> constrainedSize (uint32_t width, uint32_t height) const
    {
        // Each side is capped at 32768 before the constrainer sees it, so host values past int
        // range never reach it.
        constexpr int largest = 1 << 15;
        juce::Rectangle<int> bounds (std::min<uint32_t> (width, largest), std::min<uint32_t> (height, largest));

        // An editor that cannot resize keeps its current size whatever the host asks.
        if (! editor->isResizable())
            return editor->getLocalBounds();

        if (auto* constrainer = editor->getConstrainer())
            constrainer->checkBounds (bounds, editor->getLocalBounds(), { largest, largest }, false, false, true, true);

        return bounds;
    }

    bool adjustSize (uint32_t* width, uint32_t* height)
    {
        if (editor == nullptr || width == nullptr || height == nullptr)
            return false;

        callOnMessageThread ([&]() noexcept
        {
            const auto bounds = constrainedSize (*width, *height);
            *width = (uint32_t) bounds.getWidth();
            *height = (uint32_t) bounds.getHeight();
        });

        return true;
    }

    bool setEditorSize (uint32_t width, uint32_t height)
    {
        if (editor == nullptr)
            return false;

        bool accepted = false;

        callOnMessageThread ([&]() noexcept
        {
            const auto bounds = constrainedSize (width, height);

            // set_size only takes a size the editor accepts exactly; any other size is refused and
            // the editor keeps its size.
            if ((uint32_t) bounds.getWidth() != width || (uint32_t) bounds.getHeight() != height)
                return;

            // While this is set, componentMovedOrResized sends nothing back to the host for a size
            // the host itself chose; the old value returns at scope exit.
            const juce::ScopedValueSetter<bool> fromHost (sizeFromHost, true);
            editor->setSize (bounds.getWidth(), bounds.getHeight());
            accepted = true;
        });

        return accepted;
    }

    bool setParent (const clap_window_t* window)
    {
        // window->x11 is the host's X window id; 0 or any other API is refused.
        if (editor == nullptr || window == nullptr || ! equals (window->api, CLAP_WINDOW_API_X11) || window->x11 == 0)
            return false;

        callOnMessageThread ([&]() noexcept
        {
            editor->setOpaque (true);
            // Given the host's window as native parent, the editor is embedded in it at its top
            // left corner.
            editor->addToDesktop (0, (void*) (uintptr_t) window->x11);
            editor->setTopLeftPosition (0, 0);
            editor->setVisible (true);
        });

        return true;
    }

    bool setVisible (bool shouldBeVisible)
    {
        if (editor == nullptr)
            return false;

        callOnMessageThread ([&]() noexcept { editor->setVisible (shouldBeVisible); });
        return true;
    }

    // The editor resized itself (its corner, or its own code): ask the host to follow.
    void componentMovedOrResized (juce::Component& component, bool, bool wasResized) override
    {
        // Moves, sizes the host set, and resizes of other components are ignored.
        if (! wasResized || sizeFromHost || &component != editor.get())
            return;

        const auto width = (uint32_t) component.getWidth();
        const auto height = (uint32_t) component.getHeight();

        // On the host's main thread the host is asked at once; elsewhere the size is packed and
        // sent from runQueuedWork.
        if (isMainThread())
        {
            if (hostGui != nullptr && hostGui->request_resize != nullptr)
                hostGui->request_resize (host, width, height);

            return;
        }

        // A newer size overwrites one not yet sent, so only the latest reaches the host.
        pendingResize = ((uint64_t) width << 32) | height;
        requestMainThreadCallback();
    }

    //==============================================================================
    static constexpr int numChannels = 2;

    const clap_host_t* host;
    // Held by reference, so the PluginInfo passed in must outlive the instance.
    const PluginInfo& info;
    clap_plugin_t plugin {};

    const clap_host_gui_t* hostGui = nullptr;
    const clap_host_latency_t* hostLatency = nullptr;
    const clap_host_timer_support_t* hostTimers = nullptr;
    const clap_host_posix_fd_support_t* hostFds = nullptr;

    bool initialised = false;
    bool hostDrivesLoop = false;
    std::thread::id mainThread;
    clap_id timerId = CLAP_INVALID_ID;
    std::vector<int> registeredFds;            // sorted
    // Set on any thread by fdCallbacksChanged and cleared only on the main thread by
    // runQueuedWork.
    std::atomic<bool> fdsChanged { false };
    std::atomic<uint64_t> pendingResize { 0 };

    std::unique_ptr<juce::AudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    bool sizeFromHost = false;

    bool active = false;
    // Only getTail reads it; it holds the default until the first activation.
    double sampleRate = 44100.0;
    // 0 until the first activation; process runs only while active, so the slice step is never 0.
    uint32_t maxBlock = 0;
    uint32_t reportedLatency = 0;
    juce::AudioBuffer<float> hostBuffer;       // refers to the host's (or scratch) data
    juce::AudioBuffer<float> scratch;
    juce::MidiBuffer midi;

    //==============================================================================
    static const clap_plugin_audio_ports_t audioPortsExtension;
    static const clap_plugin_state_t stateExtension;
    static const clap_plugin_params_t paramsExtension;
    static const clap_plugin_latency_t latencyExtension;
    static const clap_plugin_tail_t tailExtension;
    static const clap_plugin_gui_t guiExtension;
    static const clap_plugin_timer_support_t timerExtension;
    static const clap_plugin_posix_fd_support_t fdExtension;

    JUCE_DECLARE_NON_COPYABLE (ClapInstance)
};

//==============================================================================
const clap_plugin_audio_ports_t ClapInstance::audioPortsExtension
{
    [] (const clap_plugin_t* p, bool) -> uint32_t { return from (p) != nullptr ? 1 : 0; },
    [] (const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* portInfo)
    {
        // One port per direction, always at index 0.
        if (from (p) == nullptr || index != 0 || portInfo == nullptr)
            return false;

        portInfo->id = 0;
        copyName (portInfo->name, isInput ? "Main In" : "Main Out");
        portInfo->flags = CLAP_AUDIO_PORT_IS_MAIN;
        portInfo->channel_count = numChannels;
        portInfo->port_type = CLAP_PORT_STEREO;
        // Points at the port with id 0 on the other side, the main port, as the partner for
        // in-place processing.
        portInfo->in_place_pair = 0;
        return true;
    }
};

const clap_plugin_state_t ClapInstance::stateExtension
{
    [] (const clap_plugin_t* p, const clap_ostream_t* stream) { auto* self = from (p); return self != nullptr && self->saveState (stream); },
    [] (const clap_plugin_t* p, const clap_istream_t* stream) { auto* self = from (p); return self != nullptr && self->loadState (stream); }
};

// The processors served here have no host-automatable parameters.
const clap_plugin_params_t ClapInstance::paramsExtension
{
    [] (const clap_plugin_t*) -> uint32_t { return 0; },
    [] (const clap_plugin_t*, uint32_t, clap_param_info_t*) { return false; },
    [] (const clap_plugin_t*, clap_id, double*) { return false; },
    [] (const clap_plugin_t*, clap_id, double, char*, uint32_t) { return false; },
    [] (const clap_plugin_t*, clap_id, const char*, double*) { return false; },
    [] (const clap_plugin_t*, const clap_input_events_t*, const clap_output_events_t*) {}
};

const clap_plugin_latency_t ClapInstance::latencyExtension
{
    [] (const clap_plugin_t* p) -> uint32_t { auto* self = from (p); return self != nullptr ? self->getLatency() : 0; }
};

const clap_plugin_tail_t ClapInstance::tailExtension
{
    [] (const clap_plugin_t* p) -> uint32_t { auto* self = from (p); return self != nullptr ? self->getTail() : 0; }
};

const clap_plugin_gui_t ClapInstance::guiExtension
{
    // is_api_supported
    [] (const clap_plugin_t*, const char* api, bool isFloating) { return isSupportedApi (api, isFloating); },
    // get_preferred_api
    [] (const clap_plugin_t*, const char** api, bool* isFloating)
    {
        if (api != nullptr)        *api = CLAP_WINDOW_API_X11;
        if (isFloating != nullptr) *isFloating = false;
        // Reports success only when the host gave somewhere to put the API.
        return api != nullptr;
    },
    // create
    [] (const clap_plugin_t* p, const char* api, bool isFloating) { auto* self = from (p); return self != nullptr && self->createEditor (api, isFloating); },
    // destroy
    [] (const clap_plugin_t* p) { if (auto* self = from (p)) self->destroyEditor(); },
    // set_scale: JUCE picks the scale up from the display itself.
    [] (const clap_plugin_t*, double) { return false; },
    // get_size
    [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { auto* self = from (p); return self != nullptr && self->getEditorSize (w, h); },
    // can_resize
    [] (const clap_plugin_t* p) { auto* self = from (p); return self != nullptr && self->canResize(); },
    // get_resize_hints
    [] (const clap_plugin_t* p, clap_gui_resize_hints_t* hints) { auto* self = from (p); return self != nullptr && self->getResizeHints (hints); },
    // adjust_size
    [] (const clap_plugin_t* p, uint32_t* w, uint32_t* h) { auto* self = from (p); return self != nullptr && self->adjustSize (w, h); },
    // set_size
    [] (const clap_plugin_t* p, uint32_t w, uint32_t h) { auto* self = from (p); return self != nullptr && self->setEditorSize (w, h); },
    // set_parent
    [] (const clap_plugin_t* p, const clap_window_t* window) { auto* self = from (p); return self != nullptr && self->setParent (window); },
    // set_transient: only for floating windows, which we do not offer.
    [] (const clap_plugin_t*, const clap_window_t*) { return false; },
    // suggest_title: likewise.
    [] (const clap_plugin_t*, const char*) {},
    // show
    [] (const clap_plugin_t* p) { auto* self = from (p); return self != nullptr && self->setVisible (true); },
    // hide
    [] (const clap_plugin_t* p) { auto* self = from (p); return self != nullptr && self->setVisible (false); }
};

const clap_plugin_timer_support_t ClapInstance::timerExtension
{
    [] (const clap_plugin_t* p, clap_id id) { if (auto* self = from (p)) self->onTimer (id); }
};

const clap_plugin_posix_fd_support_t ClapInstance::fdExtension
{
    [] (const clap_plugin_t* p, int fd, clap_posix_fd_flags_t) { if (auto* self = from (p)) self->onFd (fd); }
};

//==============================================================================
// Factory
//==============================================================================

const clap_plugin_factory_t pluginFactory
{
    [] (const clap_plugin_factory_t*) -> uint32_t { return getPluginInfo().descriptor != nullptr ? 1 : 0; },

    [] (const clap_plugin_factory_t*, uint32_t index) -> const clap_plugin_descriptor_t*
    {
        // Only index 0, the one plug-in this module serves.
        return index == 0 ? getPluginInfo().descriptor : nullptr;
    },

    [] (const clap_plugin_factory_t*, const clap_host_t* host, const char* pluginId) -> const clap_plugin_t*
    {
        const auto& info = getPluginInfo();

        // The id must name this plug-in, and there must be a way to create its processor.
        if (info.descriptor == nullptr || ! info.createProcessor || ! equals (pluginId, info.descriptor->id))
            return nullptr;

        // Hosts whose CLAP version is not compatible get nothing.
        if (host == nullptr || ! clap_version_is_compatible (host->clap_version))
            return nullptr;

        try
        {
            // The constructor only fills in the callbacks; the host must still call init. The
            // instance lives until the host's destroy deletes it, and a failed allocation gives
            // null.
            return (new ClapInstance (host, info))->getClapPlugin();
        }
        catch (...)
        {
            return nullptr;
        }
    }
};

std::mutex entryMutex;
int entryUsers = 0;
std::string modulePath;

} // namespace

//==============================================================================
bool entryInit (const char* pluginPath)
{
    const std::lock_guard<std::mutex> lock (entryMutex);

    // The host may call init more than once; only the first call records the path, and it is kept
    // until the matching last deinit.
    if (entryUsers++ == 0)
        modulePath = pluginPath != nullptr ? pluginPath : "";

    // Always succeeds; the framework is set up later, with the first instance.
    return true;
}

void entryDeinit()
{
    const std::lock_guard<std::mutex> lock (entryMutex);

    if (entryUsers > 0 && --entryUsers == 0)
        modulePath.clear();
}

const void* entryGetFactory (const char* factoryId)
{
    // Only the plug-in factory is offered; every other factory id gets null.
    return equals (factoryId, CLAP_PLUGIN_FACTORY_ID) ? &pluginFactory : nullptr;
}

} // namespace suite_clap
