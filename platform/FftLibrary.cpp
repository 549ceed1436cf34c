#include "FftLibrary.h"

#if defined (__linux__) || defined (__APPLE__) || defined (__FreeBSD__)
 #include <dlfcn.h>
 #define SUITE_FFT_LIBRARY_BY_DLOPEN 1
#endif

namespace
{
   #if defined (__APPLE__)
    constexpr const char* fftLibraryName = "libfftw3f.dylib";
   #else
    constexpr const char* fftLibraryName = "libfftw3f.so";   // the name the framework opens
   #endif
}

void keepFftLibraryLoaded() noexcept
{
   #if SUITE_FFT_LIBRARY_BY_DLOPEN && JUCE_DSP_USE_SHARED_FFTW
    // Never closed, and marked never to be unloaded, so it stays even when
    // the plug-in module that opened it is unloaded and loaded again.
    static void* const handle = dlopen (fftLibraryName, RTLD_LOCAL | RTLD_NOW | RTLD_NODELETE);
    (void) handle;
   #endif
}

bool isFftLibraryLoaded() noexcept
{
   #if SUITE_FFT_LIBRARY_BY_DLOPEN
    if (auto* handle = dlopen (fftLibraryName, RTLD_LOCAL | RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose (handle);
        return true;
    }
   #endif
    return false;
}
