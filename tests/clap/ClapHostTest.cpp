// A small CLAP host: loads Kestrum.clap with dlopen and checks what a real host
// relies on, through the plain C ABI only.

#include "platform/clap/clap_abi.h"
#include "platform/clap/ClapPluginWrapper.h"
#include "tests/AllocationWatch.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
//==============================================================================
// The module

struct ClapModule
{
    // The dlopen handle, kept open across all tests so they can look up symbols in it; it is
    // closed once by UnloadModuleAtExit.
    void* handle = nullptr;
    const clap_plugin_entry_t* entry = nullptr;

    // One shared instance, so the library is opened once per process and reused by every test's
    // SetUp.
    static ClapModule& get()
    {
        static ClapModule module;
        return module;
    }

    bool load()
    {
        // Already loaded: a later SetUp reuses the same handle instead of opening the library
        // again.
        if (entry != nullptr)
            return true;

        // RTLD_NOW resolves every symbol at load time, so an unresolved dependency fails here,
        // with a dlerror message, and not partway through a test.
        handle = dlopen (KESTRUM_CLAP_PATH, RTLD_NOW | RTLD_LOCAL);

        if (handle != nullptr)
            entry = static_cast<const clap_plugin_entry_t*> (dlsym (handle, "clap_entry"));

        // False when either dlopen or the clap_entry lookup fails; SetUp prints dlerror() to show
        // the reason.
        return entry != nullptr;
    }

    void unload()
    {
        if (handle != nullptr)
            dlclose (handle);

        // Cleared so that a later load() would open the library afresh.
        handle = nullptr;
        entry = nullptr;
    }
};

// Runs once after every test has finished, so the library stays loaded for the whole run.
class UnloadModuleAtExit : public ::testing::Environment
{
public:
    void TearDown() override { ClapModule::get().unload(); }
};

// Registered during static initialisation; gtest takes ownership of the environment object, and
// the pointer is kept only so that the call runs.
const auto* const unloadAtExit = ::testing::AddGlobalTestEnvironment (new UnloadModuleAtExit);

//==============================================================================
// Threads of this process, by the name the OS shows.

int countThreadsNamed (const std::string& name)
{
    int count = 0;

    // Each entry under /proc/self/task is one thread of this process, and its comm file holds the
    // name the kernel shows for it.
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* item = readdir (dir))
        {
            // Skips the . and .. entries; thread entries are numeric ids.
            if (item->d_name[0] == '.')
                continue;

            // If a thread exits between readdir and this open, the stream fails, getline leaves
            // the name empty, and that thread is not counted.
            std::ifstream comm (std::string ("/proc/self/task/") + item->d_name + "/comm");
            std::string threadName;
            std::getline (comm, threadName);

            if (threadName == name)
                ++count;
        }

        closedir (dir);
    }

    return count;
}

// Threads started from the message thread carry its name for a moment, until
// they name themselves, so the count is given a little while to settle.
int settledCountOfMessageThreads (int expected)
{
    int count = countThreadsNamed (suite_clap::messageThreadName);

    // Polls for up to about one second (100 tries, 10 ms apart) and returns the last count, so a
    // count that never settles still reaches the EXPECT and shows there.
    for (int i = 0; i < 100 && count != expected; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        count = countThreadsNamed (suite_clap::messageThreadName);
    }

    return count;
}

//==============================================================================
// The host side

