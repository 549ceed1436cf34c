// The sanitizers' options for every test program of the sanitized build
// (SUITE_SANITIZE, tools/test.sh --sanitize), so a test program started by hand
// from that build behaves as it does under ctest. Options given in
// ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS are applied after these.
//
// Undefined behaviour stops the program at its first report, as a memory
// error does; the reports of the framework and the system libraries that are
// known and not reachable with what a user or the network hands us are
// suppressed, each with its reason, in the files beside this one.

#ifndef SUITE_SANITIZER_DIR
 #error "SUITE_SANITIZER_DIR must name the folder of the suppression files"
#endif

#define SUITE_SANITIZER_EXPORT extern "C" __attribute__ ((visibility ("default"), used))

SUITE_SANITIZER_EXPORT const char* __asan_default_options()
{
    return "detect_leaks=1:check_initialization_order=1";
}

SUITE_SANITIZER_EXPORT const char* __ubsan_default_options()
{
    return "halt_on_error=1:print_stacktrace=1:suppressions=" SUITE_SANITIZER_DIR "/ubsan.supp";
}

SUITE_SANITIZER_EXPORT const char* __lsan_default_options()
{
    return "suppressions=" SUITE_SANITIZER_DIR "/lsan.supp:print_suppressions=0";
}
