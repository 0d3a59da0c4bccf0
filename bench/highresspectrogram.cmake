# The high-resolution spectrogram of a one-minute range, focus off and on: time and peak memory per
# minute of range, beside a plain FFTW pass (4096-point magnitudes every 256 samples) over the same
# audio.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_HIGHRES_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)

vendrall_add_benchmark(highresspectrogram_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/highresspectrogram_bench.cpp
  DEPENDS vendrall_processors PkgConfig::VENDRALL_HIGHRES_FFTW3F)