struct TestHost
{
    // offerRunLoop decides whether the plug-in sees the timer, POSIX fd and GUI host extensions;
    // without them, the plug-in has to run its own message thread.
    explicit TestHost (bool offerRunLoop) : offersRunLoop (offerRunLoop)
    {
        host.clap_version = CLAP_VERSION;
        // host_data carries this object to each static callback below, so a TestHost must stay at
        // one address while any plug-in holds its host.
        host.host_data = this;
        host.name = "Kestrum test host";
        host.vendor = "Harnwick";
        host.url = "";
        host.version = "1.0";
        // Hands out the extension tables only when a run loop is offered; an unknown id or a null
        // id gives nullptr.
        host.get_extension = [] (const clap_host_t* h, const char* id) -> const void*
        {
            auto& self = *static_cast<TestHost*> (h->host_data);

            if (! self.offersRunLoop || id == nullptr)
                return nullptr;

            if (std::strcmp (id, CLAP_EXT_TIMER_SUPPORT) == 0)    return &self.timerSupport;
            if (std::strcmp (id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &self.fdSupport;
            if (std::strcmp (id, CLAP_EXT_GUI) == 0)              return &self.gui;
            return nullptr;
        };
        host.request_restart = [] (const clap_host_t*) {};
        host.request_process = [] (const clap_host_t*) {};
        // An atomic counter, since a plug-in may request a callback from any thread.
        host.request_callback = [] (const clap_host_t* h) { ++static_cast<TestHost*> (h->host_data)->callbackRequests; };

        // Ids start at 7 and only go up, never reused, so the plug-in has to keep the id it is
        // given and cannot assume 0.
        timerSupport.register_timer = [] (const clap_host_t* h, uint32_t periodMs, clap_id* id)
        {
            auto& self = from (h);
            self.checkMainThread();
            *id = self.nextTimerId++;
            self.timers.push_back ({ *id, periodMs });
            return true;
        };
        timerSupport.unregister_timer = [] (const clap_host_t* h, clap_id id)
        {
            auto& self = from (h);
            self.checkMainThread();
            // An id that is not registered reports false, so unregistering the same timer twice
            // shows up as a failure the second time.
            const auto it = std::find_if (self.timers.begin(), self.timers.end(), [id] (auto& t) { return t.first == id; });

            if (it == self.timers.end())
                return false;

            self.timers.erase (it);
            return true;
        };

        fdSupport.register_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t flags)
        {
            auto& self = from (h);
            self.checkMainThread();
            // Accepts only a non-negative descriptor with the read flag that is not already
            // registered; insert().second is false for a duplicate.
            return fd >= 0 && (flags & CLAP_POSIX_FD_READ) != 0 && self.fds.insert (fd).second;
        };
        fdSupport.modify_fd = [] (const clap_host_t* h, int fd, clap_posix_fd_flags_t)
        {
            // Only reports whether the fd is known; flags are not stored, because runLoopOnce
            // polls every registered fd for reading.
            return from (h).fds.count (fd) == 1;
        };
        fdSupport.unregister_fd = [] (const clap_host_t* h, int fd)
        {
            auto& self = from (h);
            self.checkMainThread();
            // erase returns the number of elements removed, so this is true only for a registered
            // fd.
            return self.fds.erase (fd) == 1;
        };

        // The GUI host callbacks grant every request and do nothing else.
        gui.resize_hints_changed = [] (const clap_host_t*) {};
        gui.request_resize = [] (const clap_host_t*, uint32_t, uint32_t) { return true; };
        gui.request_show = [] (const clap_host_t*) { return true; };
        gui.request_hide = [] (const clap_host_t*) { return true; };
        gui.closed = [] (const clap_host_t*, bool) {};
    }

    static TestHost& from (const clap_host_t* h) { return *static_cast<TestHost*> (h->host_data); }

    // Records the call instead of failing at once, so each test can check callsOffMainThread at
    // its end.
    void checkMainThread()
    {
        if (std::this_thread::get_id() != mainThread)
            ++callsOffMainThread;
    }

    // What a host's run loop does: a timer tick, then a callback for each ready descriptor.
    void runLoopOnce (const clap_plugin_t* plugin)
    {
        // Both extensions are fetched on every pass; only tests whose host offers a run loop call
        // this, and they use it with plug-ins that registered timers or fds.
        auto* timer = static_cast<const clap_plugin_timer_support_t*> (plugin->get_extension (plugin, CLAP_EXT_TIMER_SUPPORT));
        auto* fdCallbacks = static_cast<const clap_plugin_posix_fd_support_t*> (plugin->get_extension (plugin, CLAP_EXT_POSIX_FD_SUPPORT));

        // Iterates over a copy, because on_timer may register or unregister timers, which would
        // invalidate iterators into the live vector.
        for (auto& t : std::vector<std::pair<clap_id, uint32_t>> (timers))
            timer->on_timer (plugin, t.first);

        // Only descriptors that poll reports readable get on_fd, so an empty readableFds after a
        // few passes shows that the plug-in drained them.
        for (auto fd : readableFds())
            fdCallbacks->on_fd (plugin, fd, CLAP_POSIX_FD_READ);
    }

    std::vector<int> readableFds() const
    {
        std::vector<pollfd> pfds;

        for (auto fd : fds)
            pfds.push_back ({ fd, POLLIN, 0 });

        std::vector<int> ready;

        // A zero timeout makes poll a check that does not block; with no registered fds the call
        // is skipped.
        if (! pfds.empty() && poll (pfds.data(), pfds.size(), 0) > 0)
            for (auto& p : pfds)
                if ((p.revents & POLLIN) != 0)
                    ready.push_back (p.fd);

        return ready;
    }

    bool offersRunLoop;
    // Captured at construction: the test thread, which plays the host's main thread.
    std::thread::id mainThread = std::this_thread::get_id();
    clap_host_t host {};
    clap_host_timer_support_t timerSupport {};
    clap_host_posix_fd_support_t fdSupport {};
    clap_host_gui_t gui {};

    clap_id nextTimerId = 7;
    std::vector<std::pair<clap_id, uint32_t>> timers;   // id, period
    std::set<int> fds;
    int callsOffMainThread = 0;
    std::atomic<int> callbackRequests { 0 };
};

//==============================================================================
// Audio

struct StereoBlock
{
    // The vectors are sized once here, so the raw pointers into them stay valid; a copy of a
    // StereoBlock would point at the original's samples.
    explicit StereoBlock (uint32_t numFrames) : left (numFrames), right (numFrames)
    {
        pointers[0] = left.data();
        pointers[1] = right.data();
        buffer.data32 = pointers;
        buffer.channel_count = 2;
    }

    // The same seed always gives the same samples, which is how a test builds an expected block to
    // compare against.
    void fillWithNoise (uint32_t seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);

        // Left is filled before right from one generator, so two blocks seeded alike match sample
        // for sample.
        for (auto& s : left)  s = dist (rng);
        for (auto& s : right) s = dist (rng);
    }

    void fill (float value)
    {
        std::fill (left.begin(), left.end(), value);
        std::fill (right.begin(), right.end(), value);
    }

    // memcmp compares bit patterns, so the pass-through must be bit-exact: -0.0 differs from 0.0,
    // while identical NaNs match.
    bool sameAs (const StereoBlock& other) const
    {
        return left.size() == other.left.size()
            && std::memcmp (left.data(), other.left.data(), left.size() * sizeof (float)) == 0
            && std::memcmp (right.data(), other.right.data(), right.size() * sizeof (float)) == 0;
    }

    // Float comparison, so -0.0 counts as silent here.
    bool isSilent() const
    {
        return std::all_of (left.begin(), left.end(), [] (float s) { return s == 0.0f; })
            && std::all_of (right.begin(), right.end(), [] (float s) { return s == 0.0f; });
    }

    std::vector<float> left, right;
    float* pointers[2] {};
    clap_audio_buffer_t buffer {};
};

// An input event list that is always empty: size returns 0 and get returns nullptr.
const clap_input_events_t noInputEvents { nullptr,
                                          [] (const clap_input_events_t*) -> uint32_t { return 0; },
                                          [] (const clap_input_events_t*, uint32_t) -> const clap_event_header_t* { return nullptr; } };

// Refuses every pushed event by returning false.
const clap_output_events_t noOutputEvents { nullptr, [] (const clap_output_events_t*, const clap_event_header_t*) { return false; } };

// Builds a process call with at most one port each way; a null in or out gives a count of 0 for
// that side, which tests use to leave out a port.
clap_process_t makeProcess (uint32_t numFrames, const clap_audio_buffer_t* in, clap_audio_buffer_t* out)
{
    clap_process_t p {};
    // A steady_time of -1 tells the plug-in that no steady sample clock is available.
    p.steady_time = -1;
    p.frames_count = numFrames;
    p.audio_inputs = in;
    p.audio_outputs = out;
    p.audio_inputs_count = in != nullptr ? 1 : 0;
    p.audio_outputs_count = out != nullptr ? 1 : 0;
    p.in_events = &noInputEvents;
    p.out_events = &noOutputEvents;
    return p;
}

