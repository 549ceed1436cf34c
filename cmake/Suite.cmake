# Settings shared by every target of the suite.

# Debian's JUCE build does not pull the codec and network libraries in by itself.
set(SUITE_SYSTEM_LIBS curl png jpeg FLAC vorbis vorbisenc vorbisfile ogg z ${CMAKE_DL_LIBS} Threads::Threads)

# Reference tracks come from anywhere: they are decoded by libsndfile (WAV,
# AIFF, FLAC, Ogg Vorbis and MP3), a library made and fuzzed for such files.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile>=1.1.0)

# Compile definitions used wherever the JUCE modules are compiled.
set(SUITE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_DSP_USE_SHARED_FFTW=1
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

function(suite_warnings target)
    target_compile_options(${target} PRIVATE
        $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wno-unused-parameter>)
endfunction()

# Our own sources get warnings; the JUCE module sources compiled into the same
# target keep the framework's own flags.
function(suite_own_sources_warnings)
    set_source_files_properties(${ARGN} PROPERTIES
        COMPILE_OPTIONS "-Wall;-Wextra;-Wno-unused-parameter;-Wshadow")
endfunction()
