#pragma once

// Create/destroy pairs of the real-FFT classes, one per processor level. The dispatch installs
// the pair of the chosen level into ostfFFTCreateInstance / ostfFFTDestroyInstance.
// Create clears *out first and fills it only on success; destroy refuses what is not an
// instance of its own class with 5000003.

class CostfFFT_If;

int ostfFFTCreateGen (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
int ostfFFTDestroyGen (CostfFFT_If** inout);
int ostfFFTCreateSSE2 (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
int ostfFFTDestroySSE2 (CostfFFT_If** inout);
int ostfFFTCreateSSE3 (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
int ostfFFTDestroySSE3 (CostfFFT_If** inout);
int ostfFFTCreateSSE4 (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
int ostfFFTDestroySSE4 (CostfFFT_If** inout);
int ostfFFTCreateAVX (CostfFFT_If** out, int frameLength, int zeroPadFactor, int windowType);
int ostfFFTDestroyAVX (CostfFFT_If** inout);