//==============================================================================
// An X11 window to embed the editor in, through libX11 loaded at run time so
// that the test links nothing but the C library.

struct XWindow
{
    using Display = void;
    using Window = unsigned long;

    // The window stays closed (isOpen false) when DISPLAY is unset, libX11 cannot be loaded, or
    // the display does not open; the embedding tests then skip.
    XWindow (unsigned width, unsigned height)
    {
        // The assignment inside the condition keeps the library handle for the destructor to
        // close.
        if (std::getenv ("DISPLAY") == nullptr || (lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) == nullptr)
            return;

        openDisplay    = reinterpret_cast<Display* (*) (const char*)> (dlsym (lib, "XOpenDisplay"));
        defaultScreen  = reinterpret_cast<int (*) (Display*)> (dlsym (lib, "XDefaultScreen"));
        rootWindow     = reinterpret_cast<Window (*) (Display*, int)> (dlsym (lib, "XRootWindow"));
        createWindow   = reinterpret_cast<Window (*) (Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long)> (dlsym (lib, "XCreateSimpleWindow"));
        mapWindow      = reinterpret_cast<int (*) (Display*, Window)> (dlsym (lib, "XMapWindow"));
        sync           = reinterpret_cast<int (*) (Display*, int)> (dlsym (lib, "XSync"));
        queryTree      = reinterpret_cast<int (*) (Display*, Window, Window*, Window*, Window**, unsigned*)> (dlsym (lib, "XQueryTree"));
        getGeometry    = reinterpret_cast<int (*) (Display*, Window, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*)> (dlsym (lib, "XGetGeometry"));
        xFree          = reinterpret_cast<int (*) (void*)> (dlsym (lib, "XFree"));
        destroyWindow  = reinterpret_cast<int (*) (Display*, Window)> (dlsym (lib, "XDestroyWindow"));
        closeDisplay   = reinterpret_cast<int (*) (Display*)> (dlsym (lib, "XCloseDisplay"));
        auto internAtom = reinterpret_cast<unsigned long (*) (Display*, const char*, int)> (dlsym (lib, "XInternAtom"));

        if (openDisplay == nullptr || closeDisplay == nullptr || internAtom == nullptr || (display = openDisplay (nullptr)) == nullptr)
            return;

        // A desktop's window manager has these atoms in place; a bare Xvfb does not, and
        // JUCE 7 sets window properties with them without checking.
        for (auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                            "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE",
                            "_NET_WM_STATE_HIDDEN", "_NET_WM_ALLOWED_ACTIONS", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS" })
            internAtom (display, name, 0);

        // A window with no border, made as a child of the default screen's root window at the
        // requested size, to act as the host's parent window for the editor.
        window = createWindow (display, rootWindow (display, defaultScreen (display)), 0, 0, width, height, 0, 0, 0);
        mapWindow (display, window);
        // XSync with discard false waits until the server has created and mapped the window, so
        // the plug-in can embed into it at once.
        sync (display, 0);
    }

    ~XWindow()
    {
        if (display != nullptr)
        {
            destroyWindow (display, window);
            closeDisplay (display);
        }

        if (lib != nullptr)
            dlclose (lib);
    }

    // Both are needed: childSize queries this window on this display.
    bool isOpen() const { return display != nullptr && window != 0; }

    // Size of the first child window (the embedded editor), or 0x0 when there is none.
    std::pair<unsigned, unsigned> childSize()
    {
        // Syncs first, so the server has applied the plug-in's latest embedding or resize before
        // the tree is read.
        sync (display, 0);

        Window root = 0, parent = 0, *children = nullptr;
        unsigned numChildren = 0;
        std::pair<unsigned, unsigned> size { 0, 0 };

        // XQueryTree returns nonzero on success and lists children in stacking order from the
        // bottom, so children[0] is the editor when the editor is the only child.
        if (queryTree (display, window, &root, &parent, &children, &numChildren) != 0 && numChildren > 0)
        {
            int x = 0, y = 0;
            unsigned w = 0, h = 0, border = 0, depth = 0;

            if (getGeometry (display, children[0], &root, &x, &y, &w, &h, &border, &depth) != 0)
                size = { w, h };
        }

        // Xlib allocates the children array, and XFree releases it even when the geometry query
        // failed.
        if (children != nullptr)
            xFree (children);

        return size;
    }

    void* lib = nullptr;
    Display* display = nullptr;
    Window window = 0;

    Display* (*openDisplay) (const char*) = nullptr;
    int (*defaultScreen) (Display*) = nullptr;
    Window (*rootWindow) (Display*, int) = nullptr;
    Window (*createWindow) (Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long) = nullptr;
    int (*mapWindow) (Display*, Window) = nullptr;
    int (*sync) (Display*, int) = nullptr;
    int (*queryTree) (Display*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
    int (*getGeometry) (Display*, Window, Window*, int*, int*, unsigned*, unsigned*, unsigned*, unsigned*) = nullptr;
    int (*xFree) (void*) = nullptr;
    int (*destroyWindow) (Display*, Window) = nullptr;
    int (*closeDisplay) (Display*) = nullptr;
};

//==============================================================================

class KestrumClap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // dlerror gives the loader's reason when the library or its entry point is missing.
        ASSERT_TRUE (ClapModule::get().load()) << dlerror();
        entry = ClapModule::get().entry;

        // init runs in every SetUp and deinit in every TearDown, so each test gets its own init
        // and deinit cycle on the one loaded module.
        ASSERT_TRUE (entry->init (KESTRUM_CLAP_PATH));
        // Only the plug-in factory is requested here; other factory ids are checked to return
        // null.
        factory = static_cast<const clap_plugin_factory_t*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
        ASSERT_NE (factory, nullptr);
    }

    void TearDown() override
    {
        // If loading failed, entry stays null and there is nothing to deinit.
        if (entry != nullptr)
            entry->deinit();
    }

    // Returns nullptr when either creation or init fails; a plug-in whose init failed is destroyed
    // here, so callers only ever get a usable instance.
    const clap_plugin_t* createAndInit (TestHost& host)
    {
        auto* plugin = factory->create_plugin (factory, &host.host, "com.harnwick.kestrum");

        if (plugin != nullptr && ! plugin->init (plugin))
        {
            plugin->destroy (plugin);
            return nullptr;
        }

        return plugin;
    }

