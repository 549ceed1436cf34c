/*
 * Declares, as plain C structs and function-pointer tables, the subset of the CLAP plug-in ABI
 * that the wrapper and test host need: version, host, event, audio, plug-in, factory and entry
 * types, plus the audio-ports, state, params, latency, tail, gui, timer, fd and thread-check
 * extensions. A host loads the module, reads the exported clap_entry, calls its init, asks
 * get_factory for CLAP_PLUGIN_FACTORY_ID and creates a clap_plugin_t through the factory. It then
 * drives the plug-in's function pointers in the order the CLAP standard sets. Extensions on either
 * side are fetched by id string through get_extension. Under C++ on 64-bit targets, static_asserts
 * pin each key struct's size and offsets.
 */
#pragma once

/*
    Plain-C declarations of the CLAP 1.2 plug-in ABI, as much of it as our
    wrapper and test host use.

    Everything here is binary-compatible with CLAP 1.2 hosts: member order,
    member types, function-pointer order and the extension id strings must
    never change. Add new declarations, never edit existing ones.
*/

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
 // Without dllexport the host could not find clap_entry by name in the DLL.
 #define CLAP_EXPORT __declspec(dllexport)
#else
 // Keeps clap_entry visible even when the module is built with hidden default visibility.
 #define CLAP_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Versions ------------------------------------------------------------ */

typedef struct clap_version
{
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
} clap_version_t;

#define CLAP_VERSION_MAJOR 1
#define CLAP_VERSION_MINOR 2
#define CLAP_VERSION_REVISION 0

// A bare brace list, so it also works in static initializers such as a descriptor's clap_version;
// the casts keep each element a uint32_t.
#define CLAP_VERSION_INIT { (uint32_t) CLAP_VERSION_MAJOR, (uint32_t) CLAP_VERSION_MINOR, (uint32_t) CLAP_VERSION_REVISION }

#ifdef __cplusplus
 // C++ builds the value with a functional cast, while C needs the compound literal below.
 #define CLAP_VERSION (clap_version_t CLAP_VERSION_INIT)
#else
 #define CLAP_VERSION ((clap_version_t) CLAP_VERSION_INIT)
#endif

/* Every 1.x host and plug-in can talk to each other; 0.x releases were drafts. */
static inline bool clap_version_is_compatible (const clap_version_t v)
{
    // Only the major number is checked: {1, 3, 0} passes and {0, 9, 5} fails; minor and revision
    // never matter.
    return v.major >= 1;
}

/* ---- Common types --------------------------------------------------------- */

typedef uint32_t clap_id;
// Marks "no id", for example an audio port's in_place_pair when the port has no in-place partner.
#define CLAP_INVALID_ID UINT32_MAX

// Fixed capacities of the name and module arrays in port and param info; text written there must
// end with a null inside the array.
#define CLAP_NAME_SIZE 256
#define CLAP_PATH_SIZE 1024

/* ---- Host ----------------------------------------------------------------- */

typedef struct clap_host
{
    clap_version_t clap_version;
    void* host_data;

    const char* name;
    const char* vendor;
    const char* url;
    const char* version;

    // Returns the host's table for an id such as CLAP_EXT_TIMER_SUPPORT, or null when the host
    // lacks that extension, so every result must be null-checked before use.
    const void* (*get_extension) (const struct clap_host* host, const char* extension_id);
    void (*request_restart) (const struct clap_host* host);
    void (*request_process) (const struct clap_host* host);
    // Asks the host to call the plug-in's on_main_thread later on the main thread.
    void (*request_callback) (const struct clap_host* host);
} clap_host_t;

/* ---- Events --------------------------------------------------------------- */

#define CLAP_CORE_EVENT_SPACE_ID 0

// size is the whole event in bytes, so a reader can skip types it does not know; time is the
// sample offset inside the current block.
typedef struct clap_event_header
{
    uint32_t size;
    uint32_t time;
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
} clap_event_header_t;

/* Only ever handled through a pointer here. */
typedef struct clap_event_transport clap_event_transport_t;

// Events are read with get(i) for i from 0 to size() - 1.
typedef struct clap_input_events
{
    void* ctx;
    uint32_t (*size) (const struct clap_input_events* list);
    const clap_event_header_t* (*get) (const struct clap_input_events* list, uint32_t index);
} clap_input_events_t;

typedef struct clap_output_events
{
    void* ctx;
    // Returns false when the host cannot take the event.
    bool (*try_push) (const struct clap_output_events* list, const clap_event_header_t* event);
} clap_output_events_t;

/* ---- Audio buffers and the process call ----------------------------------- */

