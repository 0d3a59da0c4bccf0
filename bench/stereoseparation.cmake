# The playback focus per hop against the hop's duration, beside an FFTW stereo STFT round trip of
# the same frame size.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_STEREO_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)

vendrall_add_benchmark(stereoseparation_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/stereoseparation_bench.cpp
  DEPENDS dsp_stereoseparation PkgConfig::VENDRALL_STEREO_FFTW3F)