    template <typename Extension>
    static const Extension* extension (const clap_plugin_t* plugin, const char* id)
    {
        return static_cast<const Extension*> (plugin->get_extension (plugin, id));
    }

    const clap_plugin_entry_t* entry = nullptr;
    const clap_plugin_factory_t* factory = nullptr;
};

//==============================================================================
TEST_F (KestrumClap, ModuleExportsOnlyTheEntry)
{
    EXPECT_EQ (entry->clap_version.major, 1u);
    // Two mangled C++ symbol names must not resolve in the module, so these internals are not
    // exported beside clap_entry.
    EXPECT_EQ (dlsym (ClapModule::get().handle, "_ZN10suite_clap13getPluginInfoEv"), nullptr);
    EXPECT_EQ (dlsym (ClapModule::get().handle, "_ZN10suite_clap9entryInitEPKc"), nullptr);
    // An unknown factory id and a null id both give nullptr.
    EXPECT_EQ (entry->get_factory ("clap.preset-discovery-factory"), nullptr);
    EXPECT_EQ (entry->get_factory (nullptr), nullptr);
}

TEST_F (KestrumClap, FactoryDescribesKestrum)
{
    // Exactly one plug-in, so index 1 is past the end and must give nullptr.
    ASSERT_EQ (factory->get_plugin_count (factory), 1u);
    EXPECT_EQ (factory->get_plugin_descriptor (factory, 1), nullptr);

    auto* d = factory->get_plugin_descriptor (factory, 0);
    ASSERT_NE (d, nullptr);

    EXPECT_EQ (d->clap_version.major, 1u);
    EXPECT_EQ (d->clap_version.minor, 2u);
    EXPECT_EQ (d->clap_version.revision, 0u);
    EXPECT_STREQ (d->id, "com.harnwick.kestrum");
    EXPECT_STREQ (d->name, "Kestrum");
    EXPECT_STREQ (d->vendor, "Harnwick");
    EXPECT_STREQ (d->url, "https://www.harnwick.com");
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");
    EXPECT_STREQ (d->version, "1.01.09");
    EXPECT_STREQ (d->description, "Kestrum");

    ASSERT_NE (d->features, nullptr);
    // features is a null-terminated array, so the slot after the last feature must be nullptr.
    EXPECT_STREQ (d->features[0], "audio-effect");
    EXPECT_STREQ (d->features[1], "analyzer");
    EXPECT_EQ (d->features[2], nullptr);
}

TEST_F (KestrumClap, FactoryCreatesOnlyForItsOwnIdAndAUsableHost)
{
    TestHost host (false);

    // Near misses of the id (longer, a prefix, different case, empty) are all refused, so the id
    // must match exactly, case included.
    for (const char* id : { "com.harnwick.kestrum2", "com.harnwick.kestru", "COM.HARNWICK.KESTRUM", "" })
        EXPECT_EQ (factory->create_plugin (factory, &host.host, id), nullptr) << id;

    EXPECT_EQ (factory->create_plugin (factory, &host.host, nullptr), nullptr);
    // A null host is refused at creation.
    EXPECT_EQ (factory->create_plugin (factory, nullptr, "com.harnwick.kestrum"), nullptr);

    TestHost draftHost (false);
    // A host that reports major version 0 is not compatible with CLAP 1, so creation is refused.
    draftHost.host.clap_version = { 0, 19, 0 };
    EXPECT_EQ (factory->create_plugin (factory, &draftHost.host, "com.harnwick.kestrum"), nullptr);

    // Created and destroyed without init, as a host may do.
    auto* plugin = factory->create_plugin (factory, &host.host, "com.harnwick.kestrum");
    ASSERT_NE (plugin, nullptr);
    // desc must be the very descriptor the factory hands out: the pointers are compared.
    EXPECT_EQ (plugin->desc, factory->get_plugin_descriptor (factory, 0));
    plugin->destroy (plugin);
}

TEST_F (KestrumClap, ExtensionsDescribeAStereoEffectWithoutParametersOrState)
{
    TestHost host (false);
    auto* plugin = createAndInit (host);
    ASSERT_NE (plugin, nullptr);

    auto* ports = extension<clap_plugin_audio_ports_t> (plugin, CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE (ports, nullptr);

    for (bool isInput : { true, false })
    {
        // One port each way; the loop runs the same checks for input and then for output.
        ASSERT_EQ (ports->count (plugin, isInput), 1u);

        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports->get (plugin, 0, isInput, &info));
        EXPECT_EQ (info.id, 0u);
        EXPECT_STREQ (info.name, isInput ? "Main In" : "Main Out");
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_EQ (info.flags, (uint32_t) CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        // The value 0 names the port with id 0 on the other side as this port's in-place partner;
        // in-place processing is tested below.
        EXPECT_EQ (info.in_place_pair, 0u);

        EXPECT_FALSE (ports->get (plugin, 1, isInput, &info));
        // A null info pointer is refused even for a valid index.
        EXPECT_FALSE (ports->get (plugin, 0, isInput, nullptr));
    }

    auto* latency = extension<clap_plugin_latency_t> (plugin, CLAP_EXT_LATENCY);
    auto* tail = extension<clap_plugin_tail_t> (plugin, CLAP_EXT_TAIL);
    auto* params = extension<clap_plugin_params_t> (plugin, CLAP_EXT_PARAMS);
    ASSERT_TRUE (latency != nullptr && tail != nullptr && params != nullptr);
    EXPECT_EQ (latency->get (plugin), 0u);
    EXPECT_EQ (tail->get (plugin), 0u);
    EXPECT_EQ (params->count (plugin), 0u);

    clap_param_info_t paramInfo {};
    double value = 0.0;
    EXPECT_FALSE (params->get_info (plugin, 0, &paramInfo));
    EXPECT_FALSE (params->get_value (plugin, 0, &value));
    // With no parameters, flush has nothing to apply and only has to return.
    params->flush (plugin, &noInputEvents, &noOutputEvents);

    auto* state = extension<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);
    ASSERT_NE (state, nullptr);

    std::string saved;
    // The write callback appends to the string given as ctx and reports every byte as written.
    clap_ostream_t out { &saved, [] (const clap_ostream_t* s, const void* data, uint64_t size) -> int64_t
    {
        static_cast<std::string*> (s->ctx)->append (static_cast<const char*> (data), size);
        return (int64_t) size;
    } };
    EXPECT_TRUE (state->save (plugin, &out));
    // With no parameters there is nothing to save, so the state is zero bytes long.
    EXPECT_TRUE (saved.empty());

    // A stream that reports end at once: loading an empty state succeeds.
    clap_istream_t in { nullptr, [] (const clap_istream_t*, void*, uint64_t) -> int64_t { return 0; } };
    EXPECT_TRUE (state->load (plugin, &in));

    auto* gui = extension<clap_plugin_gui_t> (plugin, CLAP_EXT_GUI);
    ASSERT_NE (gui, nullptr);
    EXPECT_TRUE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, false));
    // A floating window is refused; only an embedded X11 editor is offered.
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui->is_api_supported (plugin, CLAP_WINDOW_API_WAYLAND, false));
    EXPECT_FALSE (gui->is_api_supported (plugin, nullptr, false));

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui->get_preferred_api (plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    EXPECT_EQ (plugin->get_extension (plugin, "clap.note-ports"), nullptr);
    // Note ports are not provided, and a null id gives nullptr.
    EXPECT_EQ (plugin->get_extension (plugin, nullptr), nullptr);

    plugin->destroy (plugin);
}

