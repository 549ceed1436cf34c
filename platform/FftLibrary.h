#pragma once

// The framework's FFT loads the FFT library (FFTW) with every FFT object and
// unloads it with the last one, and the library does not give back the memory
// of its planner when it is unloaded: a process that opens and closes windows
// or instances would lose that memory again and again. Keeps the library
// loaded until the process ends. Cheap after the first call; call it before
// making FFT objects.
void keepFftLibraryLoaded() noexcept;

// True while the FFT library is loaded in this process.
bool isFftLibraryLoaded() noexcept;