typedef struct clap_audio_buffer
{
    // Only one of data32 and data64 carries the samples for a port.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // Bit i set means channel i holds a single constant value for the block; only the first 64
    // channels can be flagged.
    uint64_t constant_mask;
} clap_audio_buffer_t;

typedef int32_t clap_process_status;

enum
{
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    // Lets the host stop calling process once the output goes silent.
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4
};

// frames_count is the block length per channel; transport may be null when the host has no
// transport to report.
typedef struct clap_process
{
    int64_t steady_time;
    uint32_t frames_count;
    const clap_event_transport_t* transport;

    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;

    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
} clap_process_t;

/* ---- Plug-in -------------------------------------------------------------- */

typedef struct clap_plugin_descriptor
{
    clap_version_t clap_version;

    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;

    // A null-terminated array of feature strings such as CLAP_PLUGIN_FEATURE_AUDIO_EFFECT.
    const char* const* features;
} clap_plugin_descriptor_t;

// plugin_data points at the wrapper's own state, which each callback reaches through the plugin
// pointer it receives. Calls run init, activate, start_processing, process, stop_processing,
// deactivate and destroy.
typedef struct clap_plugin
{
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;

    bool (*init) (const struct clap_plugin* plugin);
    void (*destroy) (const struct clap_plugin* plugin);
    // Every later process call has a frames_count between min_frames_count and max_frames_count.
    bool (*activate) (const struct clap_plugin* plugin, double sample_rate, uint32_t min_frames_count, uint32_t max_frames_count);
    void (*deactivate) (const struct clap_plugin* plugin);
    bool (*start_processing) (const struct clap_plugin* plugin);
    void (*stop_processing) (const struct clap_plugin* plugin);
    void (*reset) (const struct clap_plugin* plugin);
    clap_process_status (*process) (const struct clap_plugin* plugin, const clap_process_t* process);
    const void* (*get_extension) (const struct clap_plugin* plugin, const char* id);
    void (*on_main_thread) (const struct clap_plugin* plugin);
} clap_plugin_t;

/* ---- Factory and entry ---------------------------------------------------- */

static const char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

// Descriptors are fetched by index from 0 to count - 1; create_plugin picks one by descriptor id,
// and the host must still call the plug-in's init.
typedef struct clap_plugin_factory
{
    uint32_t (*get_plugin_count) (const struct clap_plugin_factory* factory);
    const clap_plugin_descriptor_t* (*get_plugin_descriptor) (const struct clap_plugin_factory* factory, uint32_t index);
    const clap_plugin_t* (*create_plugin) (const struct clap_plugin_factory* factory, const clap_host_t* host, const char* plugin_id);
} clap_plugin_factory_t;

// The host calls init with the module's path before get_factory, and deinit last.
typedef struct clap_plugin_entry
{
    clap_version_t clap_version;
    bool (*init) (const char* plugin_path);
    void (*deinit) (void);
    const void* (*get_factory) (const char* factory_id);
} clap_plugin_entry_t;

/* ---- Plug-in features ----------------------------------------------------- */

#define CLAP_PLUGIN_FEATURE_AUDIO_EFFECT "audio-effect"
#define CLAP_PLUGIN_FEATURE_ANALYZER "analyzer"

/* ---- clap.audio-ports ----------------------------------------------------- */

static const char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
static const char CLAP_PORT_MONO[] = "mono";
static const char CLAP_PORT_STEREO[] = "stereo";

enum
{
    // Single-bit flags, combined with bitwise or in clap_audio_port_info.flags.
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3
};

// port_type holds strings such as CLAP_PORT_STEREO.
typedef struct clap_audio_port_info
{
    clap_id id;
    char name[CLAP_NAME_SIZE];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
} clap_audio_port_info_t;

typedef struct clap_plugin_audio_ports
{
    uint32_t (*count) (const clap_plugin_t* plugin, bool is_input);
    bool (*get) (const clap_plugin_t* plugin, uint32_t index, bool is_input, clap_audio_port_info_t* info);
} clap_plugin_audio_ports_t;

/* ---- clap.state ----------------------------------------------------------- */

static const char CLAP_EXT_STATE[] = "clap.state";

typedef struct clap_istream
{
    void* ctx;
    // Returns the number of bytes read, 0 at end of stream and a negative value on error; it may
    // return fewer bytes than asked, so callers loop.
    int64_t (*read) (const struct clap_istream* stream, void* buffer, uint64_t size);
} clap_istream_t;

typedef struct clap_ostream
{
    void* ctx;
    // May accept fewer bytes than offered, so callers loop until everything is written or a
    // negative value comes back.
    int64_t (*write) (const struct clap_ostream* stream, const void* buffer, uint64_t size);
} clap_ostream_t;