// A host's state stream: it serves its bytes at most `most` at a time, and a
// misbehaving one (extra > 0) reports `extra` bytes more than it was asked for.
struct StateStream
{
    // Filled from a fixed seed, so the same bytes come back on every run.
    std::string bytes;
    // The maximum value means there is no limit on each read; a small value forces many short
    // reads.
    uint64_t most = std::numeric_limits<uint64_t>::max();
    int64_t extra = 0;
    size_t position = 0;
    // Each requested size, in order, so a test can count the reads and check how large they were.
    std::vector<uint64_t> asked;

    explicit StateStream (size_t size) : bytes (size, '\0')
    {
        std::mt19937 random (7);
        for (auto& b : bytes)
            b = (char) (random() & 0xff);
    }

    clap_istream_t stream { this, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
    {
        auto& self = *static_cast<StateStream*> (s->ctx);
        self.asked.push_back (size);
        // n is the smallest of the size asked for, the limit on each read and the bytes left; at
        // the end of the data it is 0.
        const auto n = std::min ({ size, self.most, (uint64_t) (self.bytes.size() - self.position) });
        std::memcpy (buffer, self.bytes.data() + self.position, n);
        self.position += n;
        // The end is reported as 0 even by a lying stream, so only reads that delivered data are
        // overstated.
        if (n == 0)
            return 0;
        // A lying stream returns more than it was asked for: asked for 4096 with extra 1, it
        // returns 4097; an honest one returns n.
        return self.extra > 0 ? (int64_t) size + self.extra : (int64_t) n;
    } };
};

// The state load takes only what it asked for, reads a large state in large
// steps, and refuses a state far beyond any real one without reading it all.
TEST_F (KestrumClap, StateLoadNeverTakesMoreThanItAskedFor)
{
    TestHost host (false);
    auto* plugin = createAndInit (host);
    ASSERT_NE (plugin, nullptr);
    auto* state = extension<clap_plugin_state_t> (plugin, CLAP_EXT_STATE);
    ASSERT_NE (state, nullptr);

    // 2 MiB, that is 2,097,152 bytes.
    constexpr size_t cap = 2 * 1024 * 1024;   // the largest state the plug-in reads

    // A host that claims more bytes than it was asked for (and than it wrote).
    for (int64_t extra : { (int64_t) 1, (int64_t) 4096, (int64_t) 1 << 40 })
    {
        // 100000 bytes is far below the cap, so a refusal must come from the overstated return
        // alone.
        StateStream liar (100000);
        liar.extra = extra;
        EXPECT_FALSE (state->load (plugin, &liar.stream)) << extra;
        // One read only: the load gives up at the first return larger than its request instead of
        // reading on.
        EXPECT_EQ (liar.asked.size(), 1u) << extra;
    }

    // A large state: in a few large reads, whole.
    StateStream large (cap - 10);
    // cap - 10 is 2,097,142 bytes, just under the cap, so the state must be accepted.
    EXPECT_TRUE (state->load (plugin, &large.stream));
    EXPECT_EQ (large.position, large.bytes.size());
    // At most 10 reads for about 2 MiB, which forces large reads.
    ASSERT_LE (large.asked.size(), 10u);
    for (size_t i = 0; i + 1 < large.asked.size(); ++i)   // the last read only finds the end
        EXPECT_GE (large.asked[i], 64u * 1024u) << i;

    // A host that hands out a few bytes at a time.
    StateStream dribble (5000);
    // At 7 bytes per read, 5000 bytes take 715 reads with data (714 × 7 = 4998, then 2) plus one
    // that returns 0, so short reads must be gathered up to the end.
    dribble.most = 7;
    EXPECT_TRUE (state->load (plugin, &dribble.stream));
    EXPECT_EQ (dribble.position, dribble.bytes.size());

    // Past the cap: refused once the cap is passed, the rest never read.
    StateStream huge (3 * cap);
    EXPECT_FALSE (state->load (plugin, &huge.stream));
    // Exactly cap + 1 bytes are taken: one byte past the cap shows that the state is too big, and
    // the rest of the 3 × cap bytes is left unread.
    EXPECT_EQ (huge.position, cap + 1);

    plugin->destroy (plugin);
}

