# Real FFT at every processor level beside FFTW's single-precision real transforms.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
vendrall_add_benchmark(fft_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/fft_bench.cpp DEPENDS dsp_vector PkgConfig::VENDRALL_FFTW3F)
