# Block adaptation of the algorithm framework per 512-sample stereo host block.
find_package(PkgConfig REQUIRED)
pkg_check_modules(VENDRALL_FRAMEWORK_FFTW3F REQUIRED IMPORTED_TARGET fftw3f)
vendrall_add_benchmark(framework_bench
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/framework_bench.cpp
  DEPENDS dsp_framework PkgConfig::VENDRALL_FRAMEWORK_FFTW3F)