TEST_F (KestrumClap, ProcessingPassesAudioThroughBitExactWithoutAllocating)
{
    TestHost host (false);
    auto* plugin = createAndInit (host);
    ASSERT_NE (plugin, nullptr);

    // A sample rate that is zero or negative, and a maximum of zero frames, are each refused
    // before the valid activation.
    EXPECT_FALSE (plugin->activate (plugin, 0.0, 1, 512));
    EXPECT_FALSE (plugin->activate (plugin, -48000.0, 1, 512));
    EXPECT_FALSE (plugin->activate (plugin, 48000.0, 1, 0));
    ASSERT_TRUE (plugin->activate (plugin, 48000.0, 1, 512));
    ASSERT_TRUE (plugin->start_processing (plugin));

    {
        // The watch must see the plug-in's allocations at all, or the checks below prove nothing.
        AllocationWatch watch;
        // (Through a pointer, which the compiler cannot leave out.)
        void* (*volatile allocate) (size_t) = &malloc;
        // One malloc through the pointer must be counted exactly once, which shows that
        // AllocationWatch sees this process's allocations.
        free (allocate (16));
        ASSERT_EQ (watch.count(), 1);
    }

    // Runs one process call and checks the status, zero allocations, bit-exact output and an
    // unchanged input.
    auto checkPassThrough = [&] (uint32_t numFrames, bool inPlace, uint32_t seed)
    {
        StereoBlock input (numFrames), expected (numFrames), output (numFrames);
        input.fillWithNoise (seed);
        // Same seed as the input, so expected holds what the input held before processing; the
        // input is compared with it afterwards as well.
        expected.fillWithNoise (seed);
        // 123 lies outside the noise range of -1 to 1, so any output sample the plug-in leaves
        // unwritten shows up as a mismatch.
        output.fill (123.0f);

        // In place, the input and output are the same buffer, so the plug-in has to read each
        // sample before it writes that sample.
        auto p = makeProcess (numFrames, &input.buffer, inPlace ? &input.buffer : &output.buffer);
        clap_process_status status;
        int allocations;

        {
            AllocationWatch watch;
            status = plugin->process (plugin, &p);
            allocations = watch.count();
        }

        EXPECT_EQ (status, CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (allocations, 0) << numFrames << " frames";
        EXPECT_TRUE ((inPlace ? input : output).sameAs (expected)) << numFrames << " frames, in place: " << inPlace;
        EXPECT_TRUE (input.sameAs (expected)) << "input modified";
    };

    // Three rounds with new seeds, so any state carried from one call to the next would show as a
    // mismatch.
    for (int round = 0; round < 3; ++round)
    {
        checkPassThrough (512, false, 1u + (uint32_t) round);
        checkPassThrough (512, true, 10u + (uint32_t) round);
        checkPassThrough (37, false, 20u + (uint32_t) round);
        checkPassThrough (2000, false, 30u + (uint32_t) round);   // longer than the activated maximum
        checkPassThrough (2000, true, 40u + (uint32_t) round);
    }

    // After reset, the pass-through is unchanged.
    plugin->reset (plugin);
    checkPassThrough (512, false, 50u);

    // No input: silence out. No output, no frames, no buffers: nothing breaks.
    {
        StereoBlock output (512);
        output.fill (0.5f);
        auto p = makeProcess (512, nullptr, &output.buffer);
        EXPECT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);
        // With no input port, the output must be all zeros, overwriting the 0.5 fill.
        EXPECT_TRUE (output.isSilent());

        StereoBlock input (512);
        input.fillWithNoise (60u);
        auto noOutput = makeProcess (512, &input.buffer, nullptr);
        // With no output port, the call still succeeds.
        EXPECT_EQ (plugin->process (plugin, &noOutput), CLAP_PROCESS_CONTINUE);

        auto empty = makeProcess (0, &input.buffer, &output.buffer);
        EXPECT_EQ (plugin->process (plugin, &empty), CLAP_PROCESS_CONTINUE);

        clap_audio_buffer_t noChannels {};
        // Buffers with channel_count 0 and no channel pointers on both sides.
        auto zeroChannels = makeProcess (512, &noChannels, &noChannels);
        EXPECT_EQ (plugin->process (plugin, &zeroChannels), CLAP_PROCESS_CONTINUE);

        // A null process struct is the only call in this block that reports an error.
        EXPECT_EQ (plugin->process (plugin, nullptr), CLAP_PROCESS_ERROR);
    }

    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);

    // Inactive: processing is refused. Then it comes back at another rate and size.
    {
        StereoBlock input (64), output (64);
        auto p = makeProcess (64, &input.buffer, &output.buffer);
        // After deactivate, process reports CLAP_PROCESS_ERROR.
        EXPECT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_ERROR);
    }

    // Reactivated at 44100 Hz with 32 to 64 frames, so the 1000 frames below again exceed the
    // maximum.
    ASSERT_TRUE (plugin->activate (plugin, 44100.0, 32, 64));
    ASSERT_TRUE (plugin->start_processing (plugin));
    checkPassThrough (1000, false, 70u);
    plugin->stop_processing (plugin);
    plugin->deactivate (plugin);

    plugin->destroy (plugin);
}

TEST_F (KestrumClap, HostWithoutRunLoopGetsOneSharedMessageThread)
{
    // No instance exists yet, so no message thread may be running.
    EXPECT_EQ (settledCountOfMessageThreads (0), 0);

    TestHost host (false);
    auto* first = createAndInit (host);
    auto* second = createAndInit (host);
    // Two instances on a host without a run loop share one message thread, hence a count of 1.
    ASSERT_TRUE (first != nullptr && second != nullptr);
    EXPECT_EQ (settledCountOfMessageThreads (1), 1);

    // The editor is made and sized on that thread, on the host's behalf.
    auto* gui = extension<clap_plugin_gui_t> (first, CLAP_EXT_GUI);
    ASSERT_TRUE (gui->create (first, CLAP_WINDOW_API_X11, false));

    uint32_t w = 0, h = 0;
    ASSERT_TRUE (gui->get_size (first, &w, &h));
    // 720 × 480 is the size a new editor starts at.
    EXPECT_EQ (w, 720u);
    EXPECT_EQ (h, 480u);
    EXPECT_TRUE (gui->can_resize (first));

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui->get_resize_hints (first, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically);

    w = 100, h = 100;
    ASSERT_TRUE (gui->adjust_size (first, &w, &h));
    // adjust_size clamps to the limits: 100 × 100 rises to the minimum, 360 × 320, and 9000 × 9000
    // falls to the maximum, 6144 × 3456.
    EXPECT_EQ (w, 360u);
    EXPECT_EQ (h, 320u);
    w = 9000, h = 9000;
    ASSERT_TRUE (gui->adjust_size (first, &w, &h));
    EXPECT_EQ (w, 6144u);
    EXPECT_EQ (h, 3456u);

    // set_size refuses a size below the minimum instead of adjusting it.
    EXPECT_FALSE (gui->set_size (first, 100, 100));
    EXPECT_TRUE (gui->set_size (first, 1000, 700));
    ASSERT_TRUE (gui->get_size (first, &w, &h));
    EXPECT_EQ (w, 1000u);
    EXPECT_EQ (h, 700u);

    // A null parent window is refused.
    EXPECT_FALSE (gui->set_parent (first, nullptr));
    gui->destroy (first);
    // After gui->destroy, get_size fails because there is no editor left to measure.
    EXPECT_FALSE (gui->get_size (first, &w, &h));

    // The thread serves the remaining instance, and goes with the last one.
    first->destroy (first);
    // The thread stays while the second instance lives.
    EXPECT_EQ (settledCountOfMessageThreads (1), 1);
    ASSERT_TRUE (gui->create (second, CLAP_WINDOW_API_X11, false));
    gui->destroy (second);
    second->destroy (second);
    // Destroying the last instance ends the message thread.
    EXPECT_EQ (settledCountOfMessageThreads (0), 0);

    // JUCE comes back up for the next instance.
    auto* third = createAndInit (host);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (settledCountOfMessageThreads (1), 1);
    ASSERT_TRUE (gui->create (third, CLAP_WINDOW_API_X11, false));
    third->destroy (third);   // with its editor still open
    // Destroying an instance whose editor is still open must close the editor and end the thread
    // as well.
    EXPECT_EQ (settledCountOfMessageThreads (0), 0);
}