typedef struct clap_plugin_state
{
    bool (*save) (const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool (*load) (const clap_plugin_t* plugin, const clap_istream_t* stream);
} clap_plugin_state_t;

typedef struct clap_host_state
{
    // Tells the host the plug-in's state changed, so its saved copy is stale.
    void (*mark_dirty) (const clap_host_t* host);
} clap_host_state_t;

/* ---- clap.params ---------------------------------------------------------- */

static const char CLAP_EXT_PARAMS[] = "clap.params";

typedef uint32_t clap_param_info_flags;

typedef struct clap_param_info
{
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
} clap_param_info_t;

typedef struct clap_plugin_params
{
    uint32_t (*count) (const clap_plugin_t* plugin);
    bool (*get_info) (const clap_plugin_t* plugin, uint32_t param_index, clap_param_info_t* param_info);
    bool (*get_value) (const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool (*value_to_text) (const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer, uint32_t out_buffer_capacity);
    bool (*text_to_value) (const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text, double* out_value);
    // Exchanges parameter events while process is not being called.
    void (*flush) (const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
} clap_plugin_params_t;

/* ---- clap.latency and clap.tail ------------------------------------------- */

static const char CLAP_EXT_LATENCY[] = "clap.latency";

typedef struct clap_plugin_latency
{
    // Latency in samples; a change is reported through clap_host_latency.changed.
    uint32_t (*get) (const clap_plugin_t* plugin);
} clap_plugin_latency_t;

typedef struct clap_host_latency
{
    void (*changed) (const clap_host_t* host);
} clap_host_latency_t;

static const char CLAP_EXT_TAIL[] = "clap.tail";

typedef struct clap_plugin_tail
{
    // Tail length in samples after the input goes silent.
    uint32_t (*get) (const clap_plugin_t* plugin);
} clap_plugin_tail_t;

/* ---- clap.gui ------------------------------------------------------------- */

static const char CLAP_EXT_GUI[] = "clap.gui";

#define CLAP_WINDOW_API_WIN32 "win32"
#define CLAP_WINDOW_API_COCOA "cocoa"
#define CLAP_WINDOW_API_X11 "x11"
#define CLAP_WINDOW_API_WAYLAND "wayland"

typedef void* clap_hwnd;
typedef void* clap_nsview;
// An unsigned long, matching the X11 window id type.
typedef unsigned long clap_xwnd;

// api names which union member is valid, for example CLAP_WINDOW_API_X11 selects x11.
typedef struct clap_window
{
    const char* api;
    union
    {
        clap_nsview cocoa;
        clap_xwnd x11;
        clap_hwnd win32;
        void* ptr;
    };
} clap_window_t;

typedef struct clap_gui_resize_hints
{
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
} clap_gui_resize_hints_t;

typedef struct clap_plugin_gui
{
    bool (*is_api_supported) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api) (const clap_plugin_t* plugin, const char** api, bool* is_floating);
    bool (*create) (const clap_plugin_t* plugin, const char* api, bool is_floating);
    void (*destroy) (const clap_plugin_t* plugin);
    bool (*set_scale) (const clap_plugin_t* plugin, double scale);
    bool (*get_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize) (const clap_plugin_t* plugin);
    bool (*get_resize_hints) (const clap_plugin_t* plugin, clap_gui_resize_hints_t* hints);
    // Rounds the host's proposed size in place to one the plug-in can take.
    bool (*adjust_size) (const clap_plugin_t* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size) (const clap_plugin_t* plugin, uint32_t width, uint32_t height);
    bool (*set_parent) (const clap_plugin_t* plugin, const clap_window_t* window);
    bool (*set_transient) (const clap_plugin_t* plugin, const clap_window_t* window);
    void (*suggest_title) (const clap_plugin_t* plugin, const char* title);
    bool (*show) (const clap_plugin_t* plugin);
    bool (*hide) (const clap_plugin_t* plugin);
} clap_plugin_gui_t;

typedef struct clap_host_gui
{
    void (*resize_hints_changed) (const clap_host_t* host);
    bool (*request_resize) (const clap_host_t* host, uint32_t width, uint32_t height);
    bool (*request_show) (const clap_host_t* host);
    bool (*request_hide) (const clap_host_t* host);
    void (*closed) (const clap_host_t* host, bool was_destroyed);
} clap_host_gui_t;

/* ---- clap.timer-support --------------------------------------------------- */

static const char CLAP_EXT_TIMER_SUPPORT[] = "clap.timer-support";

typedef struct clap_plugin_timer_support
{
    // timer_id is the id that register_timer handed back.
    void (*on_timer) (const clap_plugin_t* plugin, clap_id timer_id);
} clap_plugin_timer_support_t;

typedef struct clap_host_timer_support
{
    // On success the host writes the new timer's id into *timer_id.
    bool (*register_timer) (const clap_host_t* host, uint32_t period_ms, clap_id* timer_id);
    bool (*unregister_timer) (const clap_host_t* host, clap_id timer_id);
} clap_host_timer_support_t;

/* ---- clap.posix-fd-support ------------------------------------------------ */

static const char CLAP_EXT_POSIX_FD_SUPPORT[] = "clap.posix-fd-support";

enum
{
    // Flags combine, so READ | ERROR is 5.
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2
};

typedef uint32_t clap_posix_fd_flags_t;

typedef struct clap_plugin_posix_fd_support
{
    // flags says which of the registered conditions fired on fd.
    void (*on_fd) (const clap_plugin_t* plugin, int fd, clap_posix_fd_flags_t flags);
} clap_plugin_posix_fd_support_t;

typedef struct clap_host_posix_fd_support
{
    bool (*register_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*modify_fd) (const clap_host_t* host, int fd, clap_posix_fd_flags_t flags);
    bool (*unregister_fd) (const clap_host_t* host, int fd);
} clap_host_posix_fd_support_t;

/* ---- clap.thread-check ---------------------------------------------------- */

static const char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

typedef struct clap_host_thread_check
{
    // Lets the plug-in assert which thread it is on.
    bool (*is_main_thread) (const clap_host_t* host);
    bool (*is_audio_thread) (const clap_host_t* host);
} clap_host_thread_check_t;

/* ---- The symbol every .clap module exports -------------------------------- */

CLAP_EXPORT extern const clap_plugin_entry_t clap_entry;

#ifdef __cplusplus
}

// Sizes and offsets a 64-bit CLAP host expects; a slip in the declarations above shows up here.
#if defined(__LP64__) || defined(_WIN64)
static_assert (sizeof (clap_version_t) == 12, "clap_version");
// Layout: the 12-byte version pads to 16, host_data sits at 16 and four strings fill 24 to 55, so
// get_extension lands at 56; four pointers then end at 88.
static_assert (sizeof (clap_host_t) == 88 && offsetof (clap_host_t, get_extension) == 56, "clap_host");
static_assert (sizeof (clap_plugin_descriptor_t) == 88 && offsetof (clap_plugin_descriptor_t, features) == 80, "clap_plugin_descriptor");
// Twelve 8-byte pointers make 96 bytes; process is the tenth, at 9 × 8 = 72.
static_assert (sizeof (clap_plugin_t) == 96 && offsetof (clap_plugin_t, process) == 72, "clap_plugin");
// The 12-byte version pads to 16, so init sits at 16 and three pointers end at 40.
static_assert (sizeof (clap_plugin_entry_t) == 40 && offsetof (clap_plugin_entry_t, init) == 16, "clap_plugin_entry");
static_assert (sizeof (clap_audio_buffer_t) == 32 && offsetof (clap_audio_buffer_t, constant_mask) == 24, "clap_audio_buffer");
// steady_time takes 0 to 8 and frames_count 8 to 12, padded to 16; three pointers run to 40, the
// two counts to 48 and two event pointers to 64.
static_assert (sizeof (clap_process_t) == 64 && offsetof (clap_process_t, audio_inputs_count) == 40, "clap_process");
static_assert (sizeof (clap_event_header_t) == 16, "clap_event_header");
// id 4 + name 256 = 260, flags and channel_count reach 268, padding puts port_type at 272, and
// in_place_pair at 280 pads to 288.
static_assert (sizeof (clap_audio_port_info_t) == 288 && offsetof (clap_audio_port_info_t, port_type) == 272, "clap_audio_port_info");
// id and flags take 8, cookie reaches 16, name 256 reaches 272, module 1024 reaches 1296, and
// three doubles end at 1320.
static_assert (sizeof (clap_param_info_t) == 1320 && offsetof (clap_param_info_t, min_value) == 1296, "clap_param_info");
// An 8-byte api pointer plus an 8-byte union.
static_assert (sizeof (clap_window_t) == 16, "clap_window");
// Three bools at 0 to 2 pad to 4, then two uint32_t fields end at 12.
static_assert (sizeof (clap_gui_resize_hints_t) == 12, "clap_gui_resize_hints");
// Fifteen function pointers and nothing else.
static_assert (sizeof (clap_plugin_gui_t) == 15 * sizeof (void*), "clap_plugin_gui");
#endif
#endif
