# Spectral peaks, harmonic sums and the log-frequency chain, each beside the same pipeline built
# on FFTW's real transform where an FFT is involved.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_FEATURES_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
vendrall_add_benchmark(features_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/features_bench.cpp DEPENDS dsp_features PkgConfig::VENDRALL_FEATURES_FFTW3F)