TEST_F (KestrumClap, HostRunLoopDrivesJuceAndIsReleasedOnDestroy)
{
    TestHost host (true);
    auto* plugin = createAndInit (host);
    ASSERT_NE (plugin, nullptr);

    // When the host's run loop is offered, the plug-in starts no message thread of its own.
    EXPECT_EQ (settledCountOfMessageThreads (0), 0);
    ASSERT_EQ (host.timers.size(), 1u);
    // One timer, at suite_clap::hostTimerPeriodMs, lets the host drive the plug-in.
    EXPECT_EQ (host.timers[0].second, suite_clap::hostTimerPeriodMs);
    EXPECT_FALSE (host.fds.empty()) << "JUCE's message queue is watched by the host";

    auto* gui = extension<clap_plugin_gui_t> (plugin, CLAP_EXT_GUI);
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_TRUE (gui->set_size (plugin, 800, 500));

    // Twenty passes of timers and readable descriptors let queued work run on the test thread.
    for (int i = 0; i < 20; ++i)
        host.runLoopOnce (plugin);

    EXPECT_TRUE (host.readableFds().empty()) << "pending JUCE messages were not dispatched";

    // Timer ids the plug-in did not register are ignored.
    extension<clap_plugin_timer_support_t> (plugin, CLAP_EXT_TIMER_SUPPORT)->on_timer (plugin, 9999);

    // Activated without start_processing; the process call below still passes the audio through.
    ASSERT_TRUE (plugin->activate (plugin, 96000.0, 1, 256));
    StereoBlock input (300), output (300);
    input.fillWithNoise (5u);
    auto p = makeProcess (300, &input.buffer, &output.buffer);
    EXPECT_EQ (plugin->process (plugin, &p), CLAP_PROCESS_CONTINUE);
    // 96 kHz with a maximum of 256 frames, yet all 300 frames come out bit-exact.
    EXPECT_TRUE (output.sameAs (input));

    plugin->destroy (plugin);   // active and with its editor open

    // destroy alone must unregister the timer and every fd, even while the plug-in is active with
    // its editor open.
    EXPECT_TRUE (host.timers.empty()) << "timer left registered";
    EXPECT_TRUE (host.fds.empty()) << "descriptors left registered";
    // Every timer and fd registration call came from the test thread.
    EXPECT_EQ (host.callsOffMainThread, 0);
    EXPECT_EQ (settledCountOfMessageThreads (0), 0);
}

// Needs an X server (the CI runs the tests under Xvfb); skipped without one.
class KestrumClapEmbedded : public KestrumClap, public ::testing::WithParamInterface<bool> {};

// Runs twice: once with the plug-in's own message thread and once with the host's loop driving it.
TEST_P (KestrumClapEmbedded, EditorEmbedsInTheHostWindowAndFollowsItsSize)
{
    XWindow parent (1200, 900);

    if (! parent.isOpen())
        GTEST_SKIP() << "no X display";

    const bool hostDrivesLoop = GetParam();
    TestHost host (hostDrivesLoop);
    auto* plugin = createAndInit (host);
    ASSERT_NE (plugin, nullptr);

    // Polls the condition up to 200 times, 10 ms apart (about 2 s); when the host drives the loop,
    // each turn also runs one pass of it so the editor can make progress.
    auto pumpUntil = [&] (std::function<bool()> condition)
    {
        for (int i = 0; i < 200; ++i)
        {
            if (hostDrivesLoop)
                host.runLoopOnce (plugin);

            if (condition())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    };

    // Counted before the editor opens, so the descriptor for the X connection can be seen to
    // arrive.
    const auto fdsBefore = host.fds.size();

    auto* gui = extension<clap_plugin_gui_t> (plugin, CLAP_EXT_GUI);
    ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false));

    clap_window_t window {};
    window.api = CLAP_WINDOW_API_X11;
    // The X11 id of the parent window made above.
    window.x11 = parent.window;
    ASSERT_TRUE (gui->set_parent (plugin, &window));
    ASSERT_TRUE (gui->show (plugin));

    using Size = std::pair<unsigned, unsigned>;
    // The editor's starting size, 720 × 480, has to reach the X server as the child window's
    // geometry.
    EXPECT_TRUE (pumpUntil ([&] { return parent.childSize() == Size (720, 480); })) << parent.childSize().first << "x" << parent.childSize().second;

    if (hostDrivesLoop)
    {
        EXPECT_GT (host.fds.size(), fdsBefore) << "the X display connection is not watched by the host";
    }

    ASSERT_TRUE (gui->set_size (plugin, 1000, 700));
    EXPECT_TRUE (pumpUntil ([&] { return parent.childSize() == Size (1000, 700); })) << parent.childSize().first << "x" << parent.childSize().second;

    if (hostDrivesLoop)
    {
        EXPECT_TRUE (pumpUntil ([&] { return host.readableFds().empty(); })) << "X events were left unhandled";
    }

    ASSERT_TRUE (gui->hide (plugin));
    gui->destroy (plugin);
    // After destroy, the parent must have no child left, which childSize reports as 0 × 0.
    EXPECT_TRUE (pumpUntil ([&] { return parent.childSize() == Size (0, 0); })) << "editor window left behind";

    plugin->destroy (plugin);
    // destroy must leave no fd or timer registered with the host.
    EXPECT_TRUE (host.fds.empty());
    EXPECT_TRUE (host.timers.empty());
    EXPECT_EQ (host.callsOffMainThread, 0);
}

TEST_P (KestrumClapEmbedded, TwoWindowsOpenResizeAndCloseManyTimes)
{
    XWindow parentA (1400, 1000), parentB (1400, 1000);

    if (! parentA.isOpen() || ! parentB.isOpen())
        GTEST_SKIP() << "no X display";

    const bool hostDrivesLoop = GetParam();
    TestHost host (hostDrivesLoop);
    // Two instances share one host; only a is activated, so audio runs alongside both editors.
    auto* a = createAndInit (host);
    auto* b = createAndInit (host);
    ASSERT_TRUE (a != nullptr && b != nullptr);
    ASSERT_TRUE (a->activate (a, 48000.0, 1, 512));
    ASSERT_TRUE (a->start_processing (a));

    // Like pumpUntil, but each turn runs a loop pass for both instances, with a default of 300
    // turns.
    auto pump = [&] (std::function<bool()> condition, int turns = 300)
    {
        for (int i = 0; i < turns; ++i)
        {
            if (hostDrivesLoop)
            {
                host.runLoopOnce (a);
                host.runLoopOnce (b);
            }

            if (condition())
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        return false;
    };

    using Size = std::pair<unsigned, unsigned>;
    // The gui table is fetched from a and used for both instances; each call names the plug-in it
    // acts on.
    auto* gui = extension<clap_plugin_gui_t> (a, CLAP_EXT_GUI);
    StereoBlock input (512), output (512);
    input.fillWithNoise (11u);

    // One size per round, each within the limits of 360 to 6144 wide and 320 to 3456 high; 360 ×
    // 320 is the minimum itself.
    const Size sizes[] = { { 360, 320 }, { 1280, 720 }, { 520, 900 }, { 1400, 500 } };

    for (int round = 0; round < 4; ++round)
    {
        const Size size = sizes[round];

        for (auto* plugin : { a, b })
        {
            ASSERT_TRUE (gui->create (plugin, CLAP_WINDOW_API_X11, false)) << "round " << round;
            clap_window_t window {};
            window.api = CLAP_WINDOW_API_X11;
            window.x11 = plugin == a ? parentA.window : parentB.window;
            ASSERT_TRUE (gui->set_parent (plugin, &window));
            ASSERT_TRUE (gui->show (plugin));
        }

        // Each new editor starts at 720 × 480, whatever size it had in the round before.
        EXPECT_TRUE (pump ([&] { return parentA.childSize() == Size (720, 480) && parentB.childSize() == Size (720, 480); }))
            << "round " << round << ": " << parentA.childSize().first << "x" << parentA.childSize().second;

        // Audio flows while the windows are open.
        for (int block = 0; block < 20; ++block)
        {
            auto p = makeProcess (512, &input.buffer, &output.buffer);
            EXPECT_EQ (a->process (a, &p), CLAP_PROCESS_CONTINUE);
        }

        // Sizes outside the limits are refused, sizes inside them followed.
        EXPECT_FALSE (gui->set_size (a, 359, 600));
        // 359 and 319 are one below the minimum width and height, and 6145 is one above the
        // maximum width.
        EXPECT_FALSE (gui->set_size (a, 800, 319));
        EXPECT_FALSE (gui->set_size (a, 6145, 600));
        ASSERT_TRUE (gui->set_size (a, size.first, size.second));
        // b gets a size worked out from the round's size: in round 0, 320 + 200 and 360 / 2 + 200
        // give 520 × 380.
        ASSERT_TRUE (gui->set_size (b, size.second + 200, size.first / 2 + 200));
        EXPECT_TRUE (pump ([&] { return parentA.childSize() == size; }))
            << "round " << round << ": " << parentA.childSize().first << "x" << parentA.childSize().second;
        EXPECT_TRUE (pump ([&] { return parentB.childSize() == Size (size.second + 200, size.first / 2 + 200); }));

        uint32_t w = 0, h = 0;
        ASSERT_TRUE (gui->get_size (a, &w, &h));
        // get_size reports exactly what set_size was given.
        EXPECT_EQ (Size (w, h), size);

        // Close them in turn, one order then the other.
        auto* firstClosed = round % 2 == 0 ? a : b;
        // Even rounds close a first and odd rounds close b, so each order runs twice.
        auto* secondClosed = firstClosed == a ? b : a;
        ASSERT_TRUE (gui->hide (firstClosed));
        gui->destroy (firstClosed);
        pump ([] { return false; }, 15);   // a few loop turns with one window left
        gui->destroy (secondClosed);
        // Both parents must end with no child before the next round opens the editors again.
        EXPECT_TRUE (pump ([&] { return parentA.childSize() == Size (0, 0) && parentB.childSize() == Size (0, 0); }))
            << "round " << round << ": a window was left behind";
    }

    a->stop_processing (a);
    a->deactivate (a);
    a->destroy (a);
    b->destroy (b);
    // Once both instances are destroyed, nothing is left registered with the host.
    EXPECT_TRUE (host.fds.empty());
    EXPECT_TRUE (host.timers.empty());
    EXPECT_EQ (host.callsOffMainThread, 0);
}

// Names the two runs OwnThread (false) and HostDriven (true) in the test output.
INSTANTIATE_TEST_SUITE_P (RunLoop, KestrumClapEmbedded, ::testing::Values (false, true),
                          [] (const auto& param) { return param.param ? std::string ("HostDriven") : std::string ("OwnThread"); });

} // namespace
